#include "ui/foundation/AppIcons.hpp"

#include "apps/AppScanner.hpp"
#include "state/Work.hpp"
#include "ui/foundation/Symbols.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
namespace {

struct Waiter {
  std::optional<QPointer<QObject>> receiver;  // none given: always called
  std::function<void()> ready;
};

// One icon at one size: decoding, or done (the decoded picture or the
// generic one). Touched on the GUI thread only.
struct Entry {
  bool done = false;
  QPixmap pixmap;
  std::vector<Waiter> waiters;
};

QHash<QString, Entry>& cache() {
  static QHash<QString, Entry> entries;
  return entries;
}

qreal pixelRatio() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? qApp->devicePixelRatio() : 1.0;
}

// The picture of an icon file at `pixels` × `pixels`, or a null image. Files
// holding several sizes (ICNS, ICO) give the smallest one that is at least
// as large as asked, else the largest.
QImage decode(const QString& file, int pixels) {
  QImageReader reader(file);
  reader.setDecideFormatFromContent(true);
  const int count = reader.imageCount();
  if (count > 1) {
    int best = -1;
    int bestSide = 0;
    for (int i = 0; i < count; ++i) {
      if (!reader.jumpToImage(i)) break;
      const QSize s = reader.size();
      const int side = std::max(s.width(), s.height());
      if (side <= 0) continue;
      const bool better = best < 0 || (bestSide < pixels ? side > bestSide : (side >= pixels && side < bestSide));
      if (better) {
        best = i;
        bestSide = side;
      }
    }
    if (best >= 0) reader.jumpToImage(best);
  }
  QImage image = reader.read();
  if (image.isNull()) {
    // Some readers cannot jump back: read the file again from its start.
    QImageReader again(file);
    again.setDecideFormatFromContent(true);
    image = again.read();
  }
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
              .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter p(&square);
  p.drawImage(QPointF((pixels - image.width()) / 2.0, (pixels - image.height()) / 2.0), image);
  return square;
}

void finish(const QString& key, const QImage& image, int size, qreal ratio) {
  auto it = cache().find(key);
  if (it == cache().end()) return;
  if (!image.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    it->pixmap = pixmap;
  } else {
    it->pixmap = AppIcons::generic(size);
  }
  it->done = true;
  std::vector<Waiter> waiters = std::move(it->waiters);
  it->waiters.clear();
  for (Waiter& w : waiters) {
    if (w.ready && (!w.receiver || *w.receiver)) w.ready();
  }
}

}  // namespace

QPixmap AppIcons::icon(const std::string& bundle, int size, QObject* receiver, std::function<void()> ready) {
  const qreal ratio = pixelRatio();
  const int pixels = std::max(1, int(std::lround(size * ratio)));
  const QString key = QString::fromStdString(bundle) + QLatin1Char('|') + QString::number(pixels);
  auto it = cache().find(key);
  if (it != cache().end() && it->done) return it->pixmap;

  Waiter waiter{receiver != nullptr ? std::optional<QPointer<QObject>>(QPointer<QObject>(receiver)) : std::nullopt,
                std::move(ready)};
  if (it != cache().end()) {
    it->waiters.push_back(std::move(waiter));
    return generic(size);
  }
  Entry entry;
  entry.waiters.push_back(std::move(waiter));
  cache().insert(key, std::move(entry));

  work::then<QImage>(
      work::shared(), work::Priority::utility, QCoreApplication::instance(),
      [bundle, pixels] {
        // The bundle's icon file, or the generic name when it names none.
        const std::string file = IconCache::icon(bundle);
        QImage image;
        if (file != IconCache::kGenericIcon) image = decode(QString::fromStdString(file), pixels);
        return image;
      },
      [key, size, ratio](QImage image) { finish(key, image, size, ratio); });
  return generic(size);
}

QPixmap AppIcons::generic(int size) {
  const qreal ratio = pixelRatio();
  QPixmap pixmap = QPixmap::fromImage(symbols::genericApplication(std::max(1, int(std::lround(size * ratio)))));
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

namespace parts {

QLabel* appIcon(const std::string& bundle, int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setFixedSize(size, size);
  QPointer<QLabel> guard = icon;
  icon->setPixmap(AppIcons::icon(bundle, size, icon, [guard, bundle, size] {
    if (guard) guard->setPixmap(AppIcons::icon(bundle, size));
  }));
  return icon;
}

}  // namespace parts
}  // namespace ui
