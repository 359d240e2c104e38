/*
 * Lists the launch agents of the user's folder and switches one on or off through launchctl.
 * list() joins two sources, the property lists and launchd's own record of disabled labels, and
 * the latter wins. set() sends its two commands and journals the request without reporting an
 * outcome, so a caller learns the new state by calling list() again. The commands issued here pass
 * through one replaceable runner, guarded by gLock.
 */
#include "monitor/StartupItems.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <utility>

namespace monitor {

namespace {

std::mutex gLock;
StartupItems::Launchctl gLaunchctl;

// Copies the runner under the lock and calls it after the release, so a slow command does not hold
// up other threads and a runner may itself replace the runner without a deadlock.
platform::launchctl::Result launchctl(const std::vector<std::string>& args) {
  StartupItems::Launchctl runner;
  {
    std::lock_guard lock(gLock);
    runner = gLaunchctl;
  }
  return runner ? runner(args) : platform::launchctl::run(args);
}

}  // namespace

std::string StartupItem::displayName() const {
  // "/Applications/Foo.app/Contents/MacOS/foo" gives "Foo". The first match counts, so a helper
  // bundle nested in an application shows the outer application's name.
  const size_t app = program.find(".app/");
  if (app != std::string::npos) return platform::lastComponent(program.substr(0, app));
  const std::string name = platform::lastComponent(program);
  static constexpr std::array<std::string_view, 6> kInterpreters = {"npx", "node", "sh", "bash", "zsh", "python3"};
  const bool interpreter =
      std::find(kInterpreters.begin(), kInterpreters.end(), name) != kInterpreters.end() ||
      name.starts_with("mysqld");
  if (!interpreter) return name;
  // An interpreter's name says nothing about the agent, so the label is used:
  // "com.example.my-server" run by node becomes "my-server", then "my server", then title case. A
  // label without a dot is taken whole.
  const size_t dot = label.rfind('.');
  std::string last = dot == std::string::npos ? label : label.substr(dot + 1);
  std::replace(last.begin(), last.end(), '-', ' ');
  return platform::text::titleCase(last);
}

namespace StartupItems {

std::set<std::string> disabledLabels() {
  std::set<std::string> labels;
  const platform::launchctl::Result r = launchctl({"print-disabled", platform::launchctl::guiDomain()});
  // A failed query looks the same as no disabled labels; list() then depends on the property lists
  // alone.
  if (!r.ok()) return labels;
  std::string_view text(r.output);
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Both spellings of the state are accepted. From a line such as "com.example.a" => disabled,
    // the text between the first two quotes becomes the label; a line without such a pair is
    // skipped.
    if (line.find("=> disabled") == std::string_view::npos && line.find("=> true") == std::string_view::npos) {
      continue;
    }
    const size_t first = line.find('"');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find('"', first + 1);
    if (second == std::string_view::npos) continue;
    labels.emplace(line.substr(first + 1, second - first - 1));
  }
  return labels;
}

std::vector<StartupItem> list() {
  const std::set<std::string> disabled = disabledLabels();
  const std::string folder = platform::join(Files::home(), "Library/LaunchAgents");
  std::vector<StartupItem> items;
  for (const platform::DirEntry& entry : platform::listFolder(folder)) {
    if (platform::pathExtension(entry.name) != "plist") continue;
    const std::string& path = entry.path;
    std::optional<platform::launchctl::Agent> agent = platform::launchctl::readAgent(path);
    if (!agent) continue;
    StartupItem item;
    item.label = agent->label;
    item.plist = path;
    if (agent->hasProgram) {
      item.program = agent->program;
    } else if (!agent->programArguments.empty()) {
      item.program = agent->programArguments.front();
    } else {
      item.program = "?";
    }
    // A label launchd reports as disabled is off whatever its file says. Otherwise the file's own
    // disabled value decides, and a file without one counts as enabled.
    if (disabled.count(item.label) != 0) {
      item.enabled = false;
    } else {
      item.enabled = !agent->disabled.value_or(false);
    }
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const StartupItem& a, const StartupItem& b) { return a.label < b.label; });
  return items;
}

void set(const StartupItem& item, bool enabled) {
  const std::string domain = platform::launchctl::guiDomain();
  const std::string target = domain + "/" + item.label;
  // The order matters: launchd refuses to bootstrap a service that is still disabled, so enable
  // comes first. To switch off, bootout unloads the job now and disable keeps it from being loaded
  // again later. bootstrap takes the domain and the file, the others "domain/label".
  if (enabled) {
    launchctl({"enable", target});
    launchctl({"bootstrap", domain, item.plist});
  } else {
    launchctl({"bootout", target});
    launchctl({"disable", target});
  }
  Journal::Fields f = Journal::Fields::object();
  f["label"] = item.label;
  // The requested state, not a confirmed one: the results of the commands above are not looked at.
  f["enabled"] = enabled;
  Journal::log("startup_item", std::move(f));
}

namespace {
// Shared by the two functions below, so the check and the opening concern the same address.
constexpr const char* kLoginItemsSettings = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
}  // namespace

void openLoginItemsSettings() { platform::workspace::openURL(kLoginItemsSettings); }

bool canOpenLoginItemsSettings() { return platform::workspace::canOpenURL(kLoginItemsSettings); }

void setLaunchctlForTests(Launchctl runner) {
  std::lock_guard lock(gLock);
  gLaunchctl = std::move(runner);
}

}  // namespace StartupItems

}  // namespace monitor
