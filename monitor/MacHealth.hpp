#pragma once
// The figures that tell whether the machine is under strain or ageing.
//
//   swap       meminfo: SwapTotal − SwapFree
//   pressure   pressure/memory: "full avg10" ≥ 10 → 4, else "some avg10" ≥ 10
//              → 2, else 1; unreadable → 1
//   thermal    the hottest thermal zone against its own trip points: at or
//              past a "critical" trip 3, "hot" 2, "passive" 1, else 0
//   battery    the first power supply of type "Battery" whose scope is not
//              "Device" (a mouse's battery is not the machine's)
#include <cstdint>
#include <optional>
#include <string>

namespace monitor {

struct MacHealth {
  struct Battery {
    int percent = 0;         // at most 100
    bool charging = false;
    int cycles = 0;
    double health = 0;       // full-charge over design capacity, 0…1
    double temperature = 0;  // degrees Celsius
  };

  std::uint64_t swapUsed = 0;
  int pressure = 1;   // 1 normal, 2 warning, 4 critical
  int thermal = 0;    // 0 nominal, 1 fair, 2 serious, 3 critical
  double uptime = 0;  // seconds since boot
  std::optional<Battery> battery;

  // Swap, pressure, thermal state, uptime and battery, in this order.
  static MacHealth read();
  static std::optional<Battery> readBattery();
};

// The French words of the reports for a pressure level ("Normale" below 2,
// "Tendue" up to 3, "Critique" above) and a thermal state ("Normale",
// "Tiède", "Chaude", "Brûlante", "?" outside 0…3).
std::string pressureWord(int pressure);
std::string heatWord(int thermal);

}  // namespace monitor
