#pragma once
// Builders shared by the advisor's tests: fixture applications with a set
// last use, launch agents, autostart entries and synthetic processes.
#include "assistant/Advisor.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

namespace advisortest {

using Clock = std::chrono::system_clock;
inline constexpr std::int64_t kDay = 86'400;

// Sets the access time of `file` to `secondsAgo` before now.
inline void setUsed(const std::string& file, std::int64_t secondsAgo) {
  const auto when = Clock::now() - std::chrono::seconds(secondsAgo);
  const auto secs = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  struct timespec times[2] = {{static_cast<time_t>(secs), 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A bundle at the real path `bundle` whose executable was last read
// `daysAgo` days (and an hour) ago; no executable when `daysAgo` is absent.
inline void makeApp(const std::string& bundle, const std::string& name, std::optional<std::int64_t> daysAgo,
                    bool menuBar = false) {
  fixtures::makeBundle(bundle, {{"CFBundleName", name}, {"CFBundleExecutable", "Main"}},
                       {{"LSUIElement", menuBar}});
  if (!daysAgo) return;
  fixtures::writeFile(bundle + "/Contents/MacOS/Main", "#!/bin/sh\n");
  ::chmod((bundle + "/Contents/MacOS/Main").c_str(), 0755);
  setUsed(bundle + "/Contents/MacOS/Main", *daysAgo * kDay + 3600);
}

// A user launch agent.
inline void makeAgent(const testsupport::TestEnv& env, const std::string& label, const std::string& program,
                      bool disabled = false) {
  fixtures::writeFile(env.inHome("Library/LaunchAgents/" + label + ".plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>Label</key><string>" + label + "</string>"
                      "<key>Program</key><string>" + program + "</string>" +
                          (disabled ? "<key>Disabled</key><true/>" : "") + "</dict></plist>\n");
}

// A user autostart entry.
inline void makeLoginItem(const testsupport::TestEnv& env, const std::string& file, const std::string& name,
                          const std::string& exec) {
  fixtures::writeFile(env.inHome(".config/autostart/" + file),
                      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
}

inline monitor::ProcInfo process(std::int32_t id, const std::string& name, double cpu, std::uint64_t memory,
                                 bool mine = true, bool system = false, std::optional<std::string> bundle = {}) {
  monitor::ProcInfo p;
  p.id = id;
  p.name = name;
  p.cpu = cpu;
  p.memory = memory;
  p.mine = mine;
  p.system = system;
  if (bundle) {
    platform::RunningApp app;
    app.pid = id;
    app.bundlePath = *bundle;
    app.localizedName = name;
    p.app = app;
  }
  return p;
}

// "[label] title — reason", as the terminal report prints it.
inline std::string line(const Advice& a) {
  return "[" + std::string(Advice::label(a.impact)) + "] " + a.title + " — " + a.reason;
}

}  // namespace advisortest
