// The performance screen live in a window over the moving aurora, sampling
// every 2 s on the real machine, for a given number of seconds. Reports the
// time of each frame of the window (its update request: layout, paint,
// flush), of the frames within 500 ms after a published sample, and of
// every event handled.
//   perf_screen_bench [SECONDS] [plain]    ("plain": a still dark window
//   instead of the aurora, to tell the screen's share from the aurora's)
#include "state/Store.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/PerformanceView.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the handling of every event at the outermost level of delivery: a
// frame is the handling of the window's update request (layout, paint of
// every widget, flush).
class TimedApp : public QApplication {
 public:
  using QApplication::QApplication;
  QElapsedTimer clock;
  qint64 lastSample = -1'000'000'000;
  std::vector<double> frames, framesAfterSample, events;
  QWidget* window = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    const qint64 start = clock.nsecsElapsed();
    const bool done = QApplication::notify(receiver, event);
    const qint64 end = clock.nsecsElapsed();
    --depth_;
    const double ms = static_cast<double>(end - start) / 1e6;
    events.push_back(ms);
    if (receiver == window && event->type() == QEvent::UpdateRequest) {
      frames.push_back(ms);
      if (start - lastSample < 500'000'000) framesAfterSample.push_back(ms);
    }
    return done;
  }

 private:
  int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  TimedApp app(argc, argv);
  ui::theme::applyApplicationLook(app);
  Store store(StoreServices::real());

  const bool plain = argc > 2 && std::string(argv[2]) == "plain";
  std::unique_ptr<QWidget> owner;
  if (plain) {
    owner = std::make_unique<QWidget>();
    owner->setAutoFillBackground(true);
    QPalette dark = owner->palette();
    dark.setColor(QPalette::Window, QColor(14, 16, 22));
    owner->setPalette(dark);
  } else {
    owner = std::make_unique<ui::AuroraBackground>(ui::theme::tint(sections::tint(Section::performance)));
  }
  QWidget& window = *owner;
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(266, 30, 30, 30);
  auto* view = new ui::PerformanceView(store);
  row->addWidget(view);
  window.resize(1100, 720);
  window.show();
  app.window = &window;
  view->appeared();

  int samples = 0;
  app.clock.start();
  QObject::connect(&store, &Store::processesChanged, [&] {
    ++samples;
    app.lastSample = app.clock.nsecsElapsed();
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
    std::printf("%s: %zu, median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms %ld\n", name, v.size(),
                v[v.size() / 2], p99, v.back(), static_cast<long>(over));
  };
  std::printf("samples published: %d in %d s\n", samples, seconds);
  report("frames", app.frames);
  report("frames within 500 ms of a sample", app.framesAfterSample);
  report("events", app.events);
  return 0;
}
