// Stopping reaches only children this test starts itself.
#include "monitor/ProcessMonitor.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/ProcFs.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using fixtures::FakeProcess;

// Reads /proc by its explicit path, as the children are real processes. A failed read marks the
// test as failed but returns 0, so the caller goes on without touching an empty result.
std::uint64_t realStartTime(pid_t pid) {
  auto stat = platform::procfs::taskStat(pid, "/proc");
  EXPECT_TRUE(stat);
  return stat ? stat->startTime : 0;
}

// The two ownership flags are set as opposites, and p.app stays empty: a case about an application
// has to fill it in after this call.
monitor::ProcInfo record(pid_t pid, std::uint64_t startTime, bool mine) {
  monitor::ProcInfo p;
  p.id = pid;
  p.name = "sleeper";
  p.cpu = 12.5;
  p.memory = 4096;
  p.mine = mine;
  p.system = !mine;
  p.startTime = startTime;
  return p;
}

// The fallbacks for name, cpu and memory differ from what record() sets, so an absent key fails
// the comparison instead of passing by chance.
void expectStopLine(const nlohmann::json& line, const monitor::ProcInfo& p) {
  EXPECT_EQ(line.value("name", ""), p.name);
  EXPECT_EQ(line.value("pid", 0), p.id);
  EXPECT_DOUBLE_EQ(line.value("cpu", -1.0), p.cpu);
  EXPECT_EQ(line.value("memory", 0ull), p.memory);
}

TEST(StopProcess, OnlyTheVeryProcessOfTheRecordIsSignalled) {
  testsupport::TestEnv env;
  struct Case {
    const char* what;
    bool mine;
    bool asApp;
    std::int64_t startShift;  // added to the real start time
    bool ends;
  };
  const Case cases[] = {
      {"mine: ended by SIGTERM", true, false, 0, true},
      {"mine, but another start time: nothing sent", true, false, 1, false},
      {"neither mine nor an application: nothing sent", false, false, 0, false},
      {"an application: asked to quit", false, true, 0, true},
      {"an application of another start time: nothing sent", false, true, -1, false},
  };
  std::vector<monitor::ProcInfo> asked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProcess child(env.inHome("bin/sleeper"));
    ASSERT_TRUE(child.started());
    // The shift is signed and the start time is not, but unsigned wrap-around still gives the
    // right sum: 5000 with a shift of -1 becomes 4999.
    monitor::ProcInfo p = record(child.pid(), realStartTime(child.pid()) + c.startShift, c.mine);
    if (c.asApp) {
      platform::RunningApp app;
      app.pid = child.pid();
      // Copied from the shifted record, so in the last case the application's start time is wrong
      // too.
      app.startTime = p.startTime;
      p.app = app;
    }
    monitor::ProcessMonitor::stop(p);
    // Records for which nothing is sent are kept as well, because a journal line is expected for
    // each call, in call order.
    asked.push_back(p);
    if (c.ends) {
      EXPECT_EQ(child.waitForEnd(), SIGTERM);
    } else {
      EXPECT_TRUE(child.runsWithoutPendingTerm());
    }
  }
  const auto lines = testsupport::journalEvents("stop_process");
  // Must be an ASSERT: the loop below uses one index for both lists. Five cases give five lines.
  ASSERT_EQ(lines.size(), asked.size());
  for (size_t i = 0; i < lines.size(); ++i) expectStopLine(lines[i], asked[i]);
}

TEST(StopProcess, PidsOfOneOrLessAreNeverSignalled) {
  testsupport::TestEnv env;
  // Kept in this test's process group, so a signal to pid 0 or -1 would reach it.
  FakeProcess child(env.inHome("bin/bystander"));
  ASSERT_TRUE(child.started());
  // pid 1's own start time, so that only the pid rule can hold the signal back.
  auto init = platform::procfs::taskStat(1, "/proc");
  const std::uint64_t initStart = init ? init->startTime : 0;
  std::vector<monitor::ProcInfo> asked;
  for (pid_t pid : {0, -1, 1}) {
    for (bool asApp : {false, true}) {
      // Marked as mine, so that ownership is not what holds the signal back.
      monitor::ProcInfo p = record(pid, initStart, true);
      if (asApp) {
        platform::RunningApp app;
        app.pid = pid;
        app.startTime = p.startTime;
        p.app = app;
      }
      monitor::ProcessMonitor::stop(p);
      asked.push_back(p);
    }
  }
  EXPECT_TRUE(child.runsWithoutPendingTerm());
  const auto lines = testsupport::journalEvents("stop_process");
  // Three pids, each without and with an application, make six lines.
  ASSERT_EQ(lines.size(), asked.size());
  for (size_t i = 0; i < lines.size(); ++i) expectStopLine(lines[i], asked[i]);
}

}  // namespace
