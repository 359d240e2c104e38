#pragma once
// The user's own launch agents (~/Library/LaunchAgents) with their enabled
// state, switched on and off through launchctl in the user's gui domain.
// Nothing is cached: every call reads the folder and launchd again.
#include "platform/Launchctl.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace monitor {

struct StartupItem {
  std::string label;    // "Label": the identity and launchd service name
  std::string plist;    // the property list file
  std::string program;  // "Program", else the first "ProgramArguments", else "?"
  bool enabled = true;

  std::string id() const { return label; }
  // The name shown: the bundle of a program inside one, else the program's
  // file name, else (interpreters, mysqld…) the label's last part in title case.
  std::string displayName() const;
};

namespace StartupItems {

// Every agent with a text "Label", sorted by label (code points, stable).
std::vector<StartupItem> list();

// The labels launchd reports disabled in the user's gui domain.
std::set<std::string> disabledLabels();

// Switches an agent on (enable, then bootstrap) or off (bootout, then
// disable), whatever each command answers, and journals "startup_item".
void set(const StartupItem& item, bool enabled);

// Opens the Login Items pane of the system settings (nothing on this
// platform).
void openLoginItemsSettings();
// Whether that pane can be opened here (platform::workspace::canOpenURL).
bool canOpenLoginItemsSettings();

// ---- For tests only ----
// Replaces launchctl (the arguments after "/bin/launchctl"); an empty
// function restores the stand-in.
using Launchctl = std::function<platform::launchctl::Result(const std::vector<std::string>& args)>;
void setLaunchctlForTests(Launchctl runner);

}  // namespace StartupItems

}  // namespace monitor
