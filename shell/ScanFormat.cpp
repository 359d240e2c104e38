// The words and numbers of the --scan health line.
#include "shell/ScanReport.hpp"

#include "engine/Files.hpp"
#include "platform/Counts.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace CLI {

// Without a precision, to_chars gives the fewest digits that read back as the same double, and the
// fixed form rules out an exponent. A whole value such as 30 comes out as "30" and gets ".0";
// infinity and NaN stay as they are.
std::string shortestDecimal(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0.0";
  std::string text(buf, end);
  if (text.find('.') == std::string::npos && std::isfinite(value)) text += ".0";
  return text;
}

std::string batteryText(const std::optional<monitor::MacHealth::Battery>& battery) {
  if (!battery) return "aucune";
  const double health = battery->health * 100.0;
  // Converting a non-finite double to an integer is undefined, hence the 0. The fraction is cut,
  // not rounded: a health of 0.879 shows as 87 %.
  const long long healthPercent = std::isfinite(health) ? static_cast<long long>(std::trunc(health)) : 0;
  return std::to_string(battery->percent) + " %, " + platform::text::counted(battery->cycles, "cycle", "cycles") + ", santé " +
         std::to_string(healthPercent) + " %, " + shortestDecimal(battery->temperature) + " °C";
}

std::string healthLine(const monitor::MacHealth& health) {
  return "\n== Santé : swap " + Files::byteFormatter(static_cast<std::int64_t>(health.swapUsed)) + ", pression " +
         pressureWord(health.pressure) + ", chaleur " + heatWord(health.thermal) + ", batterie " +
         batteryText(health.battery);
}

}  // namespace CLI
