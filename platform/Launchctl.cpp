/*
 * Carries out launchctl verbs on a JSON state file and mirrors one agent label, kOwnAgentLabel,
 * into a systemd user service and timer. run() picks the verb from the first argument; a verb that
 * changes something locks the state, loads it, edits it and saves it, and systemd is touched after
 * the lock is released. Agents are read from property lists, and the unit texts are built from the
 * same Agent fields. Failures travel as a Result with a status and a text. The state file is
 * guarded by a file lock, the replaceable systemctl runner by a mutex.
 */
#include "platform/Launchctl.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"
#include "platform/OwnFile.hpp"
#include "platform/PlistParse.hpp"
#include "platform/Process.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::launchctl {

namespace {

using json = nlohmann::json;

std::string dataDir() { return join(homeDir(), "Library/Application Support/Zelvan Clean"); }




bool readText(const std::string& path, std::string& out) {
  return plistio::readFile(path, out) == plistio::ReadStatus::Ok;
}

// --- the state file ---

// Holds the state's advisory lock for one read-change-write.
class StateLock {
 public:
  // The comma operator makes the data folder exist before FileLock is constructed with a path
  // inside it.
  StateLock() : lock_((makePrivateFolders(dataDir()), stateFile())) {}

 private:
  FileLock lock_;
};

// The state: {"domains": {DOMAIN: {"services": {LABEL: {"plist": PATH,
// "program": [ARGS]}}, "overrides": {LABEL: DISABLED}}}}. A missing or
// unreadable state is an empty one.
json loadState() {
  std::string text;
  json state = json::object();
  // The program's own file: a link or a FIFO in its place reads as no state.
  if (ownfile::read(stateFile(), text) == ownfile::Status::Ok) {
    // With exceptions off, bad text gives a discarded value, which is not an object, so the empty
    // state stays.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_object()) state = std::move(parsed);
  }
  // domainOf() indexes "domains" without checking it, so a missing or wrongly typed one is
  // replaced here.
  if (!state.contains("domains") || !state["domains"].is_object()) state["domains"] = json::object();
  return state;
}

bool saveState(const json& state) {
  makePrivateFolders(dataDir());
  // The replace handler writes U+FFFD for bytes that are not UTF-8, which a path or label may
  // contain; the default handler would throw.
  return replaceFile(stateFile(), state.dump(2, ' ', false, json::error_handler_t::replace) + "\n", 0600);
}

// Returns a reference into `state`, so an edit through it is part of what saveState() writes.
// Missing or wrongly typed parts are created on the way, which is why the reading verbs need a
// mutable state too; they do not save it, so asking about an unknown domain leaves no trace in the
// file.
json& domainOf(json& state, const std::string& domain) {
  json& d = state["domains"][domain];
  if (!d.is_object()) d = json::object();
  if (!d.contains("services") || !d["services"].is_object()) d["services"] = json::object();
  if (!d.contains("overrides") || !d["overrides"].is_object()) d["overrides"] = json::object();
  return d;
}

// Takes 1 to 10 digits, enough for the largest 32-bit id, 4294967295. The value itself is not
// range checked, so "9999999999" passes too.
bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Accepts "system", or "gui/" or "user/" followed by a number. The number is not compared with the
// caller's own id.
bool validDomain(std::string_view d) {
  if (d == "system") return true;
  for (std::string_view prefix : {"gui/", "user/"}) {
    if (d.substr(0, prefix.size()) == prefix) return allDigits(d.substr(prefix.size()));
  }
  return false;
}

// "DOMAIN/LABEL" split at the slash that ends the domain.
bool splitService(const std::string& target, std::string& domain, std::string& label) {
  std::size_t cut = std::string::npos;
  if (target.rfind("system/", 0) == 0) {
    cut = 6;
  } else {
    // For "gui/501/com.example.a" the first slash is at 3 and the second at 7, which gives the
    // domain "gui/501" and the label "com.example.a". Later slashes stay in the label.
    const std::size_t first = target.find('/');
    if (first != std::string::npos) cut = target.find('/', first + 1);
  }
  if (cut == std::string::npos) return false;
  domain = target.substr(0, cut);
  label = target.substr(cut + 1);
  return validDomain(domain) && !label.empty();
}

Result fail(int status, std::string message) { return Result{status, std::move(message) + "\n"}; }

const Result kBadTarget{1, "Unrecognized target specifier.\n"};

// --- systemd ---

std::mutex gSystemctlMutex;
// Guarded by gSystemctlMutex; empty means that defaultSystemctl() runs the commands.
Systemctl gSystemctl;

// Runs the first of the two paths that is executable. Status 127 means, as in a shell, that no
// systemctl was found or that it did not start; a process that ended without an exit status gives
// 1.
Result defaultSystemctl(const std::vector<std::string>& args) {
  for (const char* exe : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (::access(exe, X_OK) != 0) continue;
    std::vector<std::string> full{"--user"};
    full.insert(full.end(), args.begin(), args.end());
    ProcessResult r = runProcess(exe, full, currentEnvironment(), std::chrono::seconds(30));
    if (!r.started) return Result{127, {}};
    return Result{r.succeeded() ? 0 : (r.exited ? r.exitStatus : 1), r.output};
  }
  return Result{127, {}};
}

Result systemctl(const std::vector<std::string>& args) {
  Systemctl runner;
  {
    // The runner is copied under the mutex and called after its release, so a slow command does
    // not block other threads, and a runner may itself call setSystemctlForTests() without a
    // deadlock.
    std::lock_guard<std::mutex> lock(gSystemctlMutex);
    runner = gSystemctl;
  }
  return runner ? runner(args) : defaultSystemctl(args);
}

// "show-environment" has to reach the user manager, so this is false also where systemctl is
// installed but no user manager runs.
bool systemctlAnswers() { return systemctl({"show-environment"}).ok(); }

// Best effort: nothing is reported, so bootstrap() keeps its result whatever happens here. Both
// texts are built before the first write, so an agent that cannot be expressed as units leaves no
// file behind.
void installTimer(const Agent& agent) {
  auto service = serviceUnit(agent);
  auto timer = timerUnit(agent);
  if (!service || !timer || !systemctlAnswers()) return;
  makePrivateFolders(systemdUserDir());
  if (!replaceFile(serviceUnitPath(agent.label), *service, 0644)) return;
  if (!replaceFile(timerUnitPath(agent.label), *timer, 0644)) return;
  // systemd must reread its unit files before it can enable one just written. The timer is enabled
  // and not the service, because the timer is the unit with an [Install] section.
  systemctl({"daemon-reload"});
  systemctl({"enable", "--now", lastComponent(timerUnitPath(agent.label))});
}

// The timer is stopped and disabled while its unit file still exists, since systemctl needs the
// file to do so. The files are deleted even when systemd does not answer; the reload is left out
// when neither deletion succeeded.
void removeTimer(const std::string& label) {
  const bool answers = systemctlAnswers();
  if (answers) systemctl({"disable", "--now", lastComponent(timerUnitPath(label))});
  const bool removed = ::unlink(timerUnitPath(label).c_str()) == 0;
  const bool removedService = ::unlink(serviceUnitPath(label).c_str()) == 0;
  if (answers && (removed || removedService)) systemctl({"daemon-reload"});
}

// A word of ExecStart: double-quoted, with the quoting rules of systemd and
// its specifier and variable signs doubled. Nothing for a text with control
// characters, which a unit line cannot carry.
std::optional<std::string> execWord(const std::string& word) {
  // For example, the word 5% "a" becomes "5%% \"a\"", outer quotes included.
  std::string out = "\"";
  for (char c : word) {
    // As unsigned char, the bytes of UTF-8 letters are 128 or more; as signed values they would be
    // below 0x20 and be refused.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// A text that fits on one unit line as it is.
bool plainLine(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Nothing is escaped here, unlike in execWord(): a percent sign would start a specifier, and a
    // backslash at the end would join the next line, so both disqualify the text.
    if (u < 0x20 || u == 0x7f || c == '%' || c == '\\') return false;
  }
  return true;
}

// The "Description=" of the agent's units: its service description when it
// fits on the line as it is, else its label.
const std::string& unitDescription(const Agent& agent) {
  return !agent.serviceDescription.empty() && plainLine(agent.serviceDescription) ? agent.serviceDescription
                                                                                   : agent.label;
}

// --- verbs ---

Result bootstrap(const std::vector<std::string>& args) {
  if (args.size() < 3) return fail(64, "Usage: launchctl bootstrap <domain-target> <path>...");
  const std::string& domain = args[1];
  if (!validDomain(domain)) return kBadTarget;
  std::vector<Agent> installed;
  Result result;
  {
    StateLock lock;
    json state = loadState();
    json& d = domainOf(state, domain);
    // Each path stands alone: a failing one is skipped, the others are still registered, and the
    // result keeps the last failure. With a good, an unreadable and a good path, two services are
    // registered and the status is 5.
    for (std::size_t i = 2; i < args.size(); ++i) {
      auto agent = readAgent(args[i]);
      if (!agent) {
        result = fail(5, "Bootstrap failed: 5: Input/output error");
        continue;
      }
      // The override recorded by setOverride() decides: true refuses the service, while false or
      // no entry lets it through.
      const json& override = d["overrides"].value(agent->label, json());
      if (override.is_boolean() && override.get<bool>()) {
        result = fail(119, "Bootstrap failed: 119: Service is disabled");
        continue;
      }
      // This also catches a label given twice in one call, since the first path has already added
      // it to `d`.
      if (d["services"].contains(agent->label)) {
        result = fail(5, "Bootstrap failed: 5: Input/output error");
        continue;
      }
      // Program takes the place of the first argument: "/bin/x" with the arguments ["y", "-q"] is
      // recorded as ["/bin/x", "-q"]. serviceUnit() merges the two the same way, so keep them in
      // step.
      std::vector<std::string> program = agent->programArguments;
      if (!agent->program.empty()) {
        if (program.empty()) program.push_back(agent->program);
        else program[0] = agent->program;
      }
      d["services"][agent->label] = {{"plist", args[i]}, {"program", program}};
      installed.push_back(*agent);
    }
    // When every path was refused, the file is left untouched. A failed save returns before
    // systemd is involved, so no timer starts for a service that was not recorded.
    if (!installed.empty() && !saveState(state)) return fail(5, "Bootstrap failed: 5: Input/output error");
  }
  // Done outside the lock, because each systemctl command may take up to 30 seconds by default and
  // would hold up other users of the state.
  for (const Agent& agent : installed) {
    if (agent.label == kOwnAgentLabel) installTimer(agent);
  }
  return result;
}

Result bootout(const std::vector<std::string>& args) {
  if (args.size() < 2) return fail(64, "Usage: launchctl bootout <service-target> | <domain-target> <path>...");
  std::string domain;
  std::vector<std::string> labels;
  // Two arguments name one service, as in "gui/501/LABEL"; more give a domain and property lists,
  // whose labels are read from the files.
  if (args.size() == 2) {
    std::string label;
    if (!splitService(args[1], domain, label)) return kBadTarget;
    labels.push_back(label);
  } else {
    domain = args[1];
    if (!validDomain(domain)) return kBadTarget;
    for (std::size_t i = 2; i < args.size(); ++i) {
      auto agent = readAgent(args[i]);
      // Unlike in bootstrap(), one unreadable path ends the verb before the state is touched.
      if (!agent) return fail(5, "Boot-out failed: 5: Input/output error");
      labels.push_back(agent->label);
    }
  }
  Result result;
  {
    StateLock lock;
    json state = loadState();
    json& d = domainOf(state, domain);
    bool changed = false;
    for (const std::string& label : labels) {
      // erase() returns how many entries it removed. A label that was not registered sets status
      // 3, which stays the result even when other labels are removed.
      if (d["services"].erase(label) == 0) {
        result = fail(3, "Boot-out failed: 3: No such process");
      } else {
        changed = true;
      }
    }
    if (changed && !saveState(state)) return fail(5, "Boot-out failed: 5: Input/output error");
  }
  // This does not depend on whether the label was registered, so unit files left without a state
  // entry are removed too.
  for (const std::string& label : labels) {
    if (label == kOwnAgentLabel) removeTimer(label);
  }
  return result;
}

// Serves both "enable" and "disable"; args[0] is the verb and goes into the messages. Enabling
// stores false instead of erasing the entry, so print-disabled goes on listing the label. The
// label need not be registered, and a registered service stays so: the override takes effect at
// the next bootstrap().
Result setOverride(const std::vector<std::string>& args, bool disabled) {
  if (args.size() != 2) return fail(64, "Usage: launchctl " + args[0] + " <service-target>");
  std::string domain, label;
  if (!splitService(args[1], domain, label)) return kBadTarget;
  StateLock lock;
  json state = loadState();
  domainOf(state, domain)["overrides"][label] = disabled;
  if (!saveState(state)) return fail(5, "Could not " + args[0] + " service: 5: Input/output error");
  return Result{};
}

Result printDisabled(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail(64, "Usage: launchctl print-disabled <domain-target>");
  if (!validDomain(args[1])) return kBadTarget;
  json state = loadState();
  const json& d = domainOf(state, args[1]);
  std::string out = "disabled services = {\n";
  for (auto it = d["overrides"].begin(); it != d["overrides"].end(); ++it) {
    // A value that is not a boolean counts as enabled, in line with the test in bootstrap().
    const bool disabled = it.value().is_boolean() && it.value().get<bool>();
    out += "\t\"" + it.key() + "\" => " + (disabled ? "disabled" : "enabled") + "\n";
  }
  out += "}\n";
  return Result{0, out};
}

Result list(const std::vector<std::string>& args) {
  if (args.size() > 2) return fail(64, "Usage: launchctl list [<label>]");
  json state = loadState();
  // Reads the calling user's gui domain alone; services registered under "system" or "user/ID" do
  // not appear.
  const json& services = domainOf(state, guiDomain())["services"];
  if (args.size() == 2) {
    if (!services.contains(args[1])) return fail(113, "Could not find service \"" + args[1] + "\" in domain for port");
    return Result{0, "{\n\t\"Label\" = \"" + args[1] + "\";\n\t\"LastExitStatus\" = 0;\n};\n"};
  }
  // The state records no processes, so each row shows "-" as its PID and 0 as its status.
  std::string out = "PID\tStatus\tLabel\n";
  for (auto it = services.begin(); it != services.end(); ++it) out += "-\t0\t" + it.key() + "\n";
  return Result{0, out};
}

// --- property lists ---

plist_t stringArray(const std::vector<std::string>& items) {
  // Appended nodes belong to the array, so freeing the tree that holds the array frees them as
  // well.
  plist_t array = plist_new_array();
  for (const auto& s : items) plist_array_append_item(array, plist_new_string(s.c_str()));
  return array;
}

// Gives nothing for a missing node, another type, or a number beyond a million either way. The
// signed conversion brings negatives back: the unsigned value 18446744073709551615 reads as -1.
std::optional<int> intOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  std::uint64_t v = 0;
  plist_get_uint_val(node, &v);
  const auto s = static_cast<std::int64_t>(v);
  if (s < -1000000 || s > 1000000) return std::nullopt;
  return static_cast<int>(s);
}

std::vector<std::string> stringsOf(plist_t node) {
  std::vector<std::string> out;
  if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY) return out;
  const std::uint32_t n = plist_array_get_size(node);
  for (std::uint32_t k = 0; k < n; ++k) {
    plist_t item = plist_array_get_item(node, k);
    // One item that is not a text empties the whole list; dropping just that item would shift the
    // arguments behind it.
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return {};
    out.push_back(plistio::text(item));
  }
  return out;
}

std::string stringOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  return plistio::text(node);
}

// Indexed by weekday number from 0, Sunday; onCalendar() reduces modulo 7, so that 7 is Sunday as
// well.
const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Pads with zeros, so 5 at width 2 gives "05". An unset value gives "*", which matches every value
// in a systemd calendar expression.
std::string field(const std::optional<int>& v, int width) {
  if (!v) return "*";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, *v);
  return buf;
}

}  // namespace

Result run(const std::vector<std::string>& args) {
  if (args.empty()) return fail(64, "Usage: launchctl <subcommand> ...");
  // Whatever a verb throws, for instance from the JSON library or a failed allocation, becomes
  // status 5, so callers need to look at the Result alone.
  try {
    const std::string& verb = args[0];
    if (verb == "bootstrap") return bootstrap(args);
    if (verb == "bootout") return bootout(args);
    if (verb == "enable") return setOverride(args, false);
    if (verb == "disable") return setOverride(args, true);
    if (verb == "print-disabled") return printDisabled(args);
    if (verb == "list") return list(args);
    return fail(64, "Unrecognized subcommand: " + verb);
  } catch (...) {
    return fail(5, "launchctl: 5: Input/output error");
  }
}

std::string guiDomain() { return "gui/" + std::to_string(::getuid()); }

std::string stateFile() { return join(dataDir(), "launchd.json"); }

bool writeAgent(const std::string& path, const Agent& agent) {
  // Nodes set into the dictionary belong to it, so the root is the one node that needs an owner
  // here.
  plistio::Owned dict(plist_new_dict());
  plist_t d = dict.get();
  if (!agent.label.empty()) plist_dict_set_item(d, "Label", plist_new_string(agent.label.c_str()));
  if (!agent.program.empty()) plist_dict_set_item(d, "Program", plist_new_string(agent.program.c_str()));
  if (!agent.programArguments.empty()) {
    plist_dict_set_item(d, "ProgramArguments", stringArray(agent.programArguments));
  }
  if (agent.startCalendarInterval) {
    const CalendarInterval& c = *agent.startCalendarInterval;
    plist_t cal = plist_new_dict();
    auto put = [&](const char* key, const std::optional<int>& v) {
      // Widening to a signed 64-bit value first keeps a negative number recoverable: -1 is stored
      // as 18446744073709551615, which intOf() turns back into -1.
      if (v) plist_dict_set_item(cal, key, plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(*v))));
    };
    put("Minute", c.minute);
    put("Hour", c.hour);
    put("Day", c.day);
    put("Weekday", c.weekday);
    put("Month", c.month);
    plist_dict_set_item(d, "StartCalendarInterval", cal);
  }
  if (!agent.processType.empty()) plist_dict_set_item(d, "ProcessType", plist_new_string(agent.processType.c_str()));
  // Three states are kept apart: unset leaves the key out, while false is written as an explicit
  // false.
  if (agent.lowPriorityIO) plist_dict_set_item(d, "LowPriorityIO", plist_new_bool(*agent.lowPriorityIO ? 1 : 0));
  if (!agent.associatedBundleIdentifiers.empty()) {
    plist_dict_set_item(d, "AssociatedBundleIdentifiers", stringArray(agent.associatedBundleIdentifiers));
  }
  if (!agent.serviceDescription.empty()) {
    plist_dict_set_item(d, "ServiceDescription", plist_new_string(agent.serviceDescription.c_str()));
  }
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(d, &xml, &length);
  if (xml == nullptr || length == 0) {
    if (xml != nullptr) plist_to_xml_free(xml);
    return false;
  }
  // The text is copied by its length, and the library's buffer goes back through the library's own
  // free function.
  std::string bytes(xml, length);
  plist_to_xml_free(xml);
  return replaceFile(path, bytes, 0644);
}

namespace {

// The agent's keys from a parsed dictionary; `hasLabel` tells whether
// "Label" is a text.
Agent agentOf(plist_t d, bool& hasLabel) {
  Agent agent;
  plist_t label = plist_dict_get_item(d, "Label");
  hasLabel = label != nullptr && plist_get_node_type(label) == PLIST_STRING;
  if (hasLabel) agent.label = plistio::text(label);
  plist_t program = plist_dict_get_item(d, "Program");
  // True also for an empty Program text, which agent.program alone cannot tell from a missing key.
  agent.hasProgram = program != nullptr && plist_get_node_type(program) == PLIST_STRING;
  agent.program = stringOf(program);
  agent.programArguments = stringsOf(plist_dict_get_item(d, "ProgramArguments"));
  plist_t cal = plist_dict_get_item(d, "StartCalendarInterval");
  // launchd also accepts an array of intervals here; that is not a dictionary, so it leaves the
  // schedule unset and timerUnit() then gives nothing.
  if (cal != nullptr && plist_get_node_type(cal) == PLIST_DICT) {
    CalendarInterval c;
    c.minute = intOf(plist_dict_get_item(cal, "Minute"));
    c.hour = intOf(plist_dict_get_item(cal, "Hour"));
    c.day = intOf(plist_dict_get_item(cal, "Day"));
    c.weekday = intOf(plist_dict_get_item(cal, "Weekday"));
    c.month = intOf(plist_dict_get_item(cal, "Month"));
    agent.startCalendarInterval = c;
  }
  agent.processType = stringOf(plist_dict_get_item(d, "ProcessType"));
  plist_t low = plist_dict_get_item(d, "LowPriorityIO");
  if (low != nullptr && plist_get_node_type(low) == PLIST_BOOLEAN) {
    std::uint8_t b = 0;
    plist_get_bool_val(low, &b);
    agent.lowPriorityIO = b != 0;
  }
  agent.associatedBundleIdentifiers = stringsOf(plist_dict_get_item(d, "AssociatedBundleIdentifiers"));
  plist_t disabled = plist_dict_get_item(d, "Disabled");
  if (disabled != nullptr && plist_get_node_type(disabled) == PLIST_BOOLEAN) {
    std::uint8_t b = 0;
    plist_get_bool_val(disabled, &b);
    agent.disabled = b != 0;
  }
  agent.serviceDescription = stringOf(plist_dict_get_item(d, "ServiceDescription"));
  return agent;
}

}  // namespace

// The strict reader: without a text "Label" there is no agent, because bootstrap() and bootout()
// use the label as the key of the state. An empty text still counts as a label.
std::optional<Agent> readAgent(const std::string& path) {
  std::string bytes;
  if (!readText(path, bytes)) return std::nullopt;
  plistio::Owned dict = plistio::parseDict(bytes);
  if (!dict) return std::nullopt;
  bool hasLabel = false;
  Agent agent = agentOf(dict.get(), hasLabel);
  if (!hasLabel) return std::nullopt;
  return agent;
}

// The lenient reader: it keeps whatever keys could be read, label or not. An unreadable file and
// one that is no dictionary both give a default Agent, so the caller cannot tell them from an
// empty dictionary.
Agent readAnyAgent(const std::string& path) {
  std::string bytes;
  if (!readText(path, bytes)) return {};
  plistio::Owned dict = plistio::parseDict(bytes);
  if (!dict) return {};
  bool hasLabel = false;
  return agentOf(dict.get(), hasLabel);
}

std::string systemdUserDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules call for relative paths to be ignored, so a relative or empty value falls back
  // to ~/.config.
  const std::string base = (xdg != nullptr && xdg[0] == '/') ? standardize(xdg) : join(homeDir(), ".config");
  return join(base, "systemd/user");
}

std::string serviceUnitPath(std::string_view label) {
  return join(systemdUserDir(), std::string(label) + ".service");
}

std::string timerUnitPath(std::string_view label) { return join(systemdUserDir(), std::string(label) + ".timer"); }

// Minute 30, hour 9 and weekday 1 give "Mon *-*-* 09:30:00". One value out of range refuses the
// whole interval; an unset one is accepted and becomes "*". The seconds are fixed at 00, so a
// matching minute triggers once.
std::optional<std::string> onCalendar(const CalendarInterval& c) {
  auto in = [](const std::optional<int>& v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); };
  if (!in(c.minute, 0, 59) || !in(c.hour, 0, 23) || !in(c.day, 1, 31) || !in(c.weekday, 0, 7) ||
      !in(c.month, 1, 12)) {
    return std::nullopt;
  }
  std::string out;
  if (c.weekday) out += std::string(kWeekdays[*c.weekday % 7]) + " ";
  out += "*-" + field(c.month, 2) + "-" + field(c.day, 2) + " " + field(c.hour, 2) + ":" + field(c.minute, 2) + ":00";
  return out;
}

std::optional<std::string> serviceUnit(const Agent& agent) {
  std::vector<std::string> program = agent.programArguments;
  if (!agent.program.empty()) {
    if (program.empty()) program.push_back(agent.program);
    else program[0] = agent.program;
  }
  // ExecStart gets an absolute path here, and the label must fit on one line because
  // unitDescription() may fall back to it.
  if (program.empty() || program[0].empty() || program[0][0] != '/' || !plainLine(agent.label)) {
    return std::nullopt;
  }
  std::string exec;
  for (const std::string& word : program) {
    auto quoted = execWord(word);
    if (!quoted) return std::nullopt;
    if (!exec.empty()) exec += ' ';
    exec += *quoted;
  }
  std::string unit =
      "[Unit]\nDescription=" + unitDescription(agent) + "\n\n[Service]\nType=oneshot\nExecStart=" + exec + "\n";
  if (agent.processType == "Background") unit += "Nice=10\n";
  // Unset and false are treated alike: both leave the I/O class at its default.
  if (agent.lowPriorityIO.value_or(false)) unit += "IOSchedulingClass=idle\n";
  return unit;
}

// Without a calendar interval there is no timer, and installTimer() then writes neither unit.
std::optional<std::string> timerUnit(const Agent& agent) {
  if (!agent.startCalendarInterval || !plainLine(agent.label)) return std::nullopt;
  auto when = onCalendar(*agent.startCalendarInterval);
  if (!when) return std::nullopt;
  // Persistent=true makes systemd catch up once on a run missed while the timer was inactive, for
  // instance with the machine off. WantedBy is what "enable" uses to start the timer with the
  // user's session manager.
  return "[Unit]\nDescription=" + unitDescription(agent) + "\n\n[Timer]\nOnCalendar=" + *when +
         "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

// An empty runner brings defaultSystemctl() back. A command already under way keeps the copy it
// took.
void setSystemctlForTests(Systemctl runner) {
  std::lock_guard<std::mutex> lock(gSystemctlMutex);
  gSystemctl = std::move(runner);
}

}  // namespace platform::launchctl
