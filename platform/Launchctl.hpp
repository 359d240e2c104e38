#pragma once
// The stand-in for launchd and /bin/launchctl. The verbs the program uses
// (bootstrap, bootout, enable, disable, print-disabled, list) work on a state
// file, "launchd.json" in the data folder, read and rewritten atomically
// under an advisory lock: which services are loaded in which domain, and
// which labels were enabled or disabled.
//
// For the program's own weekly agent a bootstrap also installs a systemd
// user service and timer that run the agent's program at the agent's
// calendar time, and a bootout removes them; both only when
// `systemctl --user` answers, and never failing the verb.
//
// Launch agent property lists are read and written here as well.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::launchctl {

// What one launchctl command gives back: its exit status and its output.
struct Result {
  int status = 0;
  std::string output;
  bool ok() const { return status == 0; }
};

// Runs one command, `args` being what follows "/bin/launchctl":
//   bootstrap DOMAIN PLIST...     load the agents (status 5 when a list cannot be
//                                 read or its label is already loaded, 119 when
//                                 the label is disabled)
//   bootout DOMAIN/LABEL          unload a service (status 3 when not loaded)
//   bootout DOMAIN PLIST...       the same, by the label of each list
//   enable DOMAIN/LABEL           clear a label's disabled mark
//   disable DOMAIN/LABEL          mark a label disabled
//   print-disabled DOMAIN         the overrides, "\t\"label\" => disabled" or "=> enabled"
//   list [LABEL]                  the services loaded in the user's gui domain
// DOMAIN is "gui/<uid>", "user/<uid>" or "system". Anything else gives a
// non-zero status with a message. Never throws.
Result run(const std::vector<std::string>& args);

// "gui/" followed by the decimal user id of this process.
std::string guiDomain();

// The state file: "~/Library/Application Support/Zelvan Clean/launchd.json".
std::string stateFile();

// --- launch agent property lists ---

struct CalendarInterval {
  std::optional<int> minute, hour, day, weekday, month;
};

// The keys of an agent the program reads or writes. Writing emits exactly
// the keys that are set (non-empty texts and lists, present options).
struct Agent {
  std::string label;
  std::string program;  // "Program"
  bool hasProgram = false;  // read: "Program" is a text, even an empty one
  std::vector<std::string> programArguments;
  std::optional<CalendarInterval> startCalendarInterval;
  std::string processType;
  std::optional<bool> lowPriorityIO;
  std::vector<std::string> associatedBundleIdentifiers;
  std::optional<bool> disabled;  // "Disabled", when it holds a Boolean (read only)
  // "ServiceDescription": what the job does, for people (launchd itself
  // ignores it); the systemd units show it, else the label.
  std::string serviceDescription;
};

// Writes the agent as an XML property list, atomically (temporary file in
// the same folder, then rename). False when it could not be written.
bool writeAgent(const std::string& path, const Agent& agent);

// Reads an agent from an XML or binary property list; nothing when the file
// cannot be read, is not a dictionary or has no text "Label".
std::optional<Agent> readAgent(const std::string& path);

// The same keys from any property list: an unreadable file, or one that is
// not a dictionary, gives an empty agent, and the label is "" unless
// "Label" is a text.
Agent readAnyAgent(const std::string& path);

// --- the systemd user timer of the program's own agent ---

inline constexpr std::string_view kOwnAgentLabel = "com.tovarek.zelvanclean.autoclean";

// "$XDG_CONFIG_HOME/systemd/user" ($XDG_CONFIG_HOME when absolute, else
// "~/.config").
std::string systemdUserDir();

// The unit files of a label: "<label>.service" and "<label>.timer" in
// systemdUserDir().
std::string serviceUnitPath(std::string_view label);
std::string timerUnitPath(std::string_view label);

// The unit texts made from an agent; nothing when the agent has no program
// arguments or calendar that systemd can express. Both describe the job by
// its service description when that fits on one unit line as it is, else by
// its label. The timer is persistent: a time missed while the machine was
// off runs at the next start, as launchd runs a missed calendar interval at
// the next wake.
std::optional<std::string> serviceUnit(const Agent& agent);
std::optional<std::string> timerUnit(const Agent& agent);

// "Sun *-*-* 11:00:00" for Weekday 0, Hour 11, Minute 0; nothing for values
// out of range.
std::optional<std::string> onCalendar(const CalendarInterval& interval);

// The runner of "systemctl --user ARGS...". The default runs the system's
// systemctl with a time-out; tests install a fake. An empty function
// restores the default.
using Systemctl = std::function<Result(const std::vector<std::string>& args)>;
void setSystemctlForTests(Systemctl runner);

}  // namespace platform::launchctl
