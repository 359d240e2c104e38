/*
 * Gathers the machine's memory, load, uptime and disk figures into one snapshot and ranks the
 * running applications by memory. The load needs two readings: cpuLoad() keeps the latest tick
 * counts in lastTicks_, so each snapshot measures the time since the one before it. The other
 * figures are read afresh on each call, and heavyApps() neither uses nor changes the stored ticks.
 */
#include "monitor/SystemMonitor.hpp"

#include "platform/Paths.hpp"
#include "platform/ProcFs.hpp"
#include "platform/Volume.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace monitor {

namespace {

// The first "cpu" line of /proc/stat as (used, total) ticks.
std::optional<SystemMonitor::Ticks> readTicks() {
  auto text = platform::procfs::readProc("stat");
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  rest = rest.substr(0, rest.find('\n'));
  // The space after "cpu" tells the line for all cores from the per-core lines "cpu0", "cpu1" and
  // so on.
  if (!rest.starts_with("cpu ")) return std::nullopt;
  rest.remove_prefix(4);
  // user nice system idle iowait irq softirq steal
  std::uint64_t v[8] = {};
  for (int i = 0; i < 8; ++i) {
    size_t start = rest.find_first_not_of(' ');
    // The first four counts are required; later ones that are absent stay 0 and so add nothing to
    // the sums.
    if (start == std::string_view::npos) {
      if (i < 4) return std::nullopt;  // older kernels stop after idle
      break;
    }
    // from_chars does not skip blanks, so they are removed before each number.
    rest.remove_prefix(start);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v[i]);
    if (ec != std::errc()) return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  SystemMonitor::Ticks t;
  // Waiting for the disk counts as idle. "cpu 100 0 50 800 50 0 0 0" gives used 150 and total
  // 1000. Guest time, further along the line, is left out because the kernel already includes it
  // in user time.
  t.used = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  t.total = t.used + v[3] + v[4];
  return t;
}


}  // namespace

SystemSnapshot SystemMonitor::snapshot() {
  SystemSnapshot snap;
  if (auto meminfo = platform::procfs::readProc("meminfo")) {
    snap.memTotal = platform::procfs::meminfoBytes(*meminfo, "MemTotal").value_or(0);
  }
  snap.uptime = platform::procfs::uptimeSeconds();
  snap.memUsed = memoryUsed();
  snap.cpu = cpuLoad();
  const platform::VolumeCapacity volume = platform::volumeCapacity(platform::systemPath("/"));
  snap.diskFree = volume.important;
  snap.diskTotal = volume.total;
  return snap;
}

double SystemMonitor::cpuLoad() {
  std::optional<Ticks> now = readTicks();
  if (!now) return 0;
  double load;
  // Rules out a division by zero and an unsigned difference that wraps. From 150 of 1000 ticks to
  // 210 of 1200, the load is 60 / 200 = 0.3.
  if (lastTicks_ && now->total > lastTicks_->total && now->used >= lastTicks_->used) {
    load = static_cast<double>(now->used - lastTicks_->used) /
           static_cast<double>(now->total - lastTicks_->total);
  } else {
    // First call, no tick since the previous one, or a used count that went
    // down: the load since boot.
    load = now->total == 0 ? 0.0 : static_cast<double>(now->used) / static_cast<double>(now->total);
  }
  // Stored after the fallback too, so the next call has a base. A failed read returns earlier and
  // keeps the old ticks; the next load then covers the longer span.
  lastTicks_ = now;
  return std::clamp(load, 0.0, 1.0);
}

std::uint64_t SystemMonitor::memoryUsed() const {
  auto meminfo = platform::procfs::readProc("meminfo");
  if (!meminfo) return 0;
  auto total = platform::procfs::meminfoBytes(*meminfo, "MemTotal");
  auto available = platform::procfs::meminfoBytes(*meminfo, "MemAvailable");
  // The difference is unsigned: more available than total would wrap to a huge figure, so it is
  // reported as 0.
  if (!total || !available || *available > *total) return 0;
  return *total - *available;
}

std::vector<HeavyApp> SystemMonitor::heavyApps(int limit) const {
  std::vector<HeavyApp> heavy;
  // Must come before the casts below, where a negative limit would become a huge size and cut
  // nothing.
  if (limit <= 0) return heavy;
  const pid_t self = ::getpid();
  for (platform::RunningApp& app : platform::runningApplications()) {
    if (!app.regular || app.pid == self) continue;
    HeavyApp h;
    h.id = app.pid;
    h.name = app.localizedName.empty() ? std::string("?") : app.localizedName;
    if (auto status = platform::procfs::taskStatus(app.pid)) h.memory = status->residentBytes.value_or(0);
    // Moved last, because the pid and the name are still read from app above.
    h.app = std::move(app);
    heavy.push_back(std::move(h));
  }
  std::stable_sort(heavy.begin(), heavy.end(),
                   [](const HeavyApp& a, const HeavyApp& b) { return a.memory > b.memory; });
  if (heavy.size() > static_cast<size_t>(limit)) heavy.resize(static_cast<size_t>(limit));
  return heavy;
}

}  // namespace monitor
