// The uninstaller's list with many applications: the time to the first
// painted frame of the screen, and the time of each frame while the list
// scrolls through every row (icons are asked for as rows appear and decoded
// on workers). Prints the figures; builds its own bundles, each with an
// ICNS icon, in a temporary folder.
//
//   apps_list_bench [COUNT]     (500 by default)
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include "state/Work.hpp"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "state/Store.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/AppsView.hpp"
#include "state/StoreServices.hpp"

namespace {

// One bundle with an Info.plist naming its ICNS icon.
void makeBundle(const QString& folder, const QString& name, int n, const QByteArray& icon) {
  const QString bundle = folder + "/" + name + ".app";
  // mkpath creates missing parents too, so the first bundle also brings the enclosing applications
  // folder into being.
  QDir().mkpath(bundle + "/Contents/Resources");
  QDir().mkpath(bundle + "/Contents/MacOS");
  QFile plist(bundle + "/Contents/Info.plist");
  if (plist.open(QIODevice::WriteOnly)) {
    // The first arg fills %1 with the number and the second fills %2 with the name, so the
    // identifier matches the bundleID that main gives the same application.
    plist.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.bench.app%1</string>
<key>CFBundleName</key><string>%2</string>
<key>CFBundleIconFile</key><string>icon</string>
</dict></plist>
)")
                    .arg(n)
                    .arg(name)
                    .toUtf8());
  }
  QFile file(bundle + "/Contents/Resources/icon.icns");
  if (file.open(QIODevice::WriteOnly)) file.write(icon);
}

// Draws one rounded square and returns it encoded. Without an ICNS writer the bytes are PNG, still
// stored under the icon.icns name that the plist points to.
QByteArray icnsIcon() {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(90, 120, 240));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
  // Painting has to end before the image is encoded below.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool icns = QImageWriter::supportedImageFormats().contains("icns");
  image.save(&buffer, icns ? "ICNS" : "PNG");
  if (!icns) std::fprintf(stderr, "no ICNS writer: icons written as PNG\n");
  return bytes;
}

// Sorts its own copy, so the caller's frames keep their scroll order. An even count gives the
// upper middle value: of four, the one at index 2.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A value
  // already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  // atoi turns text that is not a number into 0, which max raises to 1.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

  // Deletes the bundles when main returns. Declared before the store and the view, it outlives
  // both.
  QTemporaryDir root;
  const QString folder = root.path() + "/Applications";
  const QByteArray icon = icnsIcon();
  AppList apps;
  for (int i = 0; i < count; ++i) {
    // Padding to four digits makes 7 "Appli 0007", so name order follows number order up to 9999.
    const QString name = QStringLiteral("Appli %1").arg(i, 4, 10, QLatin1Char('0'));
    makeBundle(folder, name, i, icon);
    InstalledApp a;
    // The number is split over two bytes, low one first: 300 gives 44 and 1. Ids stay distinct up
    // to 65,536 applications.
    a.id[0] = static_cast<std::uint8_t>(i & 0xff);
    a.id[1] = static_cast<std::uint8_t>(i >> 8);
    a.url = (folder + "/" + name + ".app").toStdString();
    a.name = name.toStdString();
    a.bundleID = "org.bench.app" + std::to_string(i);
    a.size = 1'000'000 + i;
    apps.push_back(std::move(a));
  }

  StoreServices services = StoreServices::real();
  // Only the listing is replaced, and the lambda holds its own copy of the list.
  services.listApps = [apps] { return apps; };
  Store store(services);
  // Loading finishes asynchronously, so the loop below keeps events turning until the future is
  // done; one more pass then delivers what was posted at the end.
  auto loaded = store.loadApps();
  while (!loaded.isFinished()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();

  // Started before the view is built, so the first-frame figure covers construction, layout and
  // painting.
  QElapsedTimer clock;
  clock.start();
  ui::AppsView view(store);
  view.resize(1040, 660);
  QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::black);
  view.render(&frame);
  const double first = clock.nsecsElapsed() / 1e6;

  // Scroll one screenful at a time, letting decoded icons land between
  // frames, and time each frame of the list.
  QScrollBar* bar = view.list()->verticalScrollBar();
  std::vector<double> frames;
  QImage listFrame(view.list()->size(), QImage::Format_ARGB32_Premultiplied);
  // Starting at 0 gives at least one frame even when all rows fit and the maximum is 0.
  for (int value = 0; value <= bar->maximum(); value += 120) {
    QCoreApplication::processEvents();
    bar->setValue(value);
    QElapsedTimer f;
    // Started after the events and the move, so a frame's time holds only the fill and the
    // painting.
    f.start();
    listFrame.fill(Qt::black);
    view.list()->render(&listFrame);
    frames.push_back(f.nsecsElapsed() / 1e6);
  }
  // Lets the workers finish, then delivers their results while the view and store still exist.
  work::shared().waitForDone();
  QCoreApplication::processEvents();
  // On an empty list this is the end iterator, hence the checks before it is read.
  const auto worstAt = std::max_element(frames.begin(), frames.end());
  const double worst = frames.empty() ? 0 : *worstAt;
  const long worstIndex = frames.empty() ? -1 : static_cast<long>(worstAt - frames.begin());
  const long over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; });
  std::printf(
      "applications %d\nfirst frame %.1f ms\nscroll frames %zu, median %.2f ms, worst %.2f ms (frame %ld), over 16 ms: "
      "%ld\n",
      count, first, frames.size(), median(frames), worst, worstIndex, over);
  return 0;
}
