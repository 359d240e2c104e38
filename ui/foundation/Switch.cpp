/*
 * Paints a two-state button whose look follows one number, the knob position between 0 and 1. The
 * checked state lives in the Qt base class; its toggled signal starts an animation that writes the
 * position and repaints on each value. Painting derives both the knob's place and the track's
 * colour from that position, so the two move together.
 */
#include "ui/foundation/Switch.hpp"

#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {

constexpr double kWidth = 38;
constexpr double kHeight = 22;
constexpr double kInset = 2;

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

// The knob is placed and the checked state set before toggled is connected, so a switch created on
// appears on at once, without sliding.
Switch::Switch(bool on, QWidget* parent) : QAbstractButton(parent), knob_(on ? 1 : 0), animation_(this) {
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  animation_.setSpring({0.25, 1.0});
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toDouble();
    update();
  });
  // Settles the knob exactly on 0 or 1, taken from the checked state, whatever the last animated
  // value was.
  connect(&animation_, &QAbstractAnimation::finished, this, [this] {
    knob_ = isChecked() ? 1 : 0;
    update();
  });
  // Starting from the current position lets a flip in mid-slide turn back without a jump.
  connect(this, &QAbstractButton::toggled, this, [this](bool value) { animation_.animate(knob_, value ? 1.0 : 0.0); });
}

// Two pixels of room around the track.
QSize Switch::sizeHint() const { return {int(kWidth) + 4, int(kHeight) + 4}; }
QSize Switch::minimumSizeHint() const { return sizeHint(); }

QRectF Switch::track() const {
  return QRectF((width() - kWidth) / 2.0, (height() - kHeight) / 2.0, kWidth, kHeight);
}

void Switch::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The focus ring hugs the track.
  focusring::setPart(this, track().toAlignedRect(), GlassShape::capsule());
}

// The whole widget takes clicks, including the margin around the track.
bool Switch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void Switch::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF t = track();
  const double radius = kHeight / 2;
  const QColor accent = theme::named(Named::blue);
  QColor fill = mix(theme::white(hover_ && isEnabled() ? 0.2 : 0.16), accent, knob_);
  if (isDown()) fill = fill.darker(115);
  const double dim = isEnabled() ? 1.0 : 0.45;
  fill.setAlphaF(fill.alphaF() * dim);

  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(t, radius, radius);
  // A faint inner line so the off track reads on any glass.
  p.setPen(QPen(theme::white(0.08 * (1 - knob_) * dim), 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inward keeps the one-pixel line inside the track's edge.
  p.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

  const double d = kHeight - 2 * kInset;
  // The knob is 18 wide and travels 38 - 18 - 4 = 16: its left edge sits 2 from the track's left
  // when off and 18 when on.
  const QRectF knob(t.left() + kInset + (t.width() - d - 2 * kInset) * knob_, t.top() + kInset, d, d);
  // A soft shadow under the knob.
  p.setPen(Qt::NoPen);
  // Three translucent discs, 1.5, 1 and 0.5 larger in radius than the knob, overlap so the shadow
  // is darkest next to it.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, int(22 * dim)));
    p.drawEllipse(knob.translated(0, 0.6).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
  }
  p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(190, 190, 196));
  p.drawEllipse(knob);
}

}  // namespace ui
