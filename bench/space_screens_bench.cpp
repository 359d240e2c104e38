// Frame times of the storage and clutter screens on a real home: the clutter
// scan's lists (big files, duplicate groups) and the measured space map are
// put into the state object, then the screens are laid out and painted
// offscreen at 1100 × 720 as the window would: the first frame of each
// screen, every frame of a scroll through the whole duplicate list (the
// rows in view are painted), and a tick to its repaint.
//
//   space_screens_bench HOME   (HOME made by make-home DEST --scale 4)
#include "space/ClutterScanner.hpp"
#include "space/DiskIndex.hpp"
#include "space/Duplicates.hpp"
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/ClutterLists.hpp"
#include "ui/screens/ClutterView.hpp"
#include "ui/screens/StorageView.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// The interface thread's own processor time (milliseconds): beside the
// wall-clock frames, it tells the drawing's cost from time spent waiting
// for a core on a loaded machine.
double threadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Lays out and paints what changed in the window, as a frame of the
// window system would (the offscreen platform's backing store).
double frame(QWidget* window) {
  const auto start = Clock::now();
  QCoreApplication::processEvents();
  window->repaint();
  return ms(start);
}

std::unique_ptr<QWidget> host(QWidget* screen) {
  auto w = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(w.get());
  column->setContentsMargins(30, 30, 30, 30);
  column->addWidget(screen);
  w->resize(1100, 720);
  w->show();
  return w;
}

void report(const char* what, std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  const double median = frames[frames.size() / 2];
  const double p99 = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  std::printf("%-34s frames %4zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 16 ms: %zu\n", what, frames.size(),
              median, p99, frames.back(),
              static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; })));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: space_screens_bench HOME\n");
    return 2;
  }
  setenv("HOME", argv[1], 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  ui::motion::setReduced(true);

  ClutterScanner::forceRoots = true;
  auto start = Clock::now();
  const auto files = ClutterScanner::collect(1'048'576);
  auto groups = ClutterScanner::duplicates(files);
  auto big = ClutterScanner::largeFiles(files, 104'857'600);
  const DiskIndex index = DiskIndex::build();
  const auto map = SpaceMap::top(index, 30);
  const StorageReport storage = StorageScanner::scan(index);
  std::printf("scan: %zu files over 1 Mo, %zu big, %zu duplicate groups, %zu folders (%.0f ms, not a frame)\n",
              files.size(), big.size(), groups.size(), map.size(), ms(start));

  StoreServices services = StoreServices::real();
  // The measure above stands for the cached one.
  services.loadResultCache = [map, storage] {
    return std::optional<ResultCache::Loaded>(ResultCache::Loaded{storage, map, {}});
  };
  Store store(services);
  store.loadCachedResults();
  store.setBigFiles(big);
  store.setDuplicates(groups);

  // Clutter screen: first frame on the duplicates tab.
  start = Clock::now();
  auto* clutter = new ui::ClutterView(store);
  clutter->setTab(ui::ClutterView::kDuplicates);
  auto window = host(clutter);
  frame(window.get());
  std::printf("clutter, duplicates tab, first frame: %.2f ms\n", ms(start));

  // Scrolling the whole duplicate list, 60 px a frame.
  ui::DuplicatesView* list = clutter->duplicateList();
  QScrollBar* bar = list->area()->verticalScrollBar();
  std::vector<double> frames, cpu;
  for (int guard = 0; guard < 100000; ++guard) {
    const auto t = Clock::now();
    const double c = threadMs();
    bar->setValue(bar->value() + 60);
    frame(window.get());
    frames.push_back(ms(t));
    cpu.push_back(threadMs() - c);
    if (bar->value() >= bar->maximum()) break;
  }
  report("scroll through duplicates", frames);
  report("  the same, thread CPU time", cpu);

  // The floor: the same window painted again with nothing changed.
  frames.clear();
  for (int i = 0; i < 100; ++i) frames.push_back(frame(window.get()));
  report("repaint, nothing changed", frames);

  // A tick to its repaint, on the last copy of the last group (in view).
  frames.clear();
  cpu.clear();
  for (int i = 0; i < 20 && list->count() > 0; ++i) {
    const std::size_t g = list->count() - 1;
    const QPoint at = list->parts(g, list->copies(g) - 1).tick.center();
    const auto t = Clock::now();
    const double c = threadMs();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->rows()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->rows()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(list->rows(), &press);
    QCoreApplication::sendEvent(list->rows(), &release);
    frame(window.get());
    frames.push_back(ms(t));
    cpu.push_back(threadMs() - c);
  }
  if (!frames.empty()) {
    report("tick a copy", frames);
    report("  the same, thread CPU time", cpu);
  }

  // Big files tab and space map tab: first frame each.
  for (int tab : {ui::ClutterView::kBigFiles, ui::ClutterView::kSpaceMap}) {
    start = Clock::now();
    clutter->setTab(tab);
    frame(window.get());
    std::printf("clutter, tab %d, first frame: %.2f ms\n", tab, ms(start));
  }
  window.reset();

  // Storage screen with the measured folders.
  start = Clock::now();
  auto* storageView = new ui::StorageView(store);
  window = host(storageView);
  frame(window.get());
  std::printf("storage, %zu folders, first frame: %.2f ms\n", store.spaceMap().size(), ms(start));
  return 0;
}
