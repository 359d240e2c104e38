/*
 * Tests the launchctl emulation, which keeps loaded and disabled services in a JSON state file and
 * mirrors the program's own agent as a systemd user timer. Most tests write an agent property list
 * into a throw-away home, pass commands to run(), then compare the status, the printed text, the
 * state file and the unit files. Where systemd could be involved, a fake records the systemctl
 * calls, and it has to be in place before the first command. The conversions to unit text and
 * calendar times are also tested directly, without any state.
 */
#include "platform/Launchctl.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/Process.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace launchctl = platform::launchctl;
using nlohmann::json;

namespace {

// Every "systemctl --user" call of a test, answered by a fake; the real
// user manager is never asked.
class FakeSystemctl {
 public:
  // The callback keeps a pointer to this object, so it must stay where it is until the destructor
  // takes the callback out again. With answers false each call fails with status 1, the probe
  // included, as on a machine without a user manager.
  explicit FakeSystemctl(bool answers) : answers_(answers) {
    launchctl::setSystemctlForTests([this](const std::vector<std::string>& args) {
      calls.push_back(args);
      return launchctl::Result{answers_ ? 0 : 1, answers_ ? "" : "Failed to connect to bus"};
    });
  }
  ~FakeSystemctl() { launchctl::setSystemctlForTests(nullptr); }
  // The calls other than the "show-environment" probe.
  std::vector<std::vector<std::string>> changes() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : calls) {
      // Tests compare exact call lists, and leaving the probe out keeps them independent of how
      // often it is made.
      if (c != std::vector<std::string>{"show-environment"}) out.push_back(c);
    }
    return out;
  }
  std::vector<std::vector<std::string>> calls;

 private:
  bool answers_;
};

// Points XDG_CONFIG_HOME into the throw-away home for the life of the object.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& dir) {
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_) {
      setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

 private:
  // Empty when the variable was not set at all; the destructor then removes it, since a variable
  // set to an empty text is not the same as an absent one.
  std::optional<std::string> old_;
};

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as a leftover.
  return ::lstat(path.c_str(), &st) == 0;
}

launchctl::Agent agent(const std::string& label, const std::string& program = "/usr/bin/true") {
  launchctl::Agent a;
  a.label = label;
  // The second argument is a placeholder; tests of the program's own agent overwrite
  // programArguments[1].
  a.programArguments = {program, "--run"};
  return a;
}

// Writes the agent under its label, as <label>.plist, and returns the path for a later bootstrap.
// A failed write marks the test as failed but still returns the path.
std::string writeAgentFile(const testsupport::TestEnv& env, const launchctl::Agent& a) {
  const std::string path = env.inHome("Library/LaunchAgents/" + a.label + ".plist");
  fixtures::makeDir(env.inHome("Library/LaunchAgents"));
  EXPECT_TRUE(launchctl::writeAgent(path, a));
  return path;
}

// Reads the file afresh at each call, so a test sees what the last command left on disk. Text that
// is not valid JSON throws and fails the test.
json state() { return json::parse(fixtures::readFile(launchctl::stateFile())); }

TEST(Launchctl, StateFileLivesInTheDataFolder) {
  testsupport::TestEnv env;
  EXPECT_EQ(launchctl::stateFile(), env.inHome("Library/Application Support/Zelvan Clean/launchd.json"));
  EXPECT_EQ(launchctl::guiDomain(), "gui/" + std::to_string(::getuid()));
}

TEST(Launchctl, BootstrapListAndBootoutOverTheStateFile) {
  testsupport::TestEnv env;
  // The fake would answer, so an empty call list at the end means systemd was not asked, rather
  // than that it was unavailable.
  FakeSystemctl systemctl(true);
  const std::string dom = launchctl::guiDomain();
  const std::string a = writeAgentFile(env, agent("com.example.a"));
  const std::string b = writeAgentFile(env, agent("com.example.b", "/opt/b"));

  // One bootstrap may name several property lists; both services must be loaded by it.
  EXPECT_EQ(launchctl::run({"bootstrap", dom, a, b}).status, 0);
  const json s = state();
  EXPECT_EQ(s["domains"][dom]["services"]["com.example.a"]["plist"], a);
  // The state keeps the whole argument list under "program", not just the executable.
  EXPECT_EQ(s["domains"][dom]["services"]["com.example.b"]["program"], json({"/opt/b", "--run"}));
  EXPECT_EQ(launchctl::run({"list"}).output, "PID\tStatus\tLabel\n-\t0\tcom.example.a\n-\t0\tcom.example.b\n");
  EXPECT_EQ(launchctl::run({"list", "com.example.a"}).status, 0);

  // Loading a loaded service again fails like launchd does.
  EXPECT_EQ(launchctl::run({"bootstrap", dom, a}).status, 5);

  EXPECT_EQ(launchctl::run({"bootout", dom + "/com.example.a"}).status, 0);
  EXPECT_EQ(launchctl::run({"bootout", dom + "/com.example.a"}).status, 3);  // not loaded any more
  // A property list path works in place of a label: the service to unload is found from the file.
  EXPECT_EQ(launchctl::run({"bootout", dom, b}).status, 0);                   // by its list
  EXPECT_EQ(launchctl::run({"list"}).output, "PID\tStatus\tLabel\n");
  // Asking for one label that is not loaded is an error, while the full list is merely empty and
  // succeeds.
  EXPECT_EQ(launchctl::run({"list", "com.example.a"}).status, 113);
  // This holds for an empty object and for a missing key alike: operator[] on a mutable json adds
  // null, which counts as empty.
  EXPECT_TRUE(state()["domains"][dom]["services"].empty());
  // Other labels never reach systemd.
  EXPECT_TRUE(systemctl.calls.empty());
}

TEST(Launchctl, EnableDisableAndPrintDisabled) {
  testsupport::TestEnv env;
  const std::string dom = launchctl::guiDomain();
  const std::string a = writeAgentFile(env, agent("com.example.a"));

  EXPECT_EQ(launchctl::run({"print-disabled", dom}).output, "disabled services = {\n}\n");
  EXPECT_EQ(launchctl::run({"disable", dom + "/com.example.a"}).status, 0);
  // This label was never loaded and has no property list; enabling it still records an entry,
  // which print-disabled shows as enabled.
  EXPECT_EQ(launchctl::run({"enable", dom + "/com.example.z"}).status, 0);
  EXPECT_EQ(launchctl::run({"print-disabled", dom}).output,
            "disabled services = {\n\t\"com.example.a\" => disabled\n\t\"com.example.z\" => enabled\n}\n");
  // A disabled label cannot be loaded; enabled again, it can.
  EXPECT_EQ(launchctl::run({"bootstrap", dom, a}).status, 119);
  EXPECT_EQ(launchctl::run({"enable", dom + "/com.example.a"}).status, 0);
  EXPECT_EQ(launchctl::run({"bootstrap", dom, a}).status, 0);
  // Domains are kept apart.
  EXPECT_EQ(launchctl::run({"print-disabled", "gui/123456"}).output, "disabled services = {\n}\n");
}

TEST(Launchctl, BadCommandsFailWithoutTouchingTheState) {
  testsupport::TestEnv env;
  const std::string dom = launchctl::guiDomain();
  const std::string missing = env.inHome("Library/LaunchAgents/missing.plist");
  // Well-formed but without a Label, so there is no name to load it under.
  fixtures::writeFile(env.inHome("nolabel.plist"), "<plist><dict><key>Program</key><string>/x</string></dict></plist>");
  // Covers a missing command, an unsupported one, missing or surplus operands, malformed domains
  // and unreadable property lists. "gui/1/../2" checks that a domain is a plain number after
  // "gui/", not a path.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"load", missing},
      {"bootstrap", dom},
      {"bootstrap", "gui/abc", missing},
      {"bootstrap", "gui/1/../2", missing},
      {"bootstrap", dom, missing},
      {"bootstrap", dom, env.inHome("nolabel.plist")},
      {"bootout", "gui/"},
      {"bootout", dom},
      {"enable", "com.example.a"},
      {"disable", "system"},
      {"print-disabled", "other/1"},
      {"list", "a", "b"},
  };
  for (const auto& args : cases) {
    const auto r = launchctl::run(args);
    EXPECT_NE(r.status, 0) << (args.empty() ? std::string("(none)") : args[0]);
    // A failure must explain itself: the output is checked as well as the status.
    EXPECT_FALSE(r.output.empty());
  }
  // Not even an empty state file may appear, so a refused command has to stop before anything is
  // saved.
  EXPECT_FALSE(exists(launchctl::stateFile()));
}

TEST(Launchctl, CorruptStateReadsAsEmptyAndIsReplaced) {
  testsupport::TestEnv env;
  // JSON cut off in the middle, as an interrupted write would leave it. Listing treats it as no
  // services, and the next bootstrap writes a valid file over it.
  fixtures::writeFile(launchctl::stateFile(), "{\"domains\": [");
  EXPECT_EQ(launchctl::run({"list"}).output, "PID\tStatus\tLabel\n");
  const std::string a = writeAgentFile(env, agent("com.example.a"));
  EXPECT_EQ(launchctl::run({"bootstrap", launchctl::guiDomain(), a}).status, 0);
  EXPECT_EQ(launchctl::run({"list"}).output, "PID\tStatus\tLabel\n-\t0\tcom.example.a\n");
}

TEST(Launchctl, TwoProcessesChangingTheStateLoseNothing) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  // Each child loads its own half, 0 to 14 and 15 to 29, so 30 services must remain. If reading,
  // changing and writing the state were not one exclusive step, one child would write back an old
  // copy and drop entries of the other.
  constexpr int kEach = 15;
  std::vector<std::string> paths;
  // Written before the fork, so that the children compete for the state file and nothing else.
  for (int i = 0; i < 2 * kEach; ++i) paths.push_back(writeAgentFile(env, agent("com.example.n" + std::to_string(i))));
  std::vector<pid_t> children;
  for (int half = 0; half < 2; ++half) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int i = half * kEach; i < (half + 1) * kEach; ++i) {
        if (launchctl::run({"bootstrap", launchctl::guiDomain(), paths[i]}).status != 0) ++bad;
      }
      // _exit skips destructors and exit handlers, so a child does not clean up the parent's test
      // home or go on running tests. The count of failures is at most 15 and fits in an exit
      // status.
      _exit(bad);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Status 0 means that no bootstrap of this child failed; a child ended by a signal fails the
    // check too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(state()["domains"][launchctl::guiDomain()]["services"].size(), 2u * kEach);
}

TEST(Launchctl, AgentPropertyListRoundTripWithExactlyTheSetKeys) {
  testsupport::TestEnv env;
  launchctl::Agent a;
  a.label = "com.tovarek.zelvanclean.autoclean";
  a.programArguments = {"/Applications/Zelvan Clean.app/Contents/MacOS/ZelvanClean", "--autoclean"};
  // The order is minute, hour, day, weekday, month: this is Sunday at 11:00, with day and month
  // left open. The two zeros are real values and must be written, unlike the empty fields.
  a.startCalendarInterval = launchctl::CalendarInterval{0, 11, std::nullopt, 0, std::nullopt};
  a.processType = "Background";
  a.lowPriorityIO = true;
  a.associatedBundleIdentifiers = {"com.tovarek.zelvanclean"};
  a.serviceDescription = "Zelvan Clean : nettoyage hebdomadaire";
  const std::string path = env.inHome("Library/LaunchAgents/x.plist");
  fixtures::makeDir(env.inHome("Library/LaunchAgents"));
  ASSERT_TRUE(launchctl::writeAgent(path, a));
  const std::string xml = fixtures::readFile(path);
  for (const char* key : {"Label", "ProgramArguments", "StartCalendarInterval", "ProcessType", "LowPriorityIO",
                          "AssociatedBundleIdentifiers", "ServiceDescription", "Weekday", "Hour", "Minute"}) {
    EXPECT_NE(xml.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
  }
  // The search text starts with "<key>", so "Day" does not match inside Weekday. "Program<"
  // includes the start of the closing tag, otherwise ProgramArguments would match.
  for (const char* key : {"Program<", "Day", "Month", "Disabled"}) {
    EXPECT_EQ(xml.find(std::string("<key>") + key), std::string::npos) << key;
  }
  const auto back = launchctl::readAgent(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->label, a.label);
  // An absent Program key reads back as an empty text, not as the first program argument.
  EXPECT_EQ(back->program, "");
  EXPECT_EQ(back->programArguments, a.programArguments);
  ASSERT_TRUE(back->startCalendarInterval.has_value());
  EXPECT_EQ(back->startCalendarInterval->weekday, 0);
  EXPECT_EQ(back->startCalendarInterval->hour, 11);
  EXPECT_EQ(back->startCalendarInterval->minute, 0);
  // An unset field must come back as unset: read as 0 it would change the schedule.
  EXPECT_EQ(back->startCalendarInterval->day, std::nullopt);
  EXPECT_EQ(back->processType, "Background");
  EXPECT_EQ(back->lowPriorityIO, true);
  EXPECT_EQ(back->associatedBundleIdentifiers, a.associatedBundleIdentifiers);
  EXPECT_EQ(back->serviceDescription, a.serviceDescription);

  // Without a description, no key for it.
  a.serviceDescription.clear();
  ASSERT_TRUE(launchctl::writeAgent(path, a));
  EXPECT_EQ(fixtures::readFile(path).find("<key>ServiceDescription"), std::string::npos);
  EXPECT_EQ(launchctl::readAgent(path)->serviceDescription, "");
}

TEST(Launchctl, CalendarIntervalsAsSystemdTimes) {
  using CI = launchctl::CalendarInterval;
  // Unset fields become "*" and seconds are always 00, so an empty interval means each minute.
  // Weekdays 0 and 7 are both Sunday: minute 30, hour 9, weekday 7 gives "Sun *-*-* 09:30:00". A
  // value out of range, such as minute 60, hour 24 or weekday 8, gives no time at all instead of a
  // wrapped one.
  const std::vector<std::pair<CI, std::optional<std::string>>> cases = {
      {CI{0, 11, std::nullopt, 0, std::nullopt}, "Sun *-*-* 11:00:00"},
      {CI{30, 9, std::nullopt, 7, std::nullopt}, "Sun *-*-* 09:30:00"},
      {CI{5, std::nullopt, std::nullopt, 3, std::nullopt}, "Wed *-*-* *:05:00"},
      {CI{0, 0, 1, std::nullopt, 12}, "*-12-01 00:00:00"},
      {CI{}, "*-*-* *:*:00"},
      {CI{60, 11, std::nullopt, 0, std::nullopt}, std::nullopt},
      {CI{0, 24, std::nullopt, 0, std::nullopt}, std::nullopt},
      {CI{0, 11, std::nullopt, 8, std::nullopt}, std::nullopt},
      {CI{0, 11, std::nullopt, -1, std::nullopt}, std::nullopt},
  };
  for (const auto& [interval, expected] : cases) {
    EXPECT_EQ(launchctl::onCalendar(interval), expected) << expected.value_or("(none)");
  }
}

TEST(Launchctl, ServiceCommandLineIsQuotedForSystemd) {
  launchctl::Agent a;
  a.label = "com.tovarek.zelvanclean.autoclean";
  // One path with the characters that mean something to systemd: a space, quotes, a percent sign,
  // a dollar sign and a backslash.
  a.programArguments = {"/tmp/A b/\"q\"/50%/$HOME/x\\y", "--autoclean"};
  a.processType = "Background";
  a.lowPriorityIO = true;
  const auto unit = launchctl::serviceUnit(a);
  ASSERT_TRUE(unit.has_value());
  // systemd expands % as a specifier and $ as a variable in ExecStart, so both are doubled. Quotes
  // and backslashes get a backslash, and each argument stands in its own quotes so that the space
  // does not split the path.
  EXPECT_NE(unit->find("ExecStart=\"/tmp/A b/\\\"q\\\"/50%%/$$HOME/x\\\\y\" \"--autoclean\"\n"), std::string::npos)
      << *unit;
  EXPECT_NE(unit->find("Type=oneshot\n"), std::string::npos);
  EXPECT_NE(unit->find("IOSchedulingClass=idle\n"), std::string::npos);

  // A line break would end ExecStart and turn the rest into a directive of its own, so no unit is
  // made.
  a.programArguments = {"/tmp/bad\nExecStartPost=/bin/evil", "--autoclean"};
  EXPECT_EQ(launchctl::serviceUnit(a), std::nullopt);
  // The program needs an absolute path; a relative one, or an empty argument list, also gives no
  // unit.
  a.programArguments = {"relative/path", "--autoclean"};
  EXPECT_EQ(launchctl::serviceUnit(a), std::nullopt);
  a.programArguments = {};
  EXPECT_EQ(launchctl::serviceUnit(a), std::nullopt);
}

TEST(Launchctl, OwnAgentGetsASystemdTimerThatFollowsTheState) {
  testsupport::TestEnv env;
  // The unit files go below XDG_CONFIG_HOME, so it has to point into the test home before the
  // first command runs.
  ConfigHome config(env.inHome("config"));
  FakeSystemctl systemctl(true);
  const std::string dom = launchctl::guiDomain();
  // Just this label gets a systemd timer. The space in the path also checks the quoting of the
  // written unit.
  launchctl::Agent own = agent(std::string(launchctl::kOwnAgentLabel), "/opt/Zelvan Clean.app/Contents/MacOS/ZelvanClean");
  own.programArguments[1] = "--autoclean";
  own.startCalendarInterval = launchctl::CalendarInterval{0, 11, std::nullopt, 0, std::nullopt};
  own.serviceDescription = "Zelvan Clean : nettoyage hebdomadaire";
  const std::string path = writeAgentFile(env, own);

  EXPECT_EQ(launchctl::systemdUserDir(), env.inHome("config/systemd/user"));
  const std::string service = env.inHome("config/systemd/user/com.tovarek.zelvanclean.autoclean.service");
  const std::string timer = env.inHome("config/systemd/user/com.tovarek.zelvanclean.autoclean.timer");

  ASSERT_EQ(launchctl::run({"bootstrap", dom, path}).status, 0);
  EXPECT_EQ(state()["domains"][dom]["services"][own.label]["program"],
            json({"/opt/Zelvan Clean.app/Contents/MacOS/ZelvanClean", "--autoclean"}));
  // Compared as a whole: process type and low-priority input/output are not set on this agent, so
  // no line for them may appear.
  EXPECT_EQ(fixtures::readFile(service),
            "[Unit]\nDescription=Zelvan Clean : nettoyage hebdomadaire\n\n[Service]\nType=oneshot\n"
            "ExecStart=\"/opt/Zelvan Clean.app/Contents/MacOS/ZelvanClean\" \"--autoclean\"\n");
  EXPECT_EQ(fixtures::readFile(timer),
            "[Unit]\nDescription=Zelvan Clean : nettoyage hebdomadaire\n\n[Timer]\nOnCalendar=Sun *-*-* 11:00:00\n"
            "Persistent=true\n\n[Install]\nWantedBy=timers.target\n");
  using Calls = std::vector<std::vector<std::string>>;
  // The reload comes first because systemd has to read the new files before it can enable the
  // timer. The timer is enabled, not the service, which the timer starts.
  EXPECT_EQ(systemctl.changes(),
            (Calls{{"daemon-reload"}, {"enable", "--now", "com.tovarek.zelvanclean.autoclean.timer"}}));

  // Cleared so that the next comparison sees the calls of bootout alone.
  systemctl.calls.clear();
  EXPECT_EQ(launchctl::run({"bootout", dom + "/" + own.label}).status, 0);
  EXPECT_FALSE(exists(service));
  EXPECT_FALSE(exists(timer));
  // The reverse order of loading: the timer is stopped and disabled, then a reload lets systemd
  // forget the removed units.
  EXPECT_EQ(systemctl.changes(),
            (Calls{{"disable", "--now", "com.tovarek.zelvanclean.autoclean.timer"}, {"daemon-reload"}}));

  // Off twice: launchd's answer, nothing left to remove.
  systemctl.calls.clear();
  EXPECT_EQ(launchctl::run({"bootout", dom + "/" + own.label}).status, 3);
  // The disable is still sent, in case a timer is left over, but with no file removed there is no
  // reload.
  EXPECT_EQ(systemctl.changes(), (Calls{{"disable", "--now", "com.tovarek.zelvanclean.autoclean.timer"}}));
}

// Both units describe the job by its service description when it fits on
// one unit line as it is, else by the label; every calendar timer catches up
// a time missed while the machine was off.
TEST(Launchctl, UnitsDescribeTheJobAndTimersCatchUpMissedTimes) {
  struct Case {
    const char* what;
    std::string description;
    launchctl::CalendarInterval when;
    std::string shown;  // the Description= of both units
  };
  using CI = launchctl::CalendarInterval;
  const std::string label = "com.example.job";
  // In the last three cases the text would change the unit: a line break adds a directive, a
  // percent sign starts a specifier, and a backslash at the end joins the next line. The label
  // replaces the whole description; nothing is escaped or cut.
  const std::vector<Case> cases = {
      {"no description: the label", "", CI{0, 11, std::nullopt, 0, std::nullopt}, label},
      {"a French description", "Zelvan Clean : nettoyage hebdomadaire", CI{0, 11, std::nullopt, 0, std::nullopt},
       "Zelvan Clean : nettoyage hebdomadaire"},
      {"accents and quotes stay", "Tâche « mensuelle »", CI{0, 0, 1, std::nullopt, std::nullopt},
       "Tâche « mensuelle »"},
      {"a second line: the label", "Nettoyage\nExecStartPost=/bin/false", CI{}, label},
      {"a specifier sign: the label", "Nettoyage à 100%", CI{}, label},
      {"a backslash: the label", "Nettoyage\\", CI{}, label},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    launchctl::Agent a = agent(label);
    a.serviceDescription = c.description;
    a.startCalendarInterval = c.when;
    const auto service = launchctl::serviceUnit(a);
    const auto timer = launchctl::timerUnit(a);
    ASSERT_TRUE(service.has_value());
    ASSERT_TRUE(timer.has_value());
    // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of
    // the service depends on the program and is checked elsewhere.
    EXPECT_EQ(service->rfind("[Unit]\nDescription=" + c.shown + "\n\n[Service]\n", 0), 0u) << *service;
    // The interval of each case is in range, so onCalendar has a value to dereference here.
    EXPECT_EQ(*timer, "[Unit]\nDescription=" + c.shown + "\n\n[Timer]\nOnCalendar=" +
                          *launchctl::onCalendar(c.when) + "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
  }
}

// systemd itself reads the units written for the weekly job (a program with
// a space in its path, a description with a colon) without a complaint.
TEST(Launchctl, SystemdAcceptsTheWrittenUnits) {
  std::string analyze;
  for (const char* exe : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"}) {
    // The first path that can be executed wins; the second is tried when none was found before it.
    if (analyze.empty() && ::access(exe, X_OK) == 0) analyze = exe;
  }
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed: systemd cannot check the units here";
  testsupport::TestEnv env;
  ConfigHome config(env.inHome("config"));
  FakeSystemctl systemctl(true);
  const std::string program = env.inHome("Zelvan Clean.app/Contents/MacOS/ZelvanClean");
  // The verification also looks at the program that ExecStart names, so a real executable must
  // stand at that path.
  fixtures::writeFile(program, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  launchctl::Agent own = agent(std::string(launchctl::kOwnAgentLabel), program);
  own.programArguments[1] = "--autoclean";
  own.startCalendarInterval = launchctl::CalendarInterval{0, 11, std::nullopt, 0, std::nullopt};
  own.processType = "Background";
  own.lowPriorityIO = true;
  own.serviceDescription = "Zelvan Clean : nettoyage hebdomadaire";
  // The fake answers the systemctl calls, so the units are written to disk but no running manager
  // loads them.
  ASSERT_EQ(launchctl::run({"bootstrap", launchctl::guiDomain(), writeAgentFile(env, own)}).status, 0);
  const std::string service = launchctl::serviceUnitPath(own.label);
  const std::string timer = launchctl::timerUnitPath(own.label);
  ASSERT_TRUE(exists(service));
  ASSERT_TRUE(exists(timer));

  // A user manager of its own for the check: the runtime folder in the
  // throw-away folder, the home and configuration already there.
  const std::string runtime = env.base() + "/runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  // The current environment already carries the XDG_CONFIG_HOME set above; the runtime folder is
  // the one variable added, in a copy passed to the child process.
  const auto environment = platform::withVariable(platform::currentEnvironment(), "XDG_RUNTIME_DIR", runtime);
  const platform::ProcessResult r =
      platform::runProcess(analyze, {"--user", "verify", service, timer}, environment, std::chrono::seconds(60));
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.succeeded()) << r.output;
  // Warnings (an unknown key, a bad value) leave the status at 0.
  EXPECT_EQ(r.output.find(own.label), std::string::npos) << r.output;
  // A message may name the folder instead of the label, so the output must contain neither.
  EXPECT_EQ(r.output.find(launchctl::systemdUserDir()), std::string::npos) << r.output;
}

TEST(Launchctl, NoUserManagerMeansNoUnitFilesAndNoFailure) {
  testsupport::TestEnv env;
  ConfigHome config(env.inHome("config"));
  // The probe fails, so the command has to succeed on the state file alone.
  FakeSystemctl systemctl(false);
  launchctl::Agent own = agent(std::string(launchctl::kOwnAgentLabel));
  own.startCalendarInterval = launchctl::CalendarInterval{0, 11, std::nullopt, 0, std::nullopt};
  const std::string path = writeAgentFile(env, own);
  EXPECT_EQ(launchctl::run({"bootstrap", launchctl::guiDomain(), path}).status, 0);
  // Not even the folder may be created when no manager is there to read it.
  EXPECT_FALSE(exists(env.inHome("config/systemd")));
  EXPECT_TRUE(systemctl.changes().empty());
  // Status 0 shows that the service had been recorded as loaded, although no timer exists for it.
  EXPECT_EQ(launchctl::run({"bootout", launchctl::guiDomain() + "/" + own.label}).status, 0);
  EXPECT_TRUE(systemctl.changes().empty());
}

}  // namespace
