#include "ui/foundation/EdgeFade.hpp"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {
// Not to nothing: a row cut by the edge stays in sight, fading.
constexpr int kEdgeAlpha = 64;
}  // namespace

EdgeFade::EdgeFade(QAbstractScrollArea* area, int length) : QObject(area), area_(area), length_(length) {
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &EdgeFade::follow);
  connect(bar, &QScrollBar::rangeChanged, this, &EdgeFade::follow);
  follow();
}

void EdgeFade::follow() {
  const QScrollBar* bar = area_->verticalScrollBar();
  top_ = bar->value() > bar->minimum();
  bottom_ = bar->value() < bar->maximum();
  // The fade lies on the column, not on its content: a scrolled picture of
  // the content is never reused.
  area_->viewport()->update();
}

void EdgeFade::paint(QPainter& painter, const QWidget* widget, const std::function<void(QPainter&)>& draw) const {
  const QWidget* viewport = area_->viewport();
  const int height = viewport->height();
  const int reach = std::min(length_, height / 3);
  const int top = widget->mapTo(viewport, QPoint(0, 0)).y();
  const bool touchesTop = top_ && top < reach;
  const bool touchesBottom = bottom_ && top + widget->height() > height - reach;
  if (!touchesTop && !touchesBottom) {
    draw(painter);
    return;
  }
  const qreal dpr = widget->devicePixelRatioF();
  QImage layer((QSizeF(widget->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  QPainter p(&layer);
  p.setRenderHints(painter.renderHints());
  draw(p);
  // The column's gradient, in the widget's coordinates.
  QLinearGradient alpha(0, -top, 0, height - top);
  const double edge = double(reach) / std::max(height, 1);
  alpha.setColorAt(0, QColor(0, 0, 0, top_ ? kEdgeAlpha : 255));
  alpha.setColorAt(edge, Qt::black);
  alpha.setColorAt(1 - edge, Qt::black);
  alpha.setColorAt(1, QColor(0, 0, 0, bottom_ ? kEdgeAlpha : 255));
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(widget->size())), alpha);
  p.end();
  painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace ui
