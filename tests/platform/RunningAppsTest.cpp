#include "platform/RunningApps.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using fixtures::FakeProcess;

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
  return static_cast<unsigned long long>(std::ceil(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))));
}

// This process's own start time, field 22 of /proc/self/stat.
unsigned long long ownStartTicks() {
  std::ifstream in("/proc/self/stat");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string stat = ss.str();
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int k = 3; k <= 22; ++k) fields >> field;
  return std::stoull(field);
}

}  // namespace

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
  const std::string inner = env.inRoot("/opt/Outer.app/Contents/Helpers/Inner.app");
  fixtures::makeBundle(env.inRoot("/opt/Outer.app"), {{"CFBundleIdentifier", "com.example.outer"}});
  fixtures::makeBundle(inner, {{"CFBundleIdentifier", "com.example.inner"}});

  const unsigned long long before = ownStartTicks();
  FakeProcess a(alpha + "/Contents/MacOS/alpha");
  // A command name with blanks and ")" must not shift the fields of its stat line.
  FakeProcess b(beta + "/Contents/MacOS/b) 1 2 ) x");
  FakeProcess c(gamma + "/Contents/MacOS/gamma");
  FakeProcess d(inner + "/Contents/MacOS/inner");
  for (const FakeProcess* s : {&a, &b, &c, &d}) ASSERT_GT(s->pid(), 0);

  const auto apps = platform::runningApplications();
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
    EXPECT_LE(app->startTime, after + 1);
    previous = app->startTime;
  }
}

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
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(gone.pid()), &info, WEXITED | WNOWAIT), 0);
  auto apps = platform::runningApplications();
  EXPECT_FALSE(find(apps, gone.pid()).has_value());
  EXPECT_TRUE(find(apps, alive.pid()).has_value());

  // Seen by an unprivileged user, the processes of root cannot be read: they
  // are skipped and the listing still answers.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges in a child";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto seen = platform::runningApplications();
    ::_exit(find(seen, alive.pid()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
