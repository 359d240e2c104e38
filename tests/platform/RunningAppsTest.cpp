/*
 * Runs real child processes from throwaway bundle folders and checks how they are listed,
 * classified and signalled. Most tests follow one path: build bundles under a TestEnv, start
 * processes inside them, take a listing, then look each process up by pid and compare its record.
 * Two helpers read the kernel's own clock and stat data, so start times can be bounded without
 * trusting the code under test. Order matters throughout: bundles exist before their processes
 * start, and the listing is taken while those processes are still alive. The last test replaces
 * the real processes with one described by a FakeSystem.
 */
#include "platform/RunningApps.hpp"

#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using fixtures::FakeProcess;

// Returns a copy, not a pointer into the list, because several callers pass the temporary returned
// by runningApplications(), which is gone once the statement ends. A pid that is not listed gives
// nullopt, which the tests use as a result in its own right.
std::optional<platform::RunningApp> find(const std::vector<platform::RunningApp>& apps, pid_t pid) {
  for (const auto& app : apps) {
    if (app.pid == pid) return app;
  }
  return std::nullopt;
}

// Clock ticks since boot, from /proc/uptime (rounded up).
unsigned long long uptimeTicks() {
  std::ifstream in("/proc/uptime");
  double seconds = 0;
  in >> seconds;
  // With 100 ticks per second, an uptime of 12.34 s gives 1234. Rounding up keeps a product that
  // lands just under a whole tick from yielding an upper bound one tick too low.
  return static_cast<unsigned long long>(std::ceil(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))));
}

// This process's own start time, field 22 of /proc/self/stat.
unsigned long long ownStartTicks() {
  std::ifstream in("/proc/self/stat");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string stat = ss.str();
  // The command name stands in parentheses and may itself hold blanks and ")", so the cut is made
  // after the last ")". What follows is plain blank-separated fields.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  // The pid and the name were cut off, so the first read yields field 3. Twenty reads later, the
  // string holds field 22.
  for (int k = 3; k <= 22; ++k) fields >> field;
  return std::stoull(field);
}

}  // namespace

// Covers four sources of bundle data: an XML property list, a binary one, none at all, and a
// bundle nested in another. The expected names show the order of preference: display name, then
// bundle name, then the folder name without ".app".
TEST(RunningApps, ListsProcessesOfBundlesWithTheirBundleData) {
  testsupport::TestEnv env;
  const std::string alpha = env.inRoot("/Applications/Alpha.app");
  fixtures::makeBundle(alpha, {{"CFBundleIdentifier", "com.example.Alpha"}, {"CFBundleName", "Alpha Tool"}});
  const std::string beta = env.inRoot("/opt/Beta.app");
  fixtures::makeBundle(beta,
                       {{"CFBundleIdentifier", "org.example.beta"},
                        {"CFBundleName", "Beta"},
                        {"CFBundleDisplayName", "Bêta affichée"}},
                       /*binary=*/true);
  const std::string gamma = env.inRoot("/opt/Gamma.app");  // no Info.plist at all
  // The executable lies below two ".app" folders. The innermost one must win, so the outer bundle
  // gets an identifier of its own that would show up if the wrong folder were picked.
  const std::string inner = env.inRoot("/opt/Outer.app/Contents/Helpers/Inner.app");
  fixtures::makeBundle(env.inRoot("/opt/Outer.app"), {{"CFBundleIdentifier", "com.example.outer"}});
  fixtures::makeBundle(inner, {{"CFBundleIdentifier", "com.example.inner"}});

  // Lower bound for the first child: it cannot have started before the process that spawns it.
  const unsigned long long before = ownStartTicks();
  FakeProcess a(alpha + "/Contents/MacOS/alpha");
  // A command name with blanks and ")" must not shift the fields of its stat line.
  FakeProcess b(beta + "/Contents/MacOS/b) 1 2 ) x");
  FakeProcess c(gamma + "/Contents/MacOS/gamma");
  FakeProcess d(inner + "/Contents/MacOS/inner");
  // Stops the test if a child did not start, since the lookups below would then search for a pid
  // that means nothing.
  for (const FakeProcess* s : {&a, &b, &c, &d}) ASSERT_GT(s->pid(), 0);

  const auto apps = platform::runningApplications();
  // Read after the listing, so that every listed child had already started by this tick.
  const unsigned long long after = uptimeTicks();

  struct Expected {
    const FakeProcess* process;
    std::string bundle, identifier, name, exe;
  };
  const Expected table[] = {
      {&a, alpha, "com.example.Alpha", "Alpha Tool", alpha + "/Contents/MacOS/alpha"},
      {&b, beta, "org.example.beta", "Bêta affichée", beta + "/Contents/MacOS/b) 1 2 ) x"},
      {&c, gamma, "", "Gamma", gamma + "/Contents/MacOS/gamma"},
      {&d, inner, "com.example.inner", "Inner", inner + "/Contents/MacOS/inner"},
  };
  // Each row's start time becomes the lower bound of the next one, so the rows must stay in the
  // order in which the processes were spawned. Equal values pass, because two starts can fall
  // within one tick.
  unsigned long long previous = before;
  for (const auto& row : table) {
    SCOPED_TRACE(row.exe);
    auto app = find(apps, row.process->pid());
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->bundlePath, row.bundle);
    EXPECT_EQ(app->bundleID, row.identifier);
    EXPECT_EQ(app->localizedName, row.name);
    EXPECT_EQ(app->executablePath, row.exe);
    // Started in spawn order, after this test process and before the listing.
    EXPECT_GE(app->startTime, previous);
    // One tick of slack, as the uptime and the recorded start time come from separate kernel
    // readings.
    EXPECT_LE(app->startTime, after + 1);
    previous = app->startTime;
  }
}

// Each rejected path breaks a single rule: no bundle at all, a bundle folder without the ".app"
// suffix, a ".app" folder with nothing before the dot, and a program in Contents/Resources instead
// of Contents/MacOS. The first bundle has a valid property list, so only its suffix can exclude
// it.
TEST(RunningApps, ProcessesOutsideBundlesAreNotListed) {
  testsupport::TestEnv env;
  fixtures::makeBundle(env.inRoot("/opt/Tool.bundle"), {{"CFBundleIdentifier", "com.example.notapp"}});
  fixtures::makeBundle(env.inRoot("/opt/Real.app"), {{"CFBundleIdentifier", "com.example.real"}});
  FakeProcess plain(env.inRoot("/bin/plain"));
  FakeProcess notApp(env.inRoot("/opt/Tool.bundle/Contents/MacOS/tool"));
  FakeProcess unnamed(env.inRoot("/opt/.app/Contents/MacOS/x"));
  FakeProcess resources(env.inRoot("/opt/Real.app/Contents/Resources/tool"));
  FakeProcess inApp(env.inRoot("/opt/Real.app/Contents/MacOS/real"));
  for (const FakeProcess* s : {&plain, &notApp, &unnamed, &resources, &inApp}) ASSERT_GT(s->pid(), 0);

  const auto apps = platform::runningApplications();
  EXPECT_FALSE(find(apps, plain.pid()).has_value());
  EXPECT_FALSE(find(apps, notApp.pid()).has_value());
  EXPECT_FALSE(find(apps, unnamed.pid()).has_value());
  EXPECT_FALSE(find(apps, resources.pid()).has_value());
  ASSERT_TRUE(find(apps, inApp.pid()).has_value());  // the control: the same machinery sees a real bundle
  // The test program itself does not run from a bundle either.
  EXPECT_FALSE(find(apps, ::getpid()).has_value());
}

TEST(RunningApps, ExitedAndUnreadableProcessesAreSkipped) {
  testsupport::TestEnv env;
  const std::string bundle = env.inRoot("/Applications/Gone.app");
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.example.gone"}});
  FakeProcess gone(bundle + "/Contents/MacOS/gone");
  FakeProcess alive(bundle + "/Contents/MacOS/alive");
  ASSERT_GT(gone.pid(), 0);
  ASSERT_GT(alive.pid(), 0);

  // A process that has exited but is not yet reaped (a zombie) has no
  // executable any more.
  ::kill(gone.pid(), SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the exit but leaves the zombie in place. A plain wait would reap it, and its
  // pid would vanish from /proc before the listing could meet it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(gone.pid()), &info, WEXITED | WNOWAIT), 0);
  auto apps = platform::runningApplications();
  EXPECT_FALSE(find(apps, gone.pid()).has_value());
  EXPECT_TRUE(find(apps, alive.pid()).has_value());

  // Seen by an unprivileged user, the processes of root cannot be read: they
  // are skipped and the listing still answers.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges in a child";
  // Reached only as root. The privileges are dropped in a child because the change cannot be
  // undone, and the parent still needs them for the rest of the run.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is no longer root, setgid would be refused. The child
    // reports by exit status: 0 when the process was not listed, 1 when it was, 2 when the
    // privileges could not be dropped. It leaves through _exit, so the destructors of the
    // inherited FakeProcess objects do not run a second time.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto seen = platform::runningApplications();
    ::_exit(find(seen, alive.pid()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so a crash inside the listing fails here
  // instead of being read as a result.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process is regular when it runs its bundle's main executable, the bundle is not marked as
// agent or background-only, and no earlier process of the same program is running. The bundles and
// processes below vary one of these conditions at a time.
TEST(RunningApps, OnlyTheEarliestMainExecutableOfAForegroundBundleIsRegular) {
  testsupport::TestEnv env;
  const std::string editor = env.inRoot("/Applications/Editor.app");
  fixtures::makeBundle(editor, {{"CFBundleExecutable", "editor"}});
  const std::string plain = env.inRoot("/Applications/Plain.app");  // no CFBundleExecutable: its name
  fixtures::makeBundle(plain, {});
  // LSUIElement as a Boolean, LSBackgroundOnly as an integer.
  const std::string tray = env.inRoot("/Applications/Tray.app");
  // Written as raw XML so that the values have real property list types, a Boolean here and an
  // integer in the next bundle. Both forms must be understood.
  fixtures::writeFile(tray + "/Contents/Info.plist",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                      "<string>tray</string><key>LSUIElement</key><true/></dict></plist>");
  const std::string daemon = env.inRoot("/Applications/Daemon.app");
  fixtures::writeFile(daemon + "/Contents/Info.plist",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                      "<string>daemon</string><key>LSBackgroundOnly</key><integer>1</integer></dict></plist>");
  const std::string visible = env.inRoot("/Applications/Visible.app");
  // The key is present but false, so testing only for its presence would wrongly hide this
  // application.
  fixtures::writeFile(visible + "/Contents/Info.plist",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                      "<string>visible</string><key>LSUIElement</key><false/></dict></plist>");

  FakeProcess first(editor + "/Contents/MacOS/editor");
  // A second copy of the same running program, started by hand: its file
  // cannot be copied again while it runs.
  struct Spawned {
    // Zero until the spawn succeeds. The destructor checks this, because kill with pid 0 would
    // signal the test's whole process group. Cleaning up in a destructor also covers an assertion
    // that leaves the test early.
    pid_t pid = 0;
    ~Spawned() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } second;
  {
    // Start times are whole ticks, so two copies started within one tick would tie and neither
    // would be the earlier. If the first started at tick 1000, the loop below ends when the uptime
    // reads 1003; even with the rounding up, tick 1000 has then passed.
    auto started = find(platform::runningApplications(), first.pid());
    ASSERT_TRUE(started);
    // Let the clock pass the first copy's start time, so the order is certain.
    while (uptimeTicks() <= started->startTime + 2) ::usleep(2000);
    // The strings are named variables because argv needs writable characters that stay valid
    // during the spawn call.
    std::string exe = editor + "/Contents/MacOS/editor", arg = "30";
    char* argv[] = {exe.data(), arg.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&second.pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // Lives beside the main executable but has another name, so it is listed without being regular.
  FakeProcess helper(editor + "/Contents/MacOS/editor-helper");
  FakeProcess p(plain + "/Contents/MacOS/Plain");
  FakeProcess t(tray + "/Contents/MacOS/tray");
  FakeProcess d(daemon + "/Contents/MacOS/daemon");
  FakeProcess v(visible + "/Contents/MacOS/visible");
  const auto apps = platform::runningApplications();
  struct Row {
    const FakeProcess* process;
    bool regular;
  };
  const Row rows[] = {{&first, true}, {&helper, false}, {&p, true}, {&t, false}, {&d, false}, {&v, true}};
  for (const Row& r : rows) {
    auto app = find(apps, r.process->pid());
    ASSERT_TRUE(app) << r.process->pid();
    EXPECT_EQ(app->regular, r.regular) << app->executablePath;
  }
  auto copy = find(apps, second.pid);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->regular) << "a later copy of a regular application";
}

// A record names a process by pid and start time together. Signals are sent only while both still
// match, so a pid taken over by a newer process is left alone.
TEST(RunningApps, QuittingGoesOnlyToTheProcessOfTheRecord) {
  testsupport::TestEnv env;
  const std::string bundle = env.inRoot("/Applications/Quit.app");
  fixtures::makeBundle(bundle, {{"CFBundleExecutable", "quit"}});
  struct Case {
    const char* what;
    bool force;
    // Stands in for a reused pid: if the child really started at tick 5000, a shift of 1 makes the
    // record say 5001, and the live process no longer matches it.
    long long shift;  // added to the recorded start time
    int signal;       // 0: nothing sent
  };
  const Case cases[] = {
      {"terminate", false, 0, SIGTERM},
      {"force", true, 0, SIGKILL},
      {"terminate, pid reused", false, 1, 0},
      {"force, pid reused", true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProcess child(bundle + "/Contents/MacOS/quit");
    auto app = find(platform::runningApplications(), child.pid());
    ASSERT_TRUE(app);
    EXPECT_FALSE(platform::isTerminated(*app));
    // The sum is done in signed arithmetic because the shift can be -1.
    app->startTime = static_cast<unsigned long long>(static_cast<long long>(app->startTime) + c.shift);
    const bool sent = c.force ? platform::forceTerminate(*app) : platform::terminate(*app);
    EXPECT_EQ(sent, c.signal != 0);
    if (c.signal != 0) {
      // The signal that ended the child tells a polite request from a forced one; the return value
      // alone would be the same for both.
      EXPECT_EQ(child.waitForEnd(), c.signal);
    } else {
      EXPECT_TRUE(child.runsWithoutPendingTerm());
      EXPECT_TRUE(platform::isTerminated(*app)) << "another start time is another process";
    }
  }
  // Declared outside the block so that the record outlives its process, which goes away with the
  // inner scope.
  platform::RunningApp gone;
  {
    FakeProcess child(bundle + "/Contents/MacOS/quit");
    gone = *find(platform::runningApplications(), child.pid());
  }
  EXPECT_TRUE(platform::isTerminated(gone));
  EXPECT_FALSE(platform::terminate(gone));
  // These pids are dangerous to signal: 0 means the caller's process group, -1 every process it
  // may reach, and 1 is the init process. Both functions must refuse them.
  for (pid_t pid : {0, -1, 1}) {
    platform::RunningApp app;
    app.pid = pid;
    EXPECT_FALSE(platform::terminate(app));
    EXPECT_FALSE(platform::forceTerminate(app));
  }
}

TEST(RunningApps, ReadUnderTheProcessRootOfTheSeam) {
  testsupport::TestEnv env;
  const std::string bundle = env.inRoot("/Applications/Fake.app");
  fixtures::makeBundle(bundle, {{"CFBundleName", "Fausse"}, {"CFBundleExecutable", "fake"}});
  // From here on the listing reads the process tree of this object, while the bundle itself stays
  // in the TestEnv. Exactly one entry is expected below, which shows that no real process slips
  // in.
  fixtures::FakeSystem sys(env.base() + "/fake");
  fixtures::FakeTask t;
  t.pid = 4242;
  // Holds ")" and a blank, to exercise the stat parsing with a name chosen to upset it.
  t.name = "fake) (x";
  t.exe = bundle + "/Contents/MacOS/fake";
  t.startTime = 99;
  sys.addTask(t);
  const auto apps = platform::runningApplications();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].pid, 4242);
  EXPECT_EQ(apps[0].localizedName, "Fausse");
  EXPECT_EQ(apps[0].startTime, 99u);
  EXPECT_TRUE(apps[0].regular);
}
