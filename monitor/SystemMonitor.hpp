#pragma once
// The live figures of the whole machine: memory in use and installed, the
// processor load, the space of the start-up volume and the time since boot,
// and the regular applications that use the most memory.
//
// Read from /proc under the root of platform/ProcFs:
//   processor ticks   first "cpu" line of stat: used = user + nice + system
//                     + irq + softirq + steal, total = used + idle + iowait
//   memory            meminfo: MemTotal; in use = MemTotal − MemAvailable
//                     (0 when MemAvailable is missing, never below 0)
//   uptime            first field of uptime
//   volume            the capacities of the system root ("important" bytes)
#include "platform/RunningApps.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

struct SystemSnapshot {
  std::uint64_t memUsed = 0;   // bytes in use
  std::uint64_t memTotal = 0;  // bytes of physical memory
  double cpu = 0;              // load of all cores together, 0…1
  std::int64_t diskFree = 0;   // bytes available for important data on "/"
  std::int64_t diskTotal = 0;  // capacity of "/"
  double uptime = 0;           // seconds since boot
};

// One regular application and its memory.
struct HeavyApp {
  std::int32_t id = 0;         // process id
  std::string name;            // localized name, "?" when it has none
  std::uint64_t memory = 0;    // resident memory in bytes, 0 when unreadable
  platform::RunningApp app;
};

// Keeps the processor ticks of its previous snapshot, so that the load is
// measured between two calls. Holds no lock: its owner takes one sample at
// a time.
class SystemMonitor {
 public:
  struct Ticks {
    std::uint64_t used = 0;
    std::uint64_t total = 0;
  };

  // Reads, in this order, physical memory and uptime, memory in use, the
  // processor load (which updates lastTicks) and the capacities of "/".
  // Never fails: a figure that cannot be read is 0.
  SystemSnapshot snapshot();

  // The regular applications other than this program, heaviest first
  // (stable: equal memory keeps the order of the process list), at most
  // `limit` of them.
  std::vector<HeavyApp> heavyApps(int limit) const;

  const std::optional<Ticks>& lastTicks() const { return lastTicks_; }

 private:
  double cpuLoad();
  std::uint64_t memoryUsed() const;

  std::optional<Ticks> lastTicks_;
};

}  // namespace monitor
