// What the state object adds to the engines, on the home named by HOME
// (system root from ZELVAN_SYSROOT).
//   store_bench direct         one junk scan and Trash measure, called directly
//   store_bench store          the same through Store::scanJunk, until `junk` is published
//   store_bench compare [N]    both, alternately, N times each in one process: medians and ratio
//   store_bench responsive     a 10 ms timer on the Store's thread while the smart scan,
//                              the storage measure and the clutter scan run: the longest gap
//   store_bench quit [MS]      the application's end MS ms (default 2000) into a junk scan:
//                              scans cancelled, removals awaited, the Store destroyed; timed
//                              from the quit
#include "engine/Files.hpp"
#include "engine/JunkScanner.hpp"
#include "state/Store.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop until `future` has finished.
void await(const QFuture<void>& future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

double direct() {
  const auto start = Clock::now();
  const auto junk = JunkScanner::scan();
  const auto trash = Files::size(Files::home() + "/.Trash");
  const double seconds = secondsSince(start);
  if (junk.empty() && trash < 0) std::puts("");  // keep the results alive
  return seconds;
}

// How long the engines took on the Store's worker, last scan.
double workerSeconds = 0;

// The real services, with the junk scan timed where it runs.
StoreServices timedServices() {
  StoreServices services = StoreServices::real();
  services.scanJunk = [scan = services.scanJunk](const platform::Cancel& cancel) {
    const auto start = Clock::now();
    auto junk = scan(cancel);
    workerSeconds = secondsSince(start);
    return junk;
  };
  services.fileSize = [size = services.fileSize](const std::string& path, const platform::Cancel& cancel) {
    const auto start = Clock::now();
    const auto bytes = size(path, cancel);
    workerSeconds += secondsSince(start);
    return bytes;
  };
  return services;
}

// From the call to the publication of `junk`.
double throughStore(Store& store) {
  double published = -1;
  const auto start = Clock::now();
  const auto connection =
      QObject::connect(&store, &Store::junkChanged, [&] { published = secondsSince(start); });
  await(store.scanJunk());
  QObject::disconnect(connection);
  return published;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int compare(Store& store, int rounds) {
  std::vector<double> plain, stored, worker;
  direct();  // warm the caches once for both
  for (int i = 0; i < rounds; ++i) {
    // Alternate which goes first, so neither always finds warmer caches.
    if (i % 2 == 0) {
      plain.push_back(direct());
      stored.push_back(throughStore(store));
    } else {
      stored.push_back(throughStore(store));
      plain.push_back(direct());
    }
    worker.push_back(workerSeconds);
  }
  const double p = median(plain), s = median(stored);
  std::printf("rounds %d\ndirect median %.4f s (min %.4f, max %.4f)\n", rounds, p,
              *std::min_element(plain.begin(), plain.end()), *std::max_element(plain.begin(), plain.end()));
  std::printf("store  median %.4f s (min %.4f, max %.4f)\n", s, *std::min_element(stored.begin(), stored.end()),
              *std::max_element(stored.begin(), stored.end()));
  std::vector<double> hop;
  for (std::size_t i = 0; i < stored.size(); ++i) hop.push_back(stored[i] - worker[i]);
  std::printf("engines on the Store's worker median %.4f s\n", median(worker));
  std::printf("added by the Store (publication minus engines) median %.2f ms, max %.2f ms\n", median(hop) * 1000,
              *std::max_element(hop.begin(), hop.end()) * 1000);
  std::printf("ratio store/direct %.3f\n", s / p);
  return 0;
}

// CPU time the calling thread has used.
double threadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int responsive(Store& store) {
  // A gap is the wall time between two ticks; the thread's own CPU time in
  // it tells work on the Store's thread from a thread the machine did not run.
  struct Gap {
    double ms = 0, cpuMs = 0, at = 0;
  };
  std::vector<Gap> gaps;
  long ticks = 0;
  Clock::time_point last = Clock::now();
  double lastCpu = threadCpuMs();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  Clock::time_point started;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    const double cpu = threadCpuMs();
    gaps.push_back({std::chrono::duration<double, std::milli>(now - last).count(), cpu - lastCpu,
                    std::chrono::duration<double>(now - started).count()});
    last = now;
    lastCpu = cpu;
    ++ticks;
  });
  const auto start = Clock::now();
  started = start;
  timer.start();
  last = Clock::now();
  lastCpu = threadCpuMs();
  const std::vector<std::pair<const char*, QFuture<void>>> actions = {
      {"smartScan", store.smartScan()}, {"loadStorage", store.loadStorage()}, {"scanClutter", store.scanClutter()}};
  std::vector<double> finished(actions.size(), -1);
  for (;;) {
    bool all = true;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].second.isFinished()) {
        if (finished[i] < 0) finished[i] = secondsSince(start);
      } else {
        all = false;
      }
    }
    if (all) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  timer.stop();
  for (std::size_t i = 0; i < actions.size(); ++i) std::printf("%-12s done after %.3f s\n", actions[i].first, finished[i]);
  std::printf("junk categories %zu, space map %zu, big files %zu, duplicate groups %zu\n", store.junk().size(),
              store.spaceMap().size(), store.bigFiles().size(), store.duplicates().size());
  std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.ms > b.ms; });
  const double maxGap = gaps.empty() ? 0 : gaps.front().ms;
  std::printf("ticks %ld in %.3f s, longest gap %.1f ms\n", ticks, secondsSince(start), maxGap);
  for (std::size_t i = 0; i < std::min<std::size_t>(gaps.size(), 5); ++i) {
    std::printf("  gap %.1f ms at %.3f s, the thread ran %.1f ms of it\n", gaps[i].ms, gaps[i].at, gaps[i].cpuMs);
  }
  return maxGap <= 50 ? 0 : 1;
}

// The steps of the application's end, `delayMs` into a junk scan.
int quitDuringScan(int delayMs) {
  auto store = std::make_unique<Store>(timedServices());
  const auto started = Clock::now();
  store->scanJunk();
  while (secondsSince(started) * 1000 < delayMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const bool scanning = store->scanningJunk();
  const auto quit = Clock::now();
  store->cancelScans();
  await(store->waitForIdle());
  store.reset();
  std::printf("quit %d ms into the scan (still scanning: %s): ended %.3f s after the quit\n", delayMs,
              scanning ? "yes" : "no", secondsSince(quit));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "direct") {
    std::printf("direct %.4f s\n", direct());
    return 0;
  }
  if (mode != "store" && mode != "compare" && mode != "responsive" && mode != "quit") {
    std::fprintf(stderr, "usage: store_bench direct|store|compare [N]|responsive|quit [MS]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  if (mode == "quit") return quitDuringScan(argc > 2 ? std::max(0, std::atoi(argv[2])) : 2000);
  int status = 0;
  {
    Store store(timedServices());
    if (mode == "store") {
      std::printf("store %.4f s\n", throughStore(store));
    } else if (mode == "compare") {
      status = compare(store, argc > 2 ? std::max(1, std::atoi(argv[2])) : 15);
    } else {
      status = responsive(store);
    }
  }
  return status;
}
