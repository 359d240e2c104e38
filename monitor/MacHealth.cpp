/*
 * Gathers swap use, memory pressure, heat, uptime and battery state from the text files the kernel
 * offers under its proc and sys trees. One reading calls a helper per figure, and figures missing
 * from those files fall back to a default, so one absent source does not spoil the others. Nothing
 * is kept between calls. The word functions at the end turn the numeric levels into French for
 * display.
 */
#include "monitor/MacHealth.hpp"

#include "platform/Paths.hpp"
#include "platform/ProcFs.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

namespace {

namespace procfs = platform::procfs;

// The entries of a /sys folder whose names start with `prefix`, sorted.
std::vector<std::string> entries(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  for (platform::DirEntry& entry : platform::listFolder(folder)) {
    if (entry.name.starts_with(prefix)) names.push_back(std::move(entry.name));
  }
  // Folder order is arbitrary; sorting makes the choice among equal candidates repeatable. The
  // order is textual, so "thermal_zone10" precedes "thermal_zone2".
  std::sort(names.begin(), names.end());
  return names;
}

// "avg10=N" of the line of a PSI text that starts with `kind`.
std::optional<double> avg10(std::string_view text, std::string_view kind) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // The size test guards the index after it, and the space ensures that the whole first word
    // matched. "some avg10=12.50 avg60=3.10" with kind "some" gives 12.5.
    if (!line.starts_with(kind) || line.size() == kind.size() || line[kind.size()] != ' ') continue;
    size_t at = line.find("avg10=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(at + 6);
    value = value.substr(0, value.find(' '));
    double v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

int pressureLevel() {
  auto text = procfs::readProc("pressure/memory");
  if (!text) return 1;
  // The stricter figure goes first: "full" at 0.5 with "some" at 12.5 passes this line and gives
  // 2. A missing value counts as 0.
  if (avg10(*text, "full").value_or(0) >= 10) return 4;
  if (avg10(*text, "some").value_or(0) >= 10) return 2;
  return 1;
}

int thermalLevel() {
  const std::string folder = procfs::sysRoot() + "/class/thermal";
  std::optional<std::int64_t> hottest;
  std::string hottestZone;
  for (const std::string& zone : entries(folder, "thermal_zone")) {
    auto temp = procfs::sysInteger(folder + "/" + zone + "/temp");
    if (!temp) continue;
    // The strict comparison keeps the first zone in sorted order on a tie.
    if (!hottest || *temp > *hottest) {
      hottest = temp;
      hottestZone = folder + "/" + zone;
    }
  }
  if (!hottest) return 0;
  int level = 0;
  // Trip points are numbered from 0, and the first missing type ends the list; 64 is only an upper
  // bound.
  for (int trip = 0; trip < 64; ++trip) {
    const std::string base = hottestZone + "/trip_point_" + std::to_string(trip);
    auto type = procfs::sysText(base + "_type");
    if (!type) break;
    auto temp = procfs::sysInteger(base + "_temp");
    // Both figures are in the kernel's same unit, so none is converted. At 85000, a passive trip
    // at 80000 gives level 1 while a critical one at 100000 is skipped.
    if (!temp || *hottest < *temp) continue;
    // Taking the maximum makes the result independent of the order in which the trips are listed.
    if (*type == "critical") level = std::max(level, 3);
    else if (*type == "hot") level = std::max(level, 2);
    else if (*type == "passive") level = std::max(level, 1);
  }
  return level;
}


}  // namespace

MacHealth MacHealth::read() {
  MacHealth health;
  if (auto meminfo = procfs::readProc("meminfo")) {
    auto total = procfs::meminfoBytes(*meminfo, "SwapTotal");
    auto free = procfs::meminfoBytes(*meminfo, "SwapFree");
    // Subtracts only when the result is positive, as swapUsed is unsigned and a negative
    // difference would wrap to a huge value.
    if (total && free && *total > *free) health.swapUsed = *total - *free;
  }
  health.pressure = pressureLevel();
  health.thermal = thermalLevel();
  health.uptime = procfs::uptimeSeconds();
  health.battery = readBattery();
  return health;
}

std::optional<MacHealth::Battery> MacHealth::readBattery() {
  const std::string folder = procfs::sysRoot() + "/class/power_supply";
  std::string supply;
  for (const std::string& name : entries(folder, "")) {
    const std::string path = folder + "/" + name;
    if (procfs::sysText(path + "/type") != std::optional<std::string>("Battery")) continue;
    // A supply without a scope file is accepted; only an explicit "Device" rules it out.
    if (procfs::sysText(path + "/scope") == std::optional<std::string>("Device")) continue;
    supply = path;
    break;
  }
  if (supply.empty()) return std::nullopt;
  auto value = [&](const char* key) { return procfs::sysInteger(supply + "/" + key); };

  // Drivers report either charge or energy figures. Health is a ratio, so the unit cancels out
  // when both values come from the same family.
  const std::int64_t design = value("charge_full_design").value_or(value("energy_full_design").value_or(0));
  const std::int64_t full = value("charge_full").value_or(value("energy_full").value_or(0));
  std::int64_t current = 0, maximum = 100;
  // "capacity" is already a percentage, so maximum stays 100. Otherwise a current and full pair
  // from one family is used; with neither, the result is 0 percent.
  if (auto capacity = value("capacity")) {
    current = *capacity;
  } else if (auto now = value("charge_now"), fullCharge = value("charge_full"); now && fullCharge) {
    current = *now;
    maximum = *fullCharge;
  } else if (auto nowE = value("energy_now"), fullE = value("energy_full"); nowE && fullE) {
    current = *nowE;
    maximum = *fullE;
  }

  Battery b;
  if (maximum > 0) {
    // Integer division rounds down: 2,500,000 of 4,000,000 gives 62. The cap covers a charge
    // reading above the full value.
    b.percent = static_cast<int>(std::min<std::int64_t>(current * 100 / maximum, 100));
  } else {
    b.percent = static_cast<int>(current);
  }
  // An unknown design capacity gives 0 rather than a division by zero, and a battery holding more
  // than its design is capped at 1.
  b.health = design >= 1 ? std::min(static_cast<double>(full) / static_cast<double>(design), 1.0) : 0.0;
  // The kernel gives tenths of a degree: 314 becomes 31.4, and a missing file reads as 0.
  b.temperature = static_cast<double>(value("temp").value_or(0)) / 10.0;
  b.charging = procfs::sysText(supply + "/status") == std::optional<std::string>("Charging");
  b.cycles = static_cast<int>(value("cycle_count").value_or(0));
  return b;
}

std::string pressureWord(int pressure) {
  if (pressure < 2) return "Normale";
  if (pressure < 4) return "Tendue";
  return "Critique";
}

std::string heatWord(int thermal) {
  switch (thermal) {
    case 0: return "Normale";
    case 1: return "Tiède";
    case 2: return "Chaude";
    case 3: return "Brûlante";
    default: return "?";
  }
}

}  // namespace monitor
