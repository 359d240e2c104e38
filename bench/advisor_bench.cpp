// Times the advisor's analysis on the home named by HOME (system root from
// ZELVAN_SYSROOT): processes handed in (one sample taken before timing),
// login items off. Prints the median and best of the runs, and the time the
// usage facts of the installed applications (AppUsage::of) take alone.
#include "assistant/Advisor.hpp"
#include "assistant/AppUsage.hpp"
#include "assistant/UsageProfile.hpp"
#include "platform/Bundle.hpp"
#include "engine/Journal.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/SystemMonitor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-12s median %.2f ms, best %.2f ms over %zu runs\n", what, times[times.size() / 2], times.front(),
              times.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  monitor::ProcessMonitor processMonitor;
  const std::vector<monitor::ProcInfo> processes = processMonitor.sample();
  const monitor::MacHealth health = monitor::MacHealth::read();
  monitor::SystemMonitor systemMonitor;
  const monitor::SystemSnapshot snapshot = systemMonitor.snapshot();

  std::vector<double> analysis, usage;
  std::size_t bundles = 0, advice = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    const AdvisorReport report = Advisor::analyze(processes, health, snapshot, 0, false);
    analysis.push_back(msSince(start));
    advice = report.advice.size();

    start = std::chrono::steady_clock::now();
    const std::vector<std::string> paths = platform::applicationBundles();
    for (const std::string& path : paths) (void)AppUsage::of(path);
    usage.push_back(msSince(start));
    bundles = paths.size();
  }
  Journal::flush();
  std::printf("%zu bundles, %zu advice\n", bundles, advice);
  print("analyze", analysis);
  print("AppUsage::of", usage);
  return 0;
}
