#include "ui/foundation/PaintedList.hpp"

#include "ui/foundation/RowList.hpp"
#include "ui/foundation/ScrollAreas.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include <sys/mman.h>

namespace ui {

PaintedList::PaintedList(RowList* rows, int rightRoom, QWidget* parent) : QWidget(parent), rows_(rows) {
  area_ = transparentScrollArea(nullptr, this);
  // The viewport stays where it is while the rows scroll: the picture under
  // it is cut once for every row.
  auto* viewport = new GlassSurface(nullptr, ZGlass{ZGlass::Variant::identity, std::nullopt, false},
                                    GlassShape::rounded(0));
  area_->setViewport(viewport);
  viewport->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, rightRoom, 0);
  column->setSpacing(0);
  column->addWidget(rows_);
  column->addStretch(1);
  setScrollContent(area_, content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area_);
}

void PaintedList::scrollToTop() { area_->verticalScrollBar()->setValue(0); }

namespace rows {

void paintGlass(QPainter& painter, const QWidget* widget, const QRectF& rect, const GlassShape& shape) {
  const GlassSurface* surface = nullptr;
  for (const QWidget* w = widget->parentWidget(); w != nullptr && surface == nullptr; w = w->parentWidget()) {
    surface = qobject_cast<const GlassSurface*>(w);
  }
  if (surface == nullptr || surface->backdropSource() == nullptr) {
    glass::paintMaterial(painter, rect, ZGlass::regular(), shape);
    return;
  }
  const QRect card = rect.toRect();
  if (painter.deviceTransform().type() > QTransform::TxTranslate || QRectF(card) != rect || card.isEmpty()) {
    const QRect cut(widget->mapTo(surface, rect.topLeft().toPoint()), rect.size().toSize());
    const QImage under = surface->backdrop().copy(cut);
    glass::paintMaterial(painter, rect, ZGlass::regular(), shape, &under);
    return;
  }
  // The material composed straight from the blurred aurora at the card's
  // place in the window, as the glass surfaces compose theirs: no fill is
  // handed to Qt's thread pool while the rows scroll.
  static QImage material;
  const QImage mask = glass::keptPicture(
      QStringLiteral("mask %1x%2 %3:%4").arg(card.width()).arg(card.height()).arg(int(shape.kind)).arg(shape.radius),
      [&] { return glass::outlineMask(card.size(), 1.0, shape); });
  const QPoint at = surface->backdropAt() + widget->mapTo(surface, card.topLeft());
  glass::materialInto(material, *surface->backdropSource(), at, card.size(), 1.0, ZGlass::regular(), mask);
  glass::drawMaterial(painter, card.topLeft(), material);
}

void fillRounded(QPainter& painter, const QRect& rect, double radius, const QColor& color) {
  auto fill = [&](QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
  };
  if (rect.isEmpty() || painter.deviceTransform().type() > QTransform::TxTranslate ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    fill(painter, QRectF(rect));
    return;
  }
  const QString key = QStringLiteral("rounded %1x%2 %3 %4")
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(radius)
                          .arg(QString::number(color.rgba64(), 16));
  const QImage picture = glass::keptPicture(key, [&] {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    fill(q, QRectF(QPointF(0, 0), QSizeF(rect.size())));
    return image;
  });
  glass::drawInStrips(painter, rect.topLeft(), picture);
}

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kSlot = kLargePage;  // a card a thousand pixels wide and 520 high

}  // namespace

uchar* KeptRows::slot(std::size_t index) {
  if (index >= static_cast<std::size_t>(capacity_)) return nullptr;
  if (shared_ == nullptr) {
    const std::size_t total = kSlot * static_cast<std::size_t>(capacity_);
    void* raw = nullptr;
    if (posix_memalign(&raw, kLargePage, total) != 0) return nullptr;
    auto* block = static_cast<uchar*>(raw);
    madvise(block, total, MADV_HUGEPAGE);  // a hint: fewer, larger pages to touch
    // Touched now, with the list's first picture: the rows that come into
    // view later find their pixels ready. (Through a volatile pointer: a
    // compiler may turn a block cleared to zero into one the system hands
    // out clear and untouched.)
    volatile uchar* touch = block;
    for (std::size_t at = 0; at < total; at += 4096) touch[at] = 0;
    shared_ = std::shared_ptr<uchar>(block, [](uchar* b) { std::free(b); });
  }
  return shared_.get() + index * kSlot;
}

void KeptRows::draw(QPainter& painter, const QRect& rect, const QString& key,
                    const std::function<void(QPainter&, const QRect&)>& paint) {
  const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
  // A row too tall for a slot of the shared pixels is drawn as it is: fresh
  // pixels for it would cost more than drawing it.
  const QSize size = (QSizeF(rect.size()) * dpr).toSize();
  const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
  if (capacity_ <= 0 || rect.isEmpty() || painter.deviceTransform().type() > QTransform::TxScale || bytes > kSlot) {
    paint(painter, rect);
    return;
  }
  const QString full = key + QStringLiteral("|%1x%2@%3").arg(rect.width()).arg(rect.height()).arg(dpr);
  auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == full; });
  if (found == kept_.end()) {
    // The least recently laid picture makes room, its pixels reused (fresh
    // pixels cost the system a page fault every 4 KB).
    if (static_cast<int>(kept_.size()) >= capacity_) {
      found = std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    } else {
      found = kept_.insert(kept_.end(), Kept{});
    }
    found->key = full;
    found->picture = QImage();
    uchar* pixels = slot(static_cast<std::size_t>(found - kept_.begin()));
    if (pixels == nullptr) {
      found->key.clear();
      paint(painter, rect);
      return;
    }
    found->picture = QImage(pixels, size.width(), size.height(), qsizetype(size.width()) * 4,
                            QImage::Format_ARGB32_Premultiplied);
    found->picture.setDevicePixelRatio(dpr);
    found->picture.fill(Qt::transparent);
    QPainter q(&found->picture);
    q.setRenderHints(painter.renderHints());
    q.setFont(painter.font());
    q.setPen(painter.pen());
    q.setBrush(painter.brush());
    q.translate(-rect.topLeft());
    paint(q, rect);
    q.end();
  }
  found->used = ++clock_;
  glass::drawInStrips(painter, rect.topLeft(), found->picture);
}

}  // namespace rows
}  // namespace ui
