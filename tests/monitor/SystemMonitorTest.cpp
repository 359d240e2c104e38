/*
 * Checks the figures of a system snapshot and the list of heavy applications against a fake system
 * kept in the test's own folder. The fixture supplies memory, uptime and a replaced volume query;
 * a test then sets processor counts or adds fake tasks before it asks the monitor. A monitor
 * remembers its last processor counts, so the order of setCpu and snapshot calls decides the
 * expected load. The application tests build on the same fixture and add bundle folders whose
 * executables the fake tasks point to.
 */
#include "monitor/SystemMonitor.hpp"

#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Volume.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace {

using fixtures::FakeSystem;
using fixtures::FakeTask;

// The replaced query is shared state, so it is tied to a scope. The destructor installs an empty
// function, not the one that was there before: after an inner guard ends, an outer guard's
// function is not back in place.
struct VolumeGuard {
  explicit VolumeGuard(std::function<platform::VolumeCapacity(const std::string&)> f) {
    platform::setVolumeCapacityForTests(std::move(f));
  }
  ~VolumeGuard() { platform::setVolumeCapacityForTests({}); }
};

class SystemMonitorTest : public ::testing::Test {
 protected:
  // Declaration order matters here: sys needs env's folder, and volumeAsked must be built before,
  // and outlive, the guard whose lambda writes to it.
  testsupport::TestEnv env;
  FakeSystem sys{env.base() + "/fake"};
  std::string volumeAsked;
  VolumeGuard volume{[this](const std::string& path) {
    volumeAsked = path;
    // Three different numbers, so that a mix-up shows: the snapshot is expected to report the
    // third one as free space, not the second.
    return platform::VolumeCapacity{500'000, 200'000, 300'000};
  }};

  void SetUp() override {
    // Memory in use is total minus available, 8000 - 3000 = 5000. Counting from MemFree would give
    // 7000, so the tests can tell the two apart.
    sys.setMeminfo({{"MemTotal", 8000}, {"MemFree", 1000}, {"MemAvailable", 3000}, {"SwapTotal", 0}});
    sys.setUptime(12345.5);
  }
};

TEST_F(SystemMonitorTest, SnapshotReadsEveryFigure) {
  // used = user + nice + system + irq + softirq + steal = 10+20+30+5+6+9 = 80
  // total = used + idle + iowait = 80 + 100 + 20 = 200
  sys.setCpu(10, 20, 30, 100, 20, 5, 6, 9);
  monitor::SystemMonitor m;
  const monitor::SystemSnapshot s = m.snapshot();
  // The meminfo figures are in units of 1024 bytes, the snapshot's in bytes.
  EXPECT_EQ(s.memTotal, 8000u * 1024);
  EXPECT_EQ(s.memUsed, 5000u * 1024);
  EXPECT_DOUBLE_EQ(s.cpu, 0.4);
  EXPECT_EQ(s.diskFree, 300'000);
  EXPECT_EQ(s.diskTotal, 500'000);
  EXPECT_DOUBLE_EQ(s.uptime, 12345.5);
  EXPECT_EQ(volumeAsked, env.root());  // the volume of "/" under the system root
  ASSERT_TRUE(m.lastTicks());
  EXPECT_EQ(m.lastTicks()->used, 80u);
  EXPECT_EQ(m.lastTicks()->total, 200u);
}

TEST_F(SystemMonitorTest, ProcessorLoadAcrossSnapshots) {
  // One monitor serves the whole test, since each load is measured from the counts the previous
  // snapshot left in it.
  monitor::SystemMonitor m;
  // Used is 100 + 100 = 200 of a total of 1000.
  sys.setCpu(100, 0, 100, 800);
  EXPECT_DOUBLE_EQ(m.snapshot().cpu, 0.2) << "first snapshot: since boot";
  EXPECT_DOUBLE_EQ(m.snapshot().cpu, 0.2) << "no new tick: still since boot, not 0";
  // The counts are now 300 used of 1200, against 200 of 1000 before.
  sys.setCpu(150, 0, 150, 900);
  EXPECT_DOUBLE_EQ(m.snapshot().cpu, 0.5) << "100 used of 200 new ticks";

  sys.removeCpu();
  EXPECT_DOUBLE_EQ(m.snapshot().cpu, 0.0) << "unreadable statistics";
  ASSERT_TRUE(m.lastTicks());
  EXPECT_EQ(m.lastTicks()->total, 1200u) << "the counts before the failure are kept";
  // Now 500 used of 1600. The difference is taken from the 300 of 1200 seen before the failure,
  // which is why those counts must survive it.
  sys.setCpu(250, 0, 250, 1100);
  EXPECT_DOUBLE_EQ(m.snapshot().cpu, 0.5) << "measured across the gap: 200 used of 400";

  // A used count that went down while the total grew: the load since boot,
  // never outside 0…1.
  sys.setCpu(10, 0, 10, 5000);
  const double load = m.snapshot().cpu;
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 1.0);
  EXPECT_DOUBLE_EQ(load, 20.0 / 5020.0);
}

// The subtraction is on unsigned numbers: 1000 - 4000 would wrap to a huge value unless it is held
// at 0. A missing MemAvailable also gives 0 in use; MemFree does not take its place.
TEST_F(SystemMonitorTest, MemoryInUseNeverGoesBelowZero) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint64_t>> meminfo;
    std::uint64_t total, used;
  };
  const Case cases[] = {
      {"available above total", {{"MemTotal", 1000}, {"MemAvailable", 4000}}, 1000 * 1024, 0},
      {"available missing", {{"MemTotal", 1000}, {"MemFree", 10}}, 1000 * 1024, 0},
      {"all of it in use", {{"MemTotal", 1000}, {"MemAvailable", 0}}, 1000 * 1024, 1000 * 1024},
      {"nothing readable", {}, 0, 0},
  };
  for (const Case& c : cases) {
    sys.setMeminfo(c.meminfo);
    monitor::SystemMonitor m;
    const auto s = m.snapshot();
    EXPECT_EQ(s.memTotal, c.total) << c.what;
    EXPECT_EQ(s.memUsed, c.used) << c.what;
  }
}

TEST_F(SystemMonitorTest, UnreadableVolumeGivesZeroCapacitiesAndTheRestFilled) {
  // Takes over from the fixture's guard until the end of the test.
  VolumeGuard unreadable{[](const std::string&) { return platform::VolumeCapacity{}; }};
  sys.setCpu(1, 0, 1, 2);
  monitor::SystemMonitor m;
  const auto s = m.snapshot();
  EXPECT_EQ(s.diskFree, 0);
  EXPECT_EQ(s.diskTotal, 0);
  EXPECT_EQ(s.memTotal, 8000u * 1024);
  EXPECT_EQ(s.memUsed, 5000u * 1024);
  EXPECT_DOUBLE_EQ(s.cpu, 0.5);
  EXPECT_DOUBLE_EQ(s.uptime, 12345.5);
}

// heavyApps reads the fake process table; the bundles are real folders.
class HeavyAppsTest : public SystemMonitorTest {
 protected:
  // emplace leaves a key alone if the caller already gave it. The executable is named after the
  // bundle, so the main program of "Mail" is Contents/MacOS/Mail, the path the tasks below use.
  std::string bundle(const std::string& name, std::map<std::string, std::string> keys = {}) {
    const std::string path = env.inRoot("/Applications/" + name + ".app");
    keys.emplace("CFBundleName", name);
    keys.emplace("CFBundleExecutable", name);
    fixtures::makeBundle(path, keys);
    return path;
  }
  // An empty rssKb stands for memory that cannot be read. Tasks share one start time unless a case
  // needs a later copy.
  void task(pid_t pid, const std::string& exe, std::optional<std::uint64_t> rssKb, std::uint64_t start = 1000) {
    FakeTask t;
    t.pid = pid;
    t.name = "x";
    t.exe = exe;
    t.uid = 0;
    t.rssKb = rssKb;
    t.startTime = start;
    sys.addTask(t);
  }
};

TEST_F(HeavyAppsTest, RegularApplicationsHeaviestFirst) {
  const std::string mail = bundle("Mail"), notes = bundle("Notes"), photos = bundle("Photos"),
                    tray = bundle("Tray", {{"LSUIElement", "1"}}), agent = bundle("Agent", {{"LSBackgroundOnly", "YES"}}),
                    self = bundle("Self"), bare = bundle("Bare");
  // The tasks that must be left out weigh 9000, more than those expected, so one let in by mistake
  // would come first in the list.
  task(2001, mail + "/Contents/MacOS/Mail", 500);
  task(2002, notes + "/Contents/MacOS/Notes", 300);
  task(2003, photos + "/Contents/MacOS/Photos", 300);
  task(2004, tray + "/Contents/MacOS/Tray", 9000);    // menu-bar only: left out
  task(2005, agent + "/Contents/MacOS/Agent", 9000);  // background only: left out
  task(2006, mail + "/Contents/MacOS/Mail Helper", 9000);  // not the main executable
  task(2007, mail + "/Contents/MacOS/Mail", 9000, 5000);   // a later second copy: not regular
  task(::getpid(), self + "/Contents/MacOS/Self", 9000);   // this program itself
  task(2009, bare + "/Contents/MacOS/Bare", std::nullopt);  // unreadable memory

  // Equal memory keeps the order of the process list.
  std::vector<pid_t> order;
  // The expected order of the two equal tasks is taken from the process list itself, not assumed
  // to follow the pids.
  for (const auto& app : platform::runningApplications()) {
    if (app.pid == 2002 || app.pid == 2003) order.push_back(app.pid);
  }
  ASSERT_EQ(order.size(), 2u);

  monitor::SystemMonitor m;
  const auto heavy = m.heavyApps(8);
  // Mail, Notes, Photos and Bare remain. Unreadable memory counts as 0, which puts Bare last but
  // does not drop it.
  ASSERT_EQ(heavy.size(), 4u);
  EXPECT_EQ(heavy[0].id, 2001);
  EXPECT_EQ(heavy[0].name, "Mail");
  EXPECT_EQ(heavy[0].memory, 500u * 1024);
  EXPECT_EQ(heavy[0].app.bundlePath, mail);
  EXPECT_EQ(heavy[1].id, order[0]);
  EXPECT_EQ(heavy[2].id, order[1]);
  EXPECT_EQ(heavy[3].id, 2009);
  EXPECT_EQ(heavy[3].memory, 0u);

  EXPECT_TRUE(m.heavyApps(0).empty());
  // The limit applies after sorting, so the heaviest one stays.
  const auto two = m.heavyApps(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].id, 2001);
}

TEST_F(HeavyAppsTest, OnlyThisProgramGivesAnEmptyList) {
  const std::string self = bundle("Self");
  task(::getpid(), self + "/Contents/MacOS/Self", 100);
  // An executable outside a bundle is not an application.
  task(3000, "/usr/bin/bash", 100);
  monitor::SystemMonitor m;
  EXPECT_TRUE(m.heavyApps(8).empty());
}

}  // namespace
