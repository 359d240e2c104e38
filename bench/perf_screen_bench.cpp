// The performance screen live in a window over the moving aurora, sampling
// every 2 s on the real machine, for a given number of seconds. Reports the
// time the GUI thread spent in each pass of its event loop: the longest of
// all, and the longest within 200 ms after each published sample (the
// frames that draw the new figures).
//   perf_screen_bench [SECONDS]
#include "state/Store.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/PerformanceView.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  Store store(StoreServices::real());

  ui::AuroraBackground window(ui::theme::tint(sections::tint(Section::performance)));
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(266, 30, 30, 30);
  auto* view = new ui::PerformanceView(store);
  row->addWidget(view);
  window.resize(1100, 720);
  window.show();
  view->appeared();

  QElapsedTimer clock;
  clock.start();
  qint64 passStart = 0;
  qint64 lastSample = -1'000'000;
  std::vector<double> passes, afterSample;
  int samples = 0;
  QObject::connect(&store, &Store::processesChanged, [&] {
    ++samples;
    lastSample = clock.nsecsElapsed();
  });
  auto* dispatcher = QAbstractEventDispatcher::instance();
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { passStart = clock.nsecsElapsed(); });
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
    if (passStart == 0) return;
    const qint64 now = clock.nsecsElapsed();
    const double ms = static_cast<double>(now - passStart) / 1e6;
    passes.push_back(ms);
    if (now - lastSample < 200'000'000) afterSample.push_back(ms);
    passStart = 0;
  });
  QTimer::singleShot(seconds * 1000, &app, [&] {
    view->disappeared();
    app.quit();
  });
  app.exec();

  auto report = [](const char* name, std::vector<double> v) {
    if (v.empty()) {
      std::printf("%s: none\n", name);
      return;
    }
    std::sort(v.begin(), v.end());
    const double p99 = v[static_cast<std::size_t>(static_cast<double>(v.size() - 1) * 0.99)];
    const auto over = std::count_if(v.begin(), v.end(), [](double x) { return x > 16.0; });
    std::printf("%s: passes %zu, median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms %ld\n", name, v.size(),
                v[v.size() / 2], p99, v.back(), static_cast<long>(over));
  };
  std::printf("samples published: %d in %d s\n", samples, seconds);
  report("all passes", passes);
  report("passes within 200 ms of a sample", afterSample);
  return 0;
}
