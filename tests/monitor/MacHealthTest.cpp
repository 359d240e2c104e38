/*
 * Builds a small fake system tree for each situation and compares what MacHealth::readBattery()
 * and MacHealth::read() report with figures worked out by hand. The tests that use a table start
 * each row with its own TestEnv and a FakeSystem below that environment's base folder, so nothing
 * leaks from one row into the next. The environment has to come first, because the fake tree's
 * path is taken from it. The last test keeps one tree and rewrites a file between reads, which
 * shows that read() looks at the tree again on each call.
 */
#include "monitor/MacHealth.hpp"

#include "fixtures/FakeSystem.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using fixtures::FakeSystem;
using Attrs = std::map<std::string, std::string>;

TEST(MacHealth, BatteryFiguresFromThePowerSupply) {
  struct Case {
    const char* what;
    Attrs attrs;
    int percent;
    double health;
    double temperature;
    int cycles;
    bool charging;
  };
  const Attrs design = {{"charge_full_design", "5000"}, {"charge_full", "4500"}};
  // Entries in extra replace those of the design pair, so a row that gives "charge_full" 4000 gets
  // health 4000 / 5000 = 0.8 instead of 4500 / 5000 = 0.9. The copy leaves design unchanged for
  // the next row.
  auto with = [&](Attrs extra) {
    Attrs a = design;
    a["type"] = "Battery";
    for (auto& [k, v] : extra) a[k] = v;
    return a;
  };
  // Percent is the present charge over the full charge, cut at 100: 4800 / 4000 would be 120 and
  // gives 100, 2250 / 4500 gives 50, and 15000 / 45000 loses its fraction and gives 33. Health is
  // the full charge over the design charge, cut at 1.0, so 5200 / 5000 gives exactly 1.0. A zero
  // full or design charge must not reach a division.
  const Case cases[] = {
      {"95 of 100", with({{"capacity", "95"}}), 95, 0.9, 0, 0, false},
      {"charge above its maximum", with({{"charge_now", "4800"}, {"charge_full", "4000"}}), 100, 0.8, 0, 0, false},
      {"charge over full charge", with({{"charge_now", "2250"}}), 50, 0.9, 0, 0, false},
      {"maximum 0: the current value unchanged", with({{"charge_now", "37"}, {"charge_full", "0"}}), 37, 0, 0, 0,
       false},
      {"full only in energy_*",
       {{"type", "Battery"}, {"energy_full_design", "60000"}, {"energy_full", "45000"}, {"energy_now", "15000"}},
       33, 0.75, 0, 0, false},
      {"full above design: health exactly 1.0", with({{"charge_full", "5200"}, {"capacity", "80"}}), 80, 1.0, 0, 0,
       false},
      {"design 0: health 0", {{"type", "Battery"}, {"charge_full_design", "0"}, {"charge_full", "10"}, {"capacity", "5"}},
       5, 0, 0, 0, false},
      {"temp 305 is 30.5 degrees, cycles and charging",
       with({{"capacity", "60"}, {"temp", "305"}, {"cycle_count", "412"}, {"status", "Charging"}}), 60, 0.9, 30.5,
       412, true},
      {"discharging is not charging", with({{"capacity", "60"}, {"status", "Discharging"}}), 60, 0.9, 0, 0, false},
      {"no known key: 0 % over 100, health 0", {{"type", "Battery"}}, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TestEnv env;
    FakeSystem sys(env.base() + "/fake");
    // A mains supply sits beside the battery in each row, so the reader has to choose by type and
    // not take whatever supply it meets.
    sys.addPowerSupply("AC", {{"type", "Mains"}, {"online", "1"}});
    sys.addPowerSupply("BAT0", c.attrs);
    const auto b = monitor::MacHealth::readBattery();
    // The lines below dereference b, so the test must stop here when no battery is found.
    ASSERT_TRUE(b);
    EXPECT_EQ(b->percent, c.percent);
    EXPECT_DOUBLE_EQ(b->health, c.health);
    EXPECT_DOUBLE_EQ(b->temperature, c.temperature);
    EXPECT_EQ(b->cycles, c.cycles);
    EXPECT_EQ(b->charging, c.charging);
  }
}

TEST(MacHealth, OnlyTheMachinesOwnBatteryCounts) {
  struct Case {
    const char* what;
    std::map<std::string, Attrs> supplies;
    bool battery;
  };
  const Case cases[] = {
      {"no power supply at all", {}, false},
      {"mains only", {{"AC", {{"type", "Mains"}}}}, false},
      {"only a mouse's battery", {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}}}},
       false},
      {"a mouse and the machine's battery",
       {{"BAT1", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "70"}}},
        {"a_mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TestEnv env;
    FakeSystem sys(env.base() + "/fake");
    for (const auto& [name, attrs] : c.supplies) sys.addPowerSupply(name, attrs);
    const auto b = monitor::MacHealth::readBattery();
    EXPECT_EQ(b.has_value(), c.battery);
    // Just the last row expects a battery. Its 70 tells the machine's own battery from the
    // mouse's, which would give 40.
    if (b) {
      EXPECT_EQ(b->percent, 70);
    }
  }
}

TEST(MacHealth, MemoryPressureLevels) {
  struct Case {
    const char* what;
    // Without a value no pressure file is written at all, which is a different case from a file
    // that reads 0.
    std::optional<std::pair<double, double>> avg10;  // some, full
    int level;
  };
  // The limits are inclusive: 9.99 is still level 1 and 10.0 is level 2. A "full" figure of 10
  // outranks "some", so 12 and 10 give level 4 and not 2.
  const Case cases[] = {
      {"calm", std::pair{0.5, 0.0}, 1},        {"some just below 10", std::pair{9.99, 9.99}, 1},
      {"some at 10", std::pair{10.0, 0.0}, 2}, {"full at 10", std::pair{12.0, 10.0}, 4},
      {"missing file: 1, never 0", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TestEnv env;
    FakeSystem sys(env.base() + "/fake");
    if (c.avg10) sys.setPressure(c.avg10->first, c.avg10->second);
    EXPECT_EQ(monitor::MacHealth::read().pressure, c.level);
  }
}

TEST(MacHealth, ThermalStateOfTheHottestZone) {
  using Trips = std::vector<std::pair<std::string, std::int64_t>>;
  // Temperatures are in thousandths of a degree, so 80000 is 80 degrees. The trips are not sorted
  // by temperature, and "active" must not raise the level: 60000 is past its 50000 and still gives
  // 0.
  const Trips trips = {{"passive", 80000}, {"hot", 95000}, {"critical", 105000}, {"active", 50000}};
  struct Case {
    const char* what;
    // The temperature of a zone, then its own trip points.
    std::vector<std::pair<std::int64_t, Trips>> zones;
    int level;
  };
  // In the row with two zones the cooler one, at 90000, is past its own critical trip and alone
  // would give 3. The zone at 100000 is hotter and has passed just its passive trip, so the answer
  // is 1.
  const Case cases[] = {
      {"no zone", {}, 0},
      {"cool, past an active trip only", {{60000, trips}}, 0},
      {"at the passive trip", {{80000, trips}}, 1},
      {"past the hot trip", {{99000, trips}}, 2},
      {"at the critical trip", {{105000, trips}}, 3},
      {"the hottest zone decides, by its own trips",
       {{90000, {{"critical", 85000}}}, {100000, {{"passive", 80000}, {"critical", 120000}}}},
       1},
      {"a zone without trip points", {{150000, {}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TestEnv env;
    FakeSystem sys(env.base() + "/fake");
    for (size_t i = 0; i < c.zones.size(); ++i) sys.addThermalZone(static_cast<int>(i), c.zones[i].first, c.zones[i].second);
    EXPECT_EQ(monitor::MacHealth::read().thermal, c.level);
  }
}

TEST(MacHealth, SwapAndUptimeAndTheRestFilledWithoutBattery) {
  testsupport::TestEnv env;
  FakeSystem sys(env.base() + "/fake");
  // The figures are in kB as in /proc/meminfo, while swapUsed is in bytes: (2000 - 500) * 1024 =
  // 1536000.
  sys.setMeminfo({{"MemTotal", 8000}, {"SwapTotal", 2000}, {"SwapFree", 500}});
  sys.setUptime(3600.25);
  sys.setPressure(11, 0);
  sys.addThermalZone(0, 85000, {{"passive", 80000}});
  const auto h = monitor::MacHealth::read();
  EXPECT_EQ(h.swapUsed, 1500u * 1024);
  EXPECT_DOUBLE_EQ(h.uptime, 3600.25);
  EXPECT_EQ(h.pressure, 2);
  EXPECT_EQ(h.thermal, 1);
  // No power supply was added, and the other fields must still be filled in.
  EXPECT_FALSE(h.battery);

  // Swap that is switched off, with a total of 0, and swap lines that are absent must both read as
  // 0 used.
  sys.setMeminfo({{"MemTotal", 8000}, {"SwapTotal", 0}, {"SwapFree", 0}});
  EXPECT_EQ(monitor::MacHealth::read().swapUsed, 0u);
  sys.setMeminfo({{"MemTotal", 8000}});
  EXPECT_EQ(monitor::MacHealth::read().swapUsed, 0u);
}

}  // namespace
