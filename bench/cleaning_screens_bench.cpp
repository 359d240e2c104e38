// Frame times of the cleaning and history screens on a large home.
//
//   cleaning_screens_bench HOME [ROUNDS [PICTURES]]
//
// HOME is a home made by make-home (its junk is scanned once, untimed). The
// program reports, over ROUNDS rounds (default 7), the median and worst of:
// the cleaning screen's first frame after the junk is published, unfolding
// its largest category, one tick until its repaint, the history screen's
// first frame over 200 sessions of 50 items, and every frame of a scroll
// through a history of 500 sessions of 20 items (every tenth unfolded), 60
// px a frame, with the count of frames over 16 ms (and the same window
// repainted with nothing changed, the floor). A frame is the whole
// window laid out at 1100 × 720 and painted into an image, as on screen (the
// scroll: what changed repainted in the shown window).
// With PICTURES, the screens with that junk are also saved there as PNG.
#include "engine/History.hpp"
#include "engine/JunkScanner.hpp"
#include "platform/Uuid.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/CleanupView.hpp"
#include "ui/screens/HistoryView.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Lays the window out and paints it, as one frame.
// Time spent laying out and painting in the frames so far.
double layoutMs = 0;
double paintMs = 0;

QImage frame(QWidget* window) {
  const auto t0 = Clock::now();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (window->layout() != nullptr) window->layout()->activate();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const auto t1 = Clock::now();
  layoutMs += ms(t0, t1);
  struct Painted {
    Clock::time_point start = Clock::now();
    ~Painted() { paintMs += ms(start, Clock::now()); }
  } painted;
  QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(14, 16, 22));
  window->render(&image);
  return image;
}

std::unique_ptr<QWidget> windowFor(QWidget* screen) {
  auto w = std::make_unique<QWidget>();
  w->setAttribute(Qt::WA_DontShowOnScreen);
  auto* column = new QVBoxLayout(w.get());
  column->setContentsMargins(266, 30, 30, 30);  // the sidebar's room
  column->addWidget(screen);
  w->resize(1100, 720);
  w->show();
  frame(w.get());
  return w;
}

struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  void print(const char* name, double budget) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-38s median %7.2f ms  worst %7.2f ms  (budget %g ms)\n", name, median, values.back(), budget);
  }
  void printFrames(const char* name) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    const auto over = std::count_if(values.begin(), values.end(), [](double v) { return v > 16; });
    std::printf("%-38s frames %4zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 16 ms: %td\n", name,
                values.size(), median, p99, values.back(), over);
  }
};

// The list of a screen that scrolls furthest.
QScrollBar* longestBar(QWidget* screen) {
  QScrollBar* longest = nullptr;
  for (auto* area : screen->findChildren<QScrollArea*>()) {
    QScrollBar* bar = area->verticalScrollBar();
    if (longest == nullptr || bar->maximum() > longest->maximum()) longest = bar;
  }
  return longest;
}

std::vector<CleanSession> sessions(std::size_t count, std::size_t items) {
  std::vector<CleanSession> out;
  const auto now = std::chrono::system_clock::now();
  for (std::size_t s = 0; s < count; ++s) {
    CleanSession session;
    session.id = platform::newUuidString();
    session.date = now - std::chrono::hours(s);
    session.reason = s % 7 == 0 ? "uninstall" : "clean";
    for (std::size_t i = 0; i < items; ++i) {
      CleanedItem item;
      item.id = platform::newUuidString();
      item.path = "~/Library/Caches/com.vendor" + std::to_string(s) + ".app/file" + std::to_string(i) + ".bin";
      item.trashPath = i % 2 == 0 ? "~/.Trash/file" + std::to_string(i) + ".bin" : "";
      item.size = static_cast<std::int64_t>((i * 7919) % 5000) * 1000;
      item.restorable = i % 2 == 0;
      session.items.push_back(item);
    }
    out.push_back(std::move(session));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s HOME [ROUNDS]\n", argv[0]);
    return 2;
  }
  setenv("HOME", argv[1], 1);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  ui::motion::setReduced(true);

  const std::vector<JunkCategory> junk = JunkScanner::scan();
  std::size_t largest = 0;
  std::size_t items = 0;
  for (std::size_t i = 0; i < junk.size(); ++i) {
    items += junk[i].items.size();
    if (junk[i].items.size() > junk[largest].items.size()) largest = i;
  }
  if (junk.empty()) {
    std::fprintf(stderr, "no junk found under %s\n", argv[1]);
    return 1;
  }
  std::printf("junk: %zu categories, %zu items, largest \"%s\" with %zu items\n", junk.size(), items,
              junk[largest].id.c_str(), junk[largest].items.size());

  StoreServices services = StoreServices::real();
  const std::vector<CleanSession> history = sessions(200, 50);
  auto shownHistory = std::make_shared<std::vector<CleanSession>>(history);
  services.sessions = [shownHistory] { return *shownHistory; };
  Store store(services);

  Figures first, unfold, tick, historyFirst;
  for (int r = 0; r < rounds; ++r) {
    store.setJunk({});
    auto* view = new ui::CleanupView(store);
    auto window = windowFor(view);
    auto t0 = Clock::now();
    layoutMs = paintMs = 0;
    store.setJunk(junk);
    const double published = ms(t0, Clock::now());
    frame(window.get());
    first.add(ms(t0, Clock::now()));
    if (getenv("BENCH_DETAIL") != nullptr)
      std::printf("  first frame: publish %.1f, layout %.1f, paint %.1f ms\n", published, layoutMs, paintMs);

    ui::JunkCategoryCard* card = view->cards()[largest];
    t0 = Clock::now();
    card->foldButton()->click();
    frame(window.get());
    unfold.add(ms(t0, Clock::now()));

    ui::JunkItemList* list = card->itemList();
    const QRect box = list->checkRect(0);
    t0 = Clock::now();
    list->clickRow(0, box.center());
    frame(window.get());
    tick.add(ms(t0, Clock::now()));
    if (argc > 3 && r == 0) {
      for (QSize size : {QSize(1100, 720), QSize(940, 620)}) {
        window->resize(size);
        frame(window.get()).save(QStringLiteral("%1/cleanup-%2x%3.png").arg(argv[3]).arg(size.width()).arg(size.height()));
      }
      window->resize(1100, 720);
    }
  }

  store.loadHistory();
  while (store.sessions().size() != history.size()) QApplication::processEvents();
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    layoutMs = paintMs = 0;
    auto* view = new ui::HistoryView(store);
    const double built = ms(t0, Clock::now());
    auto window = windowFor(view);
    historyFirst.add(ms(t0, Clock::now()));
    if (getenv("BENCH_DETAIL") != nullptr)
      std::printf("  history: build %.1f, layout %.1f, paint %.1f ms\n", built, layoutMs, paintMs);
    if (argc > 3 && r == 0) {
      view->fold(store.sessions()[0].id);
      frame(window.get()).save(QStringLiteral("%1/history-1100x720.png").arg(argv[3]));
    }
  }

  // Scrolling a long history in a shown window, as the window system would
  // repaint it.
  *shownHistory = sessions(500, 20);
  store.loadHistory();
  while (store.sessions().size() != shownHistory->size()) QApplication::processEvents();
  Figures scroll, still;
  double scrollParts[3] = {0, 0, 0};  // moving the list, its events, the repaint
  {
    auto* view = new ui::HistoryView(store);
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(266, 30, 30, 30);
    column->addWidget(view);
    window->resize(1100, 720);
    window->show();
    for (std::size_t i = 0; i < store.sessions().size(); i += 10) view->fold(store.sessions()[i].id);
    QApplication::processEvents();
    window->repaint();
    for (int guard = 0; guard < 100000; ++guard) {
      QScrollBar* bar = longestBar(view);
      if (bar == nullptr || bar->value() >= bar->maximum()) break;
      const auto t0 = Clock::now();
      bar->setValue(bar->value() + 60);
      const auto t1 = Clock::now();
      QApplication::processEvents();
      const auto t2 = Clock::now();
      window->repaint();
      scroll.add(ms(t0, Clock::now()));
      scrollParts[0] += ms(t0, t1);
      scrollParts[1] += ms(t1, t2);
      scrollParts[2] += ms(t2, Clock::now());
    }
    // The floor: the same window painted again with nothing changed.
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      QApplication::processEvents();
      window->repaint();
      still.add(ms(t0, Clock::now()));
    }
  }

  first.print("cleaning: first frame after the junk", 100);
  unfold.print("cleaning: unfold the largest category", 100);
  tick.print("cleaning: tick to repaint", 16);
  historyFirst.print("history: first frame (200 x 50)", 100);
  if (!scroll.values.empty()) scroll.printFrames("history: scroll (500 x 20)");
  if (!still.values.empty()) still.printFrames("history: repaint, nothing changed");
  if (getenv("BENCH_DETAIL") != nullptr && !scroll.values.empty())
    std::printf("  history scroll: move %.0f, events %.0f, repaint %.0f ms in all\n", scrollParts[0], scrollParts[1],
                scrollParts[2]);
  return 0;
}
