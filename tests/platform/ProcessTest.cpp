#include "platform/Process.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ProcessResult;
using platform::runProcess;
using namespace std::chrono_literals;

const std::vector<std::string> kEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

// A generous bound so that a broken runner fails the test instead of hanging
// it; never reached when the runner works.
constexpr auto kSafety = std::chrono::milliseconds(60000);

ProcessResult sh(const std::string& script, std::optional<std::chrono::milliseconds> timeout = kSafety) {
  return runProcess("/bin/sh", {"-c", script}, kEnv, timeout);
}

bool reaped(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

TEST(Process, ChildSeesExactlyTheGivenEnvironment) {
  testsupport::TestEnv env;
  setenv("ZELVAN_PROCESS_PARENT_ONLY", "x", 1);
  ProcessResult r = runProcess("/usr/bin/env", {}, {"A=1", "B=two words", "EMPTY="}, kSafety);
  unsetenv("ZELVAN_PROCESS_PARENT_ONLY");
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "A=1\nB=two words\nEMPTY=\n");
}

TEST(Process, ArgumentsArePassedVerbatimWithoutAShell) {
  testsupport::TestEnv env;
  ProcessResult r = runProcess("/usr/bin/printf", {"[%s]", "a b", "$HOME", "*", "'q'", ""}, kEnv, kSafety);
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "[a b][$HOME][*]['q'][]");
}

TEST(Process, StandardOutputAndErrorArriveInOneStreamInOrder) {
  testsupport::TestEnv env;
  ProcessResult r = sh("echo out1; echo err1 >&2; echo out2; echo err2 >&2");
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "out1\nerr1\nout2\nerr2\n");
}

TEST(Process, ExitStatusAndSignalAreReported) {
  testsupport::TestEnv env;
  struct Case {
    std::string script;
    bool exited;
    int status;
    int signal;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"echo fine", true, 0, 0, "fine\n"},
      {"echo bad; exit 1", true, 1, 0, "bad\n"},
      {"printf partial; exit 77", true, 77, 0, "partial"},
      {"echo gone; kill -9 $$", false, -1, SIGKILL, "gone\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessResult r = sh(c.script);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exited, c.exited);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.termSignal, c.signal);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.succeeded(), c.exited && c.status == 0);
    EXPECT_TRUE(reaped(r.pid));
  }
}

TEST(Process, ProgramsThatCannotStartAreReportedNotRun) {
  testsupport::TestEnv env;
  fixtures::writeFile(env.base() + "/plain.txt", "#!/bin/sh\necho ran\n");
  chmod((env.base() + "/plain.txt").c_str(), 0644);
  struct Case {
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {env.base() + "/missing/program", ENOENT},
      {env.base() + "/plain.txt", EACCES},  // not executable
      {env.base(), EACCES},                 // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ProcessResult r = runProcess(c.path, {}, kEnv, kSafety);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.launchError, c.error);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.output, "");
  }
  // A bare name is never looked up in PATH.
  ProcessResult bare = runProcess("sh", {"-c", "echo ran"}, kEnv, kSafety);
  EXPECT_FALSE(bare.started);
}

TEST(Process, OutputIsKeptAsRawBytes) {
  testsupport::TestEnv env;
  ProcessResult r = sh("printf 'a\\377\\376b\\000c'");
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, std::string("a\xff\xfe" "b\0c", 6));
}

TEST(Process, OutputLargerThanThePipeBufferDoesNotStall) {
  testsupport::TestEnv env;
  ProcessResult r = sh("head -c 3000000 /dev/zero; echo; echo tail >&2");
  ASSERT_TRUE(r.succeeded());
  ASSERT_EQ(r.output.size(), 3000000u + 6u);
  EXPECT_EQ(r.output.substr(r.output.size() - 6), "\ntail\n");
}

TEST(Process, StandardInputIsDevNull) {
  testsupport::TestEnv env;
  // Our own standard input becomes a pipe that never ends, so a child that
  // inherited it would block in `cat` (until the safety bound).
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  dup2(feed[0], 0);
  ProcessResult r = sh("readlink /proc/self/fd/0; cat; echo end", std::chrono::milliseconds(20000));
  dup2(savedStdin, 0);
  close(savedStdin);
  close(feed[0]);
  close(feed[1]);
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "/dev/null\nend\n");
}

TEST(Process, TimeOutKillsAndReapsTheChild) {
  testsupport::TestEnv env;
  ProcessResult r = runProcess("/bin/sleep", {"100"}, kEnv, 200ms);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.termSignal, SIGKILL);
  EXPECT_FALSE(r.succeeded());
  EXPECT_TRUE(reaped(r.pid));
}

TEST(Process, TimeOutKeepsTheOutputWrittenBeforeIt) {
  testsupport::TestEnv env;
  // Room enough for a busy machine to start the shell and run its echo.
  ProcessResult r = sh("echo before; exec sleep 100", 3000ms);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.output, "before\n");
}

TEST(Process, TimeOutAlsoKillsWhatTheChildStarted) {
  testsupport::TestEnv env;
  // The second script ends at once but leaves a program holding the output.
  for (const char* script : {"sleep 100000 & sleep 100000; wait", "sleep 100000 &"}) {
    SCOPED_TRACE(script);
    // Each process of the tree inherits the write end of this pipe; it reads
    // end of file only once all of them are gone.
    int watch[2];
    ASSERT_EQ(pipe(watch), 0);
    ProcessResult r = sh(script, 200ms);
    close(watch[1]);
    EXPECT_TRUE(r.timedOut);
    EXPECT_TRUE(reaped(r.pid));
    pollfd p{watch[0], POLLIN, 0};
    int ready = poll(&p, 1, 60000);
    char c;
    EXPECT_EQ(ready, 1) << "a process of the tree survived the time-out";
    if (ready == 1) {
      EXPECT_EQ(read(watch[0], &c, 1), 0);
    }
    close(watch[0]);
  }
}

TEST(Process, AChildFinishingBeforeItsTimeOutIsNotKilled) {
  testsupport::TestEnv env;
  ProcessResult r = sh("echo quick", kSafety);
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "quick\n");
}

TEST(Process, WithVariableReplacesOrAppends) {
  testsupport::TestEnv env;
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::withVariable({}, "PATH", "/x"), (V{"PATH=/x"}));
  EXPECT_EQ(platform::withVariable({"A=1", "PATH=/old", "B=2"}, "PATH", "/x"), (V{"A=1", "PATH=/x", "B=2"}));
  EXPECT_EQ(platform::withVariable({"PATH=/a", "PATHX=1", "PATH=/b"}, "PATH", "/x"), (V{"PATH=/x", "PATHX=1"}));
  EXPECT_EQ(platform::withVariable({"A=1"}, "B", ""), (V{"A=1", "B="}));
}

TEST(Process, CurrentEnvironmentListsTheProcessVariables) {
  testsupport::TestEnv env;
  setenv("ZELVAN_PROCESS_PROBE", "v=1", 1);
  auto all = platform::currentEnvironment();
  unsetenv("ZELVAN_PROCESS_PROBE");
  EXPECT_NE(std::find(all.begin(), all.end(), "ZELVAN_PROCESS_PROBE=v=1"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "HOME=" + env.home()), all.end());
}

}  // namespace

// No program is waited for on the interface thread: with the refusal on (as
// in the interface tests), runProcess there aborts naming the program; on any
// other thread, or with the refusal off, it runs.
TEST(ProcessDeathTest, TheInterfaceThreadRefusesToWaitOnAProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setenv("ZELVAN_REFUSE_INTERFACE_WAITS", "1", 1);
        platform::markInterfaceThread();
        (void)runProcess("/bin/true", {}, kEnv, kSafety);
      },
      "runProcess on the interface thread: /bin/true");

  setenv("ZELVAN_REFUSE_INTERFACE_WAITS", "1", 1);
  platform::markInterfaceThread();
  bool elsewhere = false;
  std::thread([&] { elsewhere = runProcess("/bin/true", {}, kEnv, kSafety).succeeded(); }).join();
  EXPECT_TRUE(elsewhere);
  unsetenv("ZELVAN_REFUSE_INTERFACE_WAITS");
  EXPECT_TRUE(runProcess("/bin/true", {}, kEnv, kSafety).succeeded());
  // Later tests run on this thread as on any worker's.
  std::thread([] { platform::markInterfaceThread(); }).join();
}
