/*
 * Turns a symbol name, a pixel size and a colour into a picture and remembers the result. A
 * request first looks in a shared cache; on a miss the name is tried as an icon file, then as a
 * drawn symbol, then as a composition built from another symbol, and a grey dot ends the chain.
 * Compositions call back into the same chain for their inner symbol. The cache is guarded by a
 * mutex that is free while a picture is being rendered, because rendering may itself ask for
 * cached pictures.
 */
#include "ui/foundation/Symbols.hpp"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>
#include <optional>

// Q_INIT_RESOURCE can't be used inside a namespace, so this function stands outside.
static void initBreezeResource() { Q_INIT_RESOURCE(breeze); }

namespace ui::symbols {
namespace {

// Design name → Breeze file under breeze-dark (without ".svg").
const QHash<QString, QString>& breezeTable() {
  // Several names may share one file, as "trash" variants need not but "hammer" and "hammer.fill"
  // do. A name found here wins over the drawn symbols and the compositions.
  static const QHash<QString, QString> table = {
      {"internaldrive", "devices/22/drive-harddisk"},
      {"internaldrive.fill", "devices/22/drive-harddisk"},
      {"externaldrive", "devices/22/drive-harddisk"},
      {"hand.raised", "actions/22/hand"},
      {"clock.arrow.circlepath", "actions/22/backup"},
      {"gearshape", "actions/22/settings-configure"},
      {"gearshape.2", "actions/22/view-process-system"},
      {"gauge.with.dots.needle.67percent", "actions/22/speedometer"},
      {"brain.head.profile", "actions/22/games-hint"},
      {"list.bullet.rectangle", "actions/22/format-list-unordered"},
      {"lock.fill", "actions/22/lock"},
      {"lock.open.fill", "actions/22/unlock"},
      {"xmark", "actions/22/edit-delete-remove"},
      {"xmark.circle.fill", "actions/22/window-close"},
      {"calendar", "actions/22/view-calendar"},
      {"doc.text", "actions/22/view-pim-notes"},
      {"doc.fill", "actions/22/document-multiple"},
      {"chevron.up", "actions/22/arrow-up"},
      {"chevron.down", "actions/22/arrow-down"},
      {"magnifyingglass", "actions/22/edit-find"},
      {"trash", "actions/22/edit-delete"},
      {"trash.fill", "places/22/user-trash"},
      {"tray.full", "places/22/mail-folder-inbox"},
      {"tray.full.fill", "places/22/mail-folder-inbox"},
      {"archivebox", "mimetypes/22/application-x-archive"},
      {"archivebox.fill", "mimetypes/22/application-x-archive"},
      {"shippingbox", "mimetypes/22/package-x-generic"},
      {"shippingbox.fill", "mimetypes/22/package-x-generic"},
      {"key", "mimetypes/22/application-pgp-keys"},
      {"eye.slash", "actions/22/view-hidden"},
      {"terminal", "actions/22/akonadiconsole"},
      {"wrench.and.screwdriver", "actions/22/tools"},
      {"hammer", "actions/22/code-context"},
      {"hammer.fill", "actions/22/code-context"},
      {"iphone", "devices/22/smartphone"},
      {"externaldrive.badge.icloud", "actions/22/cloud-upload"},
      {"puzzlepiece.extension", "actions/22/plugins"},
      {"safari", "actions/22/compass"},
      {"globe", "actions/22/globe"},
      {"circle.hexagongrid", "actions/22/hexagon-shape"},
      {"arrow.down.doc", "actions/22/download"},
      {"thermometer.medium", "status/22/temperature-normal"},
      {"battery.100.bolt", "status/22/battery-100-charging"},
      {"battery.75", "status/22/battery-080"},
      {"cloud", "status/22/cloudstatus"},
      {"network", "devices/22/network-wired"},
      {"list.bullet.clipboard", "actions/22/view-task"},
      {"chart.line.uptrend.xyaxis", "actions/22/office-chart-line"},
      {"bag.fill", "actions/22/amarok_cart_view"},
      {"applelogo", "devices/22/computer"},
      {"apple.logo", "devices/22/computer"},
      // The insides of compositions.
      {"questionmark", "actions/22/question"},
      {"checkmark", "actions/22/checkmark"},
      {"folder", "places/22/folder"},
  };
  return table;
}

// The names render() passes on to drawSymbol(). This list and the drawing code must agree: a name
// missing here is not drawn, and one that drawSymbol() refuses falls through to the next attempt.
const QStringList& drawnNames() {
  static const QStringList names = {
      "sparkles", "square.grid.2x2", "square.grid.2x2.fill", "shield", "shield.lefthalf.filled",
      "checkmark.shield.fill", "lock.shield", "exclamationmark.triangle.fill", "checkmark.seal.fill", "square",
      "checkmark.square.fill", "minus.square.fill", "memorychip", "drop", "drop.fill", "arrow.down.circle",
      "arrow.down.circle.fill", "arrow.up.circle.fill", "folder.badge.questionmark"};
  return names;
}

// A new QImage holds undefined pixels, so it has to be cleared before anything is painted or cut
// out.
QImage transparent(int px) {
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A Breeze file rendered at px and filled with the colour.
QImage breeze(const QString& path, int px, const std::optional<QColor>& color) {
  static std::once_flag once;
  // The resource must be registered before the first ":/breeze/" path is opened; call_once does so
  // even when threads race.
  std::call_once(once, [] { initBreezeResource(); });
  QImage img = transparent(px);
  QSvgRenderer renderer(QStringLiteral(":/breeze/") + path + QStringLiteral(".svg"));
  // A null image tells render() to try another way.
  if (!renderer.isValid()) return QImage();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p, QRectF(0, 0, px, px));
  if (color) {
    // SourceIn keeps the alpha already painted and replaces the colour, so the icon's own colours
    // vanish and its smooth edges stay. Without a colour the icon keeps its own.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), *color);
  }
  return img;
}

QImage dot(int px) {
  QImage img = transparent(px);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x98, 0x98, 0x9D));
  // At 22 pixels the dot is 6.16 across; at tiny sizes it stays at least 2. Its grey does not
  // follow the caller's colour.
  const double d = std::max(2.0, px * 0.28);
  p.drawEllipse(QRectF((px - d) / 2, (px - d) / 2, d, d));
  return img;
}

// Declared ahead because composed() and render() call each other.
QImage render(const QString& name, int px, const QColor& color);

// "X.circle" and "X.circle.fill" from X.
QImage composed(const QString& name, int px, const QColor& color) {
  const bool fill = name.endsWith(QStringLiteral(".circle.fill"));
  // 12 and 7 are the lengths of the two suffixes: "checkmark.circle.fill" leaves "checkmark".
  const QString inner = name.left(name.size() - (fill ? 12 : 7));
  // Refusing here gives the plain dot for an unknown inner name, not a ring around a dot.
  if (!known(inner)) return QImage();
  const double unit = px / 22.0;
  QImage img = transparent(px);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // At 22 pixels the inner symbol is 12 pixels wide and starts at 5, 5.
  const int innerPx = std::max(1, static_cast<int>(std::lround(px * 0.55)));
  const QPointF corner((px - innerPx) / 2.0, (px - innerPx) / 2.0);
  if (fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(unit, unit, px - 2 * unit, px - 2 * unit));
    // DestinationOut removes the disc wherever the inner symbol is opaque. Just its alpha counts,
    // so it is rendered in solid black whatever the caller's colour.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(corner, render(inner, innerPx, Qt::black));
  } else {
    p.setPen(QPen(color, 1.6 * unit));
    p.setBrush(Qt::NoBrush);
    // The line's centre is 1.8 units in and half its width is 0.8, so the ring's outer edge lies 1
    // unit in, like the disc's.
    p.drawEllipse(QRectF(1.8 * unit, 1.8 * unit, px - 3.6 * unit, px - 3.6 * unit));
    p.drawImage(corner, render(inner, innerPx, color));
  }
  return img;
}

// The order matters: "xmark.circle.fill" has a table entry, so its icon is used and the
// composition is tried just when that icon fails to load.
QImage render(const QString& name, int px, const QColor& color) {
  if (auto it = breezeTable().constFind(name); it != breezeTable().constEnd()) {
    QImage img = breeze(*it, px, color);
    if (!img.isNull()) return img;
  }
  if (drawnNames().contains(name)) {
    QImage img = transparent(px);
    if (drawSymbol(name, img, color)) return img;
  }
  if (name.endsWith(QStringLiteral(".circle")) || name.endsWith(QStringLiteral(".circle.fill"))) {
    QImage img = composed(name, px, color);
    if (!img.isNull()) return img;
  }
  return dot(px);
}

// Take the lock around each use of the map.
struct Cache {
  QMutex lock;
  QHash<QString, QImage> images;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

bool known(const QString& name) {
  if (breezeTable().contains(name) || drawnNames().contains(name)) return true;
  // Each call strips one suffix, so compositions may nest; the longer suffix is tested first, as
  // in composed().
  if (name.endsWith(QStringLiteral(".circle.fill"))) return known(name.left(name.size() - 12));
  if (name.endsWith(QStringLiteral(".circle"))) return known(name.left(name.size() - 7));
  return false;
}

QImage image(const QString& name, int pixelSize, const QColor& color) {
  pixelSize = std::max(1, pixelSize);
  // The colour is written with its alpha, so opaque white at 32 pixels gives "trash|32|ffffffff".
  // The pixel ratio counts through the size alone: 16 at ratio 2 and 32 at ratio 1 share an entry.
  const QString key = name + QLatin1Char('|') + QString::number(pixelSize) + QLatin1Char('|') +
                      QString::number(color.rgba(), 16);
  Cache& c = cache();
  {
    // The lock ends with this block. QMutex is not recursive, and render() can reach image() again
    // through drawSymbol(), so holding it would deadlock. Two threads may render the same picture;
    // the later insert replaces an equal one.
    QMutexLocker locker(&c.lock);
    if (auto it = c.images.constFind(key); it != c.images.constEnd()) return *it;
  }
  QImage img = render(name, pixelSize, color);
  QMutexLocker locker(&c.lock);
  c.images.insert(key, img);
  return img;
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr) {
  if (dpr <= 0) dpr = 1.0;
  // A size of 16 at ratio 1.5 is rendered at 24 pixels; the ratio set on the pixmap then makes it
  // take up 16 logical pixels again.
  QPixmap pm = QPixmap::fromImage(image(name, static_cast<int>(std::lround(size * dpr)), color));
  pm.setDevicePixelRatio(dpr);
  return pm;
}

QImage genericApplication(int pixelSize) {
  // One bar in the key, where image() writes at least two, keeps these entries apart from the
  // tinted symbols.
  const QString key = QStringLiteral("@generic|") + QString::number(pixelSize);
  Cache& c = cache();
  {
    QMutexLocker locker(&c.lock);
    if (auto it = c.images.constFind(key); it != c.images.constEnd()) return *it;
  }
  QImage img = breeze(QStringLiteral("mimetypes/22/application-x-executable"), std::max(1, pixelSize), std::nullopt);
  QMutexLocker locker(&c.lock);
  c.images.insert(key, img);
  return img;
}

QStringList tableNames() {
  QStringList names = breezeTable().keys();
  names += drawnNames();
  // QHash has no stable order, so sorting makes the list repeatable.
  names.sort();
  return names;
}

void clearCache() {
  Cache& c = cache();
  QMutexLocker locker(&c.lock);
  // Pictures already handed out stay valid, as QImage shares its data by reference count.
  c.images.clear();
}

}  // namespace ui::symbols
