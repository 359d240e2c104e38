// The main window's drawing costs, on the offscreen platform.
//   ui_bench                 one aurora field at 1100 × 720 (median of many),
//                            then one whole-window frame per section of a root
//                            view built with the real screens (the aurora moved
//                            on before each frame, the window painting itself
//                            as the live window does), and beside it the time
//                            of a picture of the window (QWidget::render)
//   ui_bench --window [S] [SECTION]
//                            the live main window on the smart screen (or the
//                            section named, e.g. "performance"), under the
//                            display of the session (Xvfb for ui-idle.sh); quits
//                            after S seconds when given (0: never)
// Times are the interface thread's processor time (milliseconds).
// Runs on a throw-away home (HOME is replaced by a temporary folder) with the
// updater left out, so it reads and writes nothing of the user's.
#include "platform/Defaults.hpp"
#include "state/Store.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/ScreenFactory.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

namespace {

// The interface thread's own processor time: the machine may be shared, and
// time spent waiting for a core is not the drawing's cost.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  }
};

double msSince(Clock::time_point start) { return Clock::now() - start; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A fresh home under the temporary folder, so nothing of the user's is read
// or written; the first-run sheet is marked done.
std::string benchHome;

void throwAwayHome() {
  std::string base = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
  base += "/ui-bench-XXXXXX";
  std::vector<char> path(base.begin(), base.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  benchHome = path.data();
  setenv("HOME", path.data(), 1);
  platform::defaults::set("onboarded", true);
}

ui::Services benchServices() {
  ui::Services s = ui::Services::real();
  s.startUpdater = [] {};  // no network from a benchmark
  return s;
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

int measure() {
  const QSize size(1100, 720);
  const auto colours = ui::AuroraBackground::colours(ui::theme::tint(sections::Tint::teal));
  std::vector<double> field;
  double t = 820'000'000.0;
  for (int i = 0; i < 60; ++i) {
    const auto start = Clock::now();
    const QImage image = ui::AuroraBackground::field(size, ui::AuroraBackground::phase(t), colours);
    field.push_back(msSince(start));
    t += 0.1;
  }
  std::printf("aurora field 1100x720: median %.2f ms (target <= 2 ms)\n", median(field));

  Store store(StoreServices::real());
  ui::RootView root(store, ui::screens::factory());
  root.aurora()->setClock([&t] { return t; });
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(size);
  root.show();
  settle();
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  double worst = 0, worstPicture = 0;
  for (Section s : sections::kAll) {
    store.setSection(s);
    settle();
    // A frame of the window: the aurora moves on, then the window paints
    // itself into its backing store, as the live window does four times a
    // second (the first frame on a section draws its cached layers).
    std::vector<double> times;
    for (int i = 0; i < 16; ++i) {
      t += 0.1;
      root.aurora()->setClock([&t] { return t; });  // the next frame's waves
      const auto start = Clock::now();
      root.repaint();
      if (i > 0) times.push_back(msSince(start));
    }
    // A picture of the window (QWidget::render into an image).
    std::vector<double> pictures;
    for (int i = 0; i < 5; ++i) {
      t += 0.1;
      root.aurora()->setClock([&t] { return t; });
      const auto start = Clock::now();
      root.render(&frame);
      pictures.push_back(msSince(start));
    }
    const double m = median(times), mp = median(pictures);
    worst = std::max(worst, m);
    worstPicture = std::max(worstPicture, mp);
    std::printf("window frame %-12s median %.2f ms   (picture %.2f ms)\n", std::string(sections::rawValue(s)).c_str(),
                m, mp);
    if (qEnvironmentVariableIsSet("UI_BENCH_LAYERS")) {
      int layered = 0, kept = 0, drawn = 0;
      for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!ui::layers::cached(w)) continue;
        ++layered;
        kept += ui::layers::counts(w).kept;
        drawn += ui::layers::counts(w).drawn;
      }
      std::printf("  layers %d, pictures kept %d, drawn %d\n", layered, kept, drawn);
    }
  }
  std::printf("window frame worst section: %.2f ms (target <= 8 ms); picture worst %.2f ms\n", worst, worstPicture);

  // The glass backdrops handed out before each live frame, the aurora moved on.
  std::vector<double> backdrops;
  for (int i = 0; i < 30; ++i) {
    t += 0.1;
    root.aurora()->setClock([&t] { return t; });
    const auto start = Clock::now();
    root.refreshBackdrops();
    backdrops.push_back(msSince(start));
  }
  std::printf("glass backdrops (aurora field included): median %.2f ms\n", median(backdrops));
  return 0;
}

int window(int seconds, const char* section) {
  Store store(StoreServices::real());
  if (section != nullptr) {
    for (Section s : sections::kAll) {
      if (sections::rawValue(s) == section) store.setSection(s);
    }
  }
  ui::RootView root(store, ui::screens::factory());
  root.setWindowTitle(QStringLiteral("Zelvan Clean"));
  root.setMinimumSize(940, 620);
  root.resize(1100, 720);
  root.setLive(true);
  root.show();
  // There is no window manager on a bare X server: ask for the focus, so
  // the window is the active one and its aurora moves.
  root.activateWindow();
  if (seconds > 0) QTimer::singleShot(seconds * 1000, qApp, &QApplication::quit);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowed = argc > 1 && std::strcmp(argv[1], "--window") == 0;
  if (!windowed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  throwAwayHome();
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  ui::ScopedServices services(benchServices());
  int status = 0;
  if (windowed) {
    status = window(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? argv[3] : nullptr);
  } else {
    ui::motion::setReduced(true);  // frames are drawn on demand here
    status = measure();
  }
  std::error_code ignored;
  std::filesystem::remove_all(benchHome, ignored);
  return status;
}
