#include "shell/Snapshot.hpp"

#include "apps/Protection.hpp"
#include "assistant/Section.hpp"
#include "engine/JunkScanner.hpp"
#include "platform/AtomicFile.hpp"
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

#include <filesystem>
#include <system_error>
#include <utility>

namespace Snapshot {

QImage picture(Store& store) {
  ui::RootView root(store, ui::screens::factory());
  // Laid out as in a window, never put on screen; the view is not live, so
  // no screen is told it appeared and no work starts.
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(kSize);
  root.show();
  if (root.layout() != nullptr) root.layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Opaque: the window's content covers every pixel.
  QImage image(kSize, QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);
  image.fill(Qt::black);
  root.render(&image);
  root.hide();
  return image;
}

bool writePng(const QImage& image, const std::string& file) {
  if (image.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", kPngQuality)) return false;
  return platform::replaceFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               0644);
}

void renderSections(Store& store, const std::string& folder) {
  // Drawn here, one after another (widgets live on this thread); each
  // picture drawn is encoded and written by the task arena while the next
  // one is drawn.
  tbb::task_group writes;
  for (Section section : sections::kAll) {
    store.setSection(section);
    writes.run([image = picture(store), file = folder + "/" + std::string(sections::rawValue(section)) + ".png"] {
      writePng(image, file);
    });
  }
  writes.wait();
}

void render(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  StoreServices services = appStoreServices();
  // The pictures' state object lives for this call only: the repair queued
  // after a graphical start has no place here.
  services.afterCreation = nullptr;
  Store store(std::move(services));
  // The two scans at once; assigned directly: the pictures journal no scan.
  std::vector<LaunchItem> launchItems;
  tbb::task_group protection;
  protection.run([&launchItems] { launchItems = ProtectionScanner::scan(); });
  std::vector<JunkCategory> junk = JunkScanner::scan();
  protection.wait();
  store.setJunk(std::move(junk));
  store.setLaunchItems(std::move(launchItems));
  // Not awaited; the store's end waits for it.
  store.refreshPerformance();
  renderSections(store, folder);
}

}  // namespace Snapshot
