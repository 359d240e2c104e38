// --scan on a fixture home, system root and fake /proc and /sys.
#include "shell/ScanReport.hpp"

#include "apps/AppScanner.hpp"
#include "engine/Files.hpp"
#include "engine/JunkScanner.hpp"
#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Counts.hpp"
#include "platform/ProcFs.hpp"
#include "platform/Volume.hpp"
#include "shell/CommandLine.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

namespace {

using fixtures::FakeSystem;
using fixtures::FakeTask;

// The seams of one test, put back whatever happens.
struct SeamGuard {
  // Declared before the FakeSystem whose reference the pause hook captures, so it is destroyed
  // after it; no scan may run in between.
  ~SeamGuard() {
    CLI::setScanPauseForTests({});
    platform::setVolumeCapacityForTests({});
  }
};

// Formats through the program's own formatter, so these tests check which sizes are reported and
// not how a size is written.
std::string bytes(std::int64_t n) { return Files::byteFormatter(n); }

FakeTask task(pid_t pid, const std::string& name, const std::string& exe, std::uint64_t ticks, std::uint64_t rssKb,
              bool mine) {
  FakeTask t;
  t.pid = pid;
  t.name = name;
  t.exe = exe;
  t.userTicks = ticks;
  // Any uid other than the caller's marks a foreign process; no such user has to exist.
  t.uid = mine ? ::getuid() : ::getuid() + 1;
  t.rssKb = rssKb;
  return t;
}

// Builds the whole expected report from the scanners' own results and compares it line by line, so
// an extra, missing or moved line fails as surely as a wrong one.
TEST(ScanReport, EveryLineOfTheLayout) {
  testsupport::TestEnv env;
  SeamGuard seams;
  fixtures::makeJunkHome(env);
  fixtures::writeFile(env.inHome(".Trash/old.txt"), std::string(10000, 'x'));
  // A launch daemon of the system root, none of the user's own agents.
  fixtures::writeFile(env.inRoot("/Library/LaunchDaemons/com.example.daemon.plist"),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                      "<string>com.example.daemon</string><key>Program</key><string>/opt/tool/daemon</string>"
                      "</dict></plist>");
  // The third value is the one the last line reports as free space; the 0 before it must not be
  // used.
  platform::setVolumeCapacityForTests([](const std::string&) { return platform::VolumeCapacity{900'000'000, 0, 123'456'789}; });

  FakeSystem sys(env.base() + "/fake");
  // The figures are in kB, as in /proc/meminfo. Used swap is 3000 - 1000 = 2000 kB and used memory
  // 8,000,000 - 2,000,000 = 6,000,000 kB, hence the factors of 1024 below.
  sys.setMeminfo({{"MemTotal", 8'000'000}, {"MemAvailable", 2'000'000}, {"SwapTotal", 3000}, {"SwapFree", 1000}});
  sys.setUptime(100);
  sys.setCpu(10, 0, 10, 80);
  sys.setPressure(12.5, 1.0);
  // Temperatures are in thousandths of a degree: 97 °C lies above the hot point of 95 and below
  // the critical 110, which the report words as "Chaude".
  sys.addThermalZone(0, 97000, {{"passive", 80000}, {"hot", 95000}, {"critical", 110000}});
  // Asked from the system, so the shares below are fractions of a second's ticks whatever the
  // clock rate.
  const std::uint64_t tick = static_cast<std::uint64_t>(platform::procfs::ticksPerSecond());
  sys.addTask(task(100, "worker", "/opt/tool/worker", 0, 2048, true));
  sys.addTask(task(101, "kernelish", "/usr/bin/kernelish", 0, 1024, true));
  sys.addTask(task(102, "theirs", "/opt/other/theirs", 0, 4096, false));
  sys.addTask(task(103, "calm", "/opt/tool/calm", 0, 512, true));
  // Between the two samples: one second passes, shares grow, a process starts.
  CLI::setScanPauseForTests([&](std::chrono::milliseconds span) {
    EXPECT_EQ(span.count(), 1000);
    sys.advanceClock(1'000'000'000);
    sys.addTask(task(100, "worker", "/opt/tool/worker", tick / 2, 2048, true));
    sys.addTask(task(101, "kernelish", "/usr/bin/kernelish", 2 * tick + tick / 4, 1024, true));
    sys.addTask(task(102, "theirs", "/opt/other/theirs", tick / 10, 4096, false));
    sys.addTask(task(103, "calm", "/opt/tool/calm", tick / 20, 512, true));
    sys.addTask(task(104, "newcomer", "/opt/tool/newcomer", 9 * tick, 256, true));
  });

  const auto junk = JunkScanner::scan();
  ASSERT_FALSE(junk.empty());
  const auto launchItems = ProtectionScanner::scan();
  // Stops the test if the count is off, since launchItems[0] is read further down.
  ASSERT_EQ(launchItems.size(), 1u);
  const size_t apps = AppScanner::list().size();

  std::ostringstream out;
  CLI::scan(out);

  std::vector<std::string> expected = {"== Nettoyage (rien n'est supprimé)"};
  bool sawCut = false;
  for (const JunkCategory& c : junk) {
    // The total covers all items of the category, also those past the fifth that get no line of
    // their own.
    std::int64_t total = 0;
    for (const auto& item : c.items) total += item.size;
    expected.push_back(c.title + " : " + bytes(total) + " en " + platform::text::counted(c.items.size(), "élément", "éléments"));
    for (size_t i = 0; i < c.items.size() && i < 5; ++i) {
      const auto& item = c.items[i];
      // An item that is an action has no path to show, so its line ends after the tab.
      expected.push_back("   " + bytes(item.size) + "\t" + (item.isAction() ? std::string() : item.url));
    }
    sawCut = sawCut || c.items.size() > 5;
  }
  EXPECT_TRUE(sawCut) << "the fixture has a category of more than five items";
  expected.push_back("Corbeille : " + bytes(Files::size(env.inHome(".Trash"))));
  expected.push_back("");
  expected.push_back("== Protection");
  expected.push_back(CLI::launchItemLine(launchItems[0]));
  expected.push_back("");
  expected.push_back("== Applications : " + platform::text::counted(apps, "appli tierce", "applis tierces"));
  expected.push_back("");
  expected.push_back("== Santé : swap " + bytes(2000 * 1024) + ", pression Tendue, chaleur Chaude, batterie aucune");
  // Highest share first. kernelish belongs to the user yet is marked as system, which sets it
  // apart from worker by its place in /usr/bin; theirs is marked although it lies in /opt, because
  // of its owner.
  expected.push_back("   225 %  " + bytes(1024 * 1024) + "  kernelish (système)");
  expected.push_back("   50 %  " + bytes(2048 * 1024) + "  worker");
  expected.push_back("   10 %  " + bytes(4096 * 1024) + "  theirs (système)");
  expected.push_back("   5 %  " + bytes(512 * 1024) + "  calm");
  expected.push_back("   0 %  " + bytes(256 * 1024) + "  newcomer");
  // With no start-up items the heading stays, with its trailing space. The daemon of the system
  // root appears under Protection only.
  expected.push_back("== Démarrage : ");
  expected.push_back("");
  expected.push_back("== Système : RAM " + bytes(6'000'000LL * 1024) + " / " + bytes(8'000'000LL * 1024) +
                     ", disque libre " + bytes(123'456'789));

  const auto lines = fixtures::splitLines(out.str());
  EXPECT_EQ(lines, expected) << out.str();
  // Checked on the raw text, since the split lines do not show whether the last one was ended.
  EXPECT_EQ(out.str().back(), '\n');
  EXPECT_TRUE(testsupport::journalRecords().empty()) << "the report journals nothing";
}

TEST(ScanReport, StartupItemsAreListedWithTheirState) {
  testsupport::TestEnv env;
  SeamGuard seams;
  FakeSystem sys(env.base() + "/fake");
  // Returns at once, so the test does not wait; the shares do not matter here.
  CLI::setScanPauseForTests([](std::chrono::milliseconds) {});
  // Written b first, so the expected order a, b has to come from sorting. "com.example." is 12
  // characters long, so label[12] is the final letter, and only b gets the Disabled key that turns
  // it off.
  for (const char* label : {"com.example.b", "com.example.a"}) {
    fixtures::writeFile(env.inHome(std::string("Library/LaunchAgents/") + label + ".plist"),
                        std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>") +
                            label + "</string>" +
                            (label[12] == 'b' ? "<key>Disabled</key><true/>" : "") + "</dict></plist>");
  }
  std::ostringstream out;
  CLI::scan(out);
  const auto lines = fixtures::splitLines(out.str());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "== Démarrage : com.example.a=on, com.example.b=off"), lines.end())
      << out.str();
}

TEST(ScanReport, HealthLineWords) {
  struct Case {
    int pressure, thermal;
    const char* pressureWord;
    const char* heatWord;
  };
  // Pressure up to 1 reads as normal, 2 and 3 as tense, 4 and above as critical, so -5 and 7 fall
  // to the nearest end. Heat has words for 0 to 3 only; any other value, such as -1 or 42, gives
  // "?".
  const Case cases[] = {{1, 0, "Normale", "Normale"}, {0, 1, "Normale", "Tiède"},   {2, 2, "Tendue", "Chaude"},
                        {3, 3, "Tendue", "Brûlante"}, {4, 4, "Critique", "?"},      {7, -1, "Critique", "?"},
                        {-5, 42, "Normale", "?"}};
  for (const Case& c : cases) {
    monitor::MacHealth h;
    h.swapUsed = 1'500'000;
    h.pressure = c.pressure;
    h.thermal = c.thermal;
    // The line feed at the start belongs to the line itself and makes the blank line before this
    // section in the full report.
    EXPECT_EQ(CLI::healthLine(h), std::string("\n== Santé : swap ") + bytes(1'500'000) + ", pression " +
                                      c.pressureWord + ", chaleur " + c.heatWord + ", batterie aucune")
        << c.pressure << " " << c.thermal;
  }
}

TEST(ScanReport, BatteryTextAndTemperature) {
  struct Case {
    int percent, cycles;
    double health, temperature;
    const char* text;
  };
  // Health is cut and not rounded: 0.916 gives 91 % and 0.999 gives 99 %, so only a full 1.0 reads
  // as 100. "cycle" stays singular for 0 and 1, as French has it. Temperatures keep at least one
  // decimal, and more where needed, as in 31.25.
  const Case cases[] = {
      {87, 412, 0.916, 30.5, "87 %, 412 cycles, santé 91 %, 30.5 °C"},
      {100, 0, 1.0, 30.0, "100 %, 0 cycle, santé 100 %, 30.0 °C"},
      {5, 3, 0.999, 31.25, "5 %, 3 cycles, santé 99 %, 31.25 °C"},
      {0, 0, 0.0, 0.0, "0 %, 0 cycle, santé 0 %, 0.0 °C"},
      {50, 1, 0.5, 0.1, "50 %, 1 cycle, santé 50 %, 0.1 °C"},
      {50, 1, 0.5, -4.2, "50 %, 1 cycle, santé 50 %, -4.2 °C"},
  };
  for (const Case& c : cases) {
    monitor::MacHealth::Battery b;
    b.percent = c.percent;
    b.cycles = c.cycles;
    b.health = c.health;
    b.temperature = c.temperature;
    EXPECT_EQ(CLI::batteryText(b), c.text);
  }
  EXPECT_EQ(CLI::batteryText(std::nullopt), "aucune");
  // 0.1 + 0.2 is not the double nearest to 0.3, so it takes 17 digits to read back as the same
  // value. Large numbers are written out in full, without an exponent.
  EXPECT_EQ(CLI::shortestDecimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(CLI::shortestDecimal(1e21), "1000000000000000000000.0");
}

TEST(ScanReport, LaunchItemAndProcessLines) {
  LaunchItem bare;
  bare.label = "com.example.bare";
  bare.risk = LaunchItem::Risk::unknown;
  // The line ends in a space because the reasons follow the signer after one, and here there are
  // none.
  EXPECT_EQ(CLI::launchItemLine(bare), "[unknown] com.example.bare — non signé ");
  LaunchItem full;
  full.label = "com.example.full";
  full.risk = LaunchItem::Risk::suspicious;
  full.signer = "Dev Inc";
  full.reasons = {"Un.", "Deux."};
  EXPECT_EQ(CLI::launchItemLine(full), "[suspicious] com.example.full — Dev Inc Un. Deux.");

  std::vector<monitor::ProcInfo> list;
  for (int i = 0; i < 7; ++i) {
    monitor::ProcInfo p;
    p.id = 10 + i;
    p.name = "p" + std::to_string(i);
    // p3 leads with 99.99, shown as 99 since shares are cut; the even ones tie at 5 and keep their
    // input order. p1 and p5, at 0, are dropped by the limit of five lines and not for being idle:
    // the newcomer above is listed at 0 %.
    p.cpu = i == 3 ? 99.99 : (i % 2 == 0 ? 5.0 : 0.0);
    p.memory = 1000;
    p.mine = i != 0;
    list.push_back(p);
  }
  const std::vector<std::string> expected = {"   99 %  " + bytes(1000) + "  p3", "   5 %  " + bytes(1000) + "  p0 (système)",
                                             "   5 %  " + bytes(1000) + "  p2", "   5 %  " + bytes(1000) + "  p4",
                                             "   5 %  " + bytes(1000) + "  p6"};
  EXPECT_EQ(CLI::processLines(list), expected);
  EXPECT_TRUE(CLI::processLines({}).empty());
}

TEST(ScanReport, TheOptionIsOffered) {
  EXPECT_EQ(CLI::choose({"zc", "--scan"}).job, CLI::Job::Scan);
  // Given both options, the self-test wins wherever it is available, so scan is chosen exactly
  // when it is not. Comparing the two truth values keeps the check valid in either case.
  EXPECT_EQ(CLI::choose({"zc", "--scan", "--selftest"}).job == CLI::Job::Scan, !CLI::available(CLI::Job::SelfTest));
  // The leading space makes sure the option stands as a word of its own in the list.
  EXPECT_NE(CLI::offeredOptionsLine().find(" --scan"), std::string::npos);
}

}  // namespace
