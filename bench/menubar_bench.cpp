// How long opening the tray panel holds the GUI thread, on the home named by
// HOME (system root from ZELVAN_SYSROOT), with the real engines.
//   menubar_bench [N]   N openings (default 5): for each, the time from the
//                       click to the return of the event loop, and the
//                       longest gap of a 1 ms timer while the preview (a full
//                       junk scan on a worker) and the sample run.
#include "shell/MenuBarView.hpp"
#include "shell/StoreWiring.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Theme.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  Store store(appStoreServices());
  MenuBarView panel(store, [] {}, [] {});
  // As the tray extra prepares it.
  panel.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  panel.prepare();

  // The event loop's heartbeat: the longest time between two ticks.
  Clock::time_point lastTick = Clock::now();
  double longestGap = 0;
  QTimer beat;
  beat.setInterval(1);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, msSince(lastTick));
    lastTick = Clock::now();
  });

  // The machine's own noise: the same heartbeat with nothing to do.
  {
    longestGap = 0;
    lastTick = Clock::now();
    beat.start();
    const auto idle = Clock::now();
    while (msSince(idle) < 2000) app.processEvents(QEventLoop::WaitForMoreEvents);
    beat.stop();
    std::printf("longest event-loop gap idle (2 s): %.2f ms\n", longestGap);
  }
  int previewsDone = 0;
  QObject::connect(&panel, &MenuBarView::previewChanged, [&] { ++previewsDone; });
  std::vector<double> clicks, clickCpus, gaps, previews, cpu;
  for (int i = 0; i < runs; ++i) {
    panel.hide();
    app.processEvents();
    const int expected = previewsDone + 1;
    // The click: what the tray's activation does, then back to the loop.
    const auto start = Clock::now();
    const double clickCpu = threadCpuMs();
    panel.adjustSize();
    panel.show();
    panel.opened();
    app.processEvents();
    clicks.push_back(msSince(start));
    clickCpus.push_back(threadCpuMs() - clickCpu);

    // The preview and the sample run on workers meanwhile.
    longestGap = 0;
    lastTick = Clock::now();
    beat.start();
    const double cpuBefore = threadCpuMs();
    while (previewsDone < expected) app.processEvents(QEventLoop::WaitForMoreEvents);
    beat.stop();
    cpu.push_back(threadCpuMs() - cpuBefore);
    gaps.push_back(longestGap);
    previews.push_back(msSince(start));
  }
  std::printf("openings: %d, preview %lld bytes\n", runs, static_cast<long long>(panel.preview().value_or(-1)));
  std::printf("click to event loop: median %.2f ms, max %.2f ms\n", median(clicks),
              *std::max_element(clicks.begin(), clicks.end()));
  std::printf("GUI thread CPU of the click: median %.2f ms, max %.2f ms\n", median(clickCpus),
              *std::max_element(clickCpus.begin(), clickCpus.end()));
  std::printf("longest event-loop gap while the preview runs: median %.2f ms, max %.2f ms\n", median(gaps),
              *std::max_element(gaps.begin(), gaps.end()));
  std::printf("GUI thread CPU while the preview runs: median %.2f ms\n", median(cpu));
  std::printf("preview wall time: median %.0f ms\n", median(previews));
  return 0;
}
