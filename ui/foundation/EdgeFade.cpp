#include "ui/foundation/EdgeFade.hpp"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace ui {

namespace {
constexpr int kEdgeAlpha = 64;
}  // namespace

EdgeFade* EdgeFade::install(QAbstractScrollArea* area, int length) {
  auto* fade = new EdgeFade(area, length);
  area->viewport()->setGraphicsEffect(fade);
  return fade;
}

EdgeFade::EdgeFade(QAbstractScrollArea* area, int length) : QGraphicsEffect(area), area_(area), length_(length) {
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &EdgeFade::follow);
  connect(bar, &QScrollBar::rangeChanged, this, &EdgeFade::follow);
  follow();
}

void EdgeFade::follow() {
  const QScrollBar* bar = area_->verticalScrollBar();
  const bool top = bar->value() > bar->minimum();
  const bool bottom = bar->value() < bar->maximum();
  if (top == top_ && bottom == bottom_) return;
  top_ = top;
  bottom_ = bottom;
  update();
}

void EdgeFade::draw(QPainter* painter) {
  if (!top_ && !bottom_) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  QImage faded = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double dpr = faded.devicePixelRatio();
  const double h = faded.height() / dpr;
  const double reach = std::min<double>(length_, h / 3) / std::max(h, 1.0);
  QLinearGradient alpha(0, 0, 0, h);
  // Not to nothing: a row cut by the edge stays in sight, fading.
  alpha.setColorAt(0, QColor(0, 0, 0, top_ ? kEdgeAlpha : 255));
  alpha.setColorAt(reach, Qt::black);
  alpha.setColorAt(1 - reach, Qt::black);
  alpha.setColorAt(1, QColor(0, 0, 0, bottom_ ? kEdgeAlpha : 255));
  {
    QPainter p(&faded);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(QRectF(0, 0, faded.width() / dpr, h), alpha);
  }
  const QTransform was = painter->worldTransform();
  painter->setWorldTransform(QTransform());
  painter->drawImage(offset, faded);
  painter->setWorldTransform(was);
}

}  // namespace ui
