// One pass of the process monitor, or one whole performance sample, for
// timing against ps and top (bench/proc-bench.sh).
//   proc_bench sample   ProcessMonitor::sample()
//   proc_bench perf     snapshot(), heavyApps(8), MacHealth::read(), sample()
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/SystemMonitor.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool perf = argc > 1 && std::strcmp(argv[1], "perf") == 0;
  std::size_t seen = 0;
  if (perf) {
    monitor::SystemMonitor system;
    const monitor::SystemSnapshot snap = system.snapshot();
    seen += system.heavyApps(8).size();
    const monitor::MacHealth health = monitor::MacHealth::read();
    seen += static_cast<std::size_t>(snap.memTotal != 0) + static_cast<std::size_t>(health.pressure);
  }
  monitor::ProcessMonitor processes;
  seen += processes.sample().size();
  std::printf("%zu\n", seen);
  return 0;
}
