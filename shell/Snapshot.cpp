#include "shell/Snapshot.hpp"

#include "apps/Protection.hpp"
#include "assistant/Section.hpp"
#include "engine/JunkScanner.hpp"
#include "platform/AtomicFile.hpp"
#include "shell/PngWriter.hpp"
#include "shell/StoreWiring.hpp"
#include "state/Store.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/screens/ScreenFactory.hpp"
#include "state/StoreServices.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

// Qt's `emit` keyword would clash with a member of the task arena's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/task_group.h>
#pragma pop_macro("emit")

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace Snapshot {

namespace {

// Pictures of kSize handed back once written, drawn into again: a fresh
// picture costs a page fault per 4 KiB the first time it is filled, so the
// first few are made on the task arena while the first section is built.
class Canvases {
 public:
  QImage take() {
    {
      std::lock_guard hold(lock_);
      if (!free_.empty()) {
        QImage canvas = std::move(free_.back());
        free_.pop_back();
        return canvas;
      }
    }
    return fresh();
  }
  // A fresh picture filled (so touched) by the calling thread.
  static QImage fresh() {
    QImage canvas(kSize, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(1.0);
    canvas.fill(Qt::black);
    return canvas;
  }
  void give(QImage canvas) {
    std::lock_guard hold(lock_);
    free_.push_back(std::move(canvas));
  }

 private:
  std::mutex lock_;
  std::vector<QImage> free_;
};

// The window's content over one state object, kept from one section to the
// next: the sidebar, the aurora and its blurred backdrop are made once, and
// a change of section only brings the section's own screen.
class Window {
 public:
  explicit Window(Store& store) : root_(store, ui::screens::factory()) {
    // Laid out as in a window, never put on screen; the view is not live, so
    // no screen is told it appeared and no work starts.
    root_.setAttribute(Qt::WA_DontShowOnScreen);
    root_.resize(kSize);
  }

  // The current section into `canvas` (kSize, pixel ratio 1). Shown only
  // while drawn: a screen that comes while the view is hidden is shown with
  // it, as in a view made for that section.
  void draw(QImage& canvas) {
    root_.show();
    if (root_.layout() != nullptr) root_.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Opaque: the window's content covers every pixel.
    canvas.fill(Qt::black);
    root_.render(&canvas);
    root_.hide();
  }

 private:
  ui::RootView root_;
};

// How many pictures are being encoded while the next one is drawn, about.
constexpr int kCanvasesAhead = 3;

// The sections that show what the two scans found.
bool showsScans(Section section) {
  return section == Section::smart || section == Section::cleanup || section == Section::protection;
}

template <typename T>
bool ready(const std::future<T>& scan) {
  return scan.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

QImage picture(Store& store) {
  Window window(store);
  QImage image(kSize, QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);
  window.draw(image);
  return image;
}

bool writePng(const QImage& image, const std::string& file) {
  if (image.isNull()) return false;
  QByteArray bytes;
  if (image.hasAlphaChannel()) {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", kPngQuality)) return false;
  } else {
    bytes = Png::opaque(image);
    if (bytes.isEmpty()) return false;
  }
  return platform::replaceFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               0644);
}

void render(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  StoreServices services = appStoreServices();
  // The pictures' state objects live for this call only: the repair queued
  // after a graphical start has no place here.
  services.afterCreation = nullptr;
  // The sections that show no scan result are drawn while the scans run,
  // over a state object of their own; the scanned one starts on the first
  // section, as the window does, so the sections change in the journal as
  // in the window: the second one first and the last one last.
  Store scanned(services);
  Store plain(std::move(services));
  // Not awaited; the state object's end waits for it.
  scanned.refreshPerformance();
  // The two scans at once, each on a thread of its own (a wait on the task
  // arena below never takes them up). Their results are assigned directly
  // (the pictures journal no scan), from the scanning thread: no view
  // watches the scanned state object before they are in, and this thread
  // leaves it alone until then.
  std::future<void> scans = std::async(std::launch::async, [&scanned] {
    std::future<std::vector<LaunchItem>> protection =
        std::async(std::launch::async, [] { return ProtectionScanner::scan(); });
    scanned.setJunk(JunkScanner::scan());
    scanned.setLaunchItems(protection.get());
  });

  Canvases canvases;
  // Drawn here, one after another (widgets live on this thread); each
  // picture drawn is encoded and written by the task arena while the next
  // one is drawn, then its canvas comes back.
  tbb::task_group writes;
  writes.run([&canvases] {
    for (int i = 0; i < kCanvasesAhead; ++i) canvases.give(Canvases::fresh());
  });
  std::optional<Window> plainWindow, scannedWindow;
  auto draw = [&](Store& store, std::optional<Window>& window, Section section) {
    if (store.section() != section) store.setSection(section);
    if (!window) window.emplace(store);
    struct Job {
      QImage canvas;
      std::string file;
    };
    const std::string file = folder + "/" + std::string(sections::rawValue(section)) + ".png";
    auto job = std::make_shared<Job>(Job{canvases.take(), file});
    window->draw(job->canvas);
    writes.run([job, &canvases] {
      writePng(job->canvas, job->file);
      canvases.give(std::move(job->canvas));
    });
  };
  bool scansDrawn = false;
  auto drawScanned = [&] {
    scans.get();
    for (Section section : sections::kAll) {
      if (showsScans(section)) draw(scanned, scannedWindow, section);
    }
    scansDrawn = true;
  };
  const Section last = sections::kAll.back();
  for (Section section : sections::kAll) {
    if (showsScans(section) || section == last) continue;
    draw(plain, plainWindow, section);
    if (!scansDrawn && ready(scans)) drawScanned();
  }
  if (!scansDrawn) drawScanned();
  draw(plain, plainWindow, last);

  // The screens left behind by a change of section go before their state
  // object, while the last pictures are written.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  plainWindow.reset();
  scannedWindow.reset();
  writes.wait();
}

}  // namespace Snapshot
