#include "ui/foundation/Switch.hpp"

#include "ui/foundation/Theme.hpp"

#include <QPainter>

namespace ui {

Switch::Switch(bool on, QWidget* parent) : QAbstractButton(parent), knob_(on ? 1 : 0), animation_(this) {
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  animation_.setTimed(0.18);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool value) { animation_.animate(knob_, value ? 1.0 : 0.0); });
}

QSize Switch::sizeHint() const { return {38, 22}; }

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(QPointF(0, 0), QSizeF(sizeHint())).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
  QColor off = theme::white(0.16);
  QColor on = theme::named(Named::blue);
  QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * knob_,
                                 off.greenF() + (on.greenF() - off.greenF()) * knob_,
                                 off.blueF() + (on.blueF() - off.blueF()) * knob_,
                                 off.alphaF() + (on.alphaF() - off.alphaF()) * knob_);
  if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(track, 11, 11);
  const double d = 18;
  const QRectF knob(track.left() + 2 + (track.width() - d - 4) * knob_, track.top() + 2, d, d);
  p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
  p.drawEllipse(knob);
}

}  // namespace ui
