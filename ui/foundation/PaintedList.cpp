#include "ui/foundation/PaintedList.hpp"

#include "ui/foundation/RowList.hpp"
#include "ui/foundation/ScrollAreas.hpp"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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
  glass::drawInStrips(painter, card.topLeft(), material);
}

void KeptRows::draw(QPainter& painter, const QRect& rect, const QString& key,
                    const std::function<void(QPainter&, const QRect&)>& paint) {
  const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
  if (capacity_ <= 0 || rect.isEmpty() || painter.deviceTransform().type() > QTransform::TxScale) {
    paint(painter, rect);
    return;
  }
  const QString full = key + QStringLiteral("|%1x%2@%3").arg(rect.width()).arg(rect.height()).arg(dpr);
  auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == full; });
  if (found == kept_.end()) {
    // The least recently laid picture makes room, its pixels reused when
    // the size is the same (fresh pixels cost the system a page fault each).
    if (static_cast<int>(kept_.size()) >= capacity_) {
      found = std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    } else {
      found = kept_.insert(kept_.end(), Kept{});
    }
    const QSize pixels = (QSizeF(rect.size()) * dpr).toSize();
    found->key = full;
    if (found->picture.size() != pixels) found->picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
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
