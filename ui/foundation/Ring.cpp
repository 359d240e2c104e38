/*
 * Draws a circular progress dial with a caption beneath it and moves its arc by a spring. The
 * outer widget holds the value, tint, label and the fraction now drawn, and the inner dial reads
 * them afresh at each paint, so a setter only stores its value and asks for a repaint. A new value
 * takes a longer path: it is clamped, handed to the animation, and each animation tick writes the
 * drawn fraction and repaints the dial.
 */
#include "ui/foundation/Blur.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/Ring.hpp"
#include "ui/foundation/Theme.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int kDial = 110;
constexpr int kPadding = 14;
constexpr double kLine = 12;
constexpr motion::Spring kRingSpring{0.6, 1.0};
}  // namespace

class RingDial : public QWidget {
 public:
  // The margin makes the widget 138 wide (110 + 2 * 14). The stroke reaches 6 outside the circle,
  // which leaves 8 for the glow before the widget's edge cuts it off.
  explicit RingDial(Ring* ring) : QWidget(ring), ring_(ring) { setFixedSize(kDial + 2 * kPadding, kDial + 2 * kPadding); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    glass::paintMaterial(p, all, ZGlass::regular(), GlassShape::circle());
    const QRectF circle(kPadding, kPadding, kDial, kDial);
    p.setPen(QPen(theme::white(0.12), kLine, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);

    const double fraction = ring_->shown_;
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive. A quarter gives
    // -1440, and the smallest fraction, 0.001, gives -6, so the span is never zero.
    const int span = -static_cast<int>(std::lround(fraction * 360 * 16));  // clockwise
    // The glow: the arc in the tint at 0.7, blurred (radius 8), under it.
    const qreal dpr = devicePixelRatioF();
    QImage glow(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
      QPainter g(&glow);
      g.setRenderHint(QPainter::Antialiasing);
      g.scale(dpr, dpr);
      g.setPen(QPen(theme::faded(ring_->tint_, 0.7), kLine, Qt::SolidLine, Qt::RoundCap));
      g.drawArc(circle, 90 * 16, span);
    }
    // The blur works on device pixels, so its size grows with the ratio. The image gets its ratio
    // only afterwards: set earlier, it would add to the painter's own scale above.
    glow = gaussianBlur(glow, 4 * dpr);
    glow.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), glow);

    // The angular gradient runs clockwise from the top; Qt's turns the
    // other way, so its stops are mirrored.
    QConicalGradient gradient(circle.center(), 90);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.5, ring_->tint_);
    gradient.setColorAt(1, theme::faded(ring_->tint_, 0.6));
    p.setPen(QPen(QBrush(gradient), kLine, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(circle, 90 * 16, span);
    // Round caps in the colours of their own ends (a cap drawn with the
    // gradient would take the far end's white across the seam at the top).
    p.setPen(Qt::NoPen);
    const double r = kDial / 2.0;
    auto capAt = [&](double f, const QColor& c) {
      // The angle runs clockwise from the top with y pointing down: 0.25 gives (r, 0), the
      // rightmost point.
      const double a = 2 * M_PI * f;
      p.setBrush(c);
      p.drawEllipse(circle.center() + QPointF(r * std::sin(a), -r * std::cos(a)), kLine / 2, kLine / 2);
    };
    capAt(0, theme::faded(ring_->tint_, 0.6));
    // Drawn after the start cap, so on a full ring, where both lie at the top, the end's white is
    // the one seen.
    capAt(fraction, colourAt(fraction));

    p.setPen(Qt::white);
    drawFigures(p, circle, Qt::AlignCenter, theme::font(22, QFont::Bold, true), ring_->label_);
    glass::paintRim(p, all, GlassShape::circle());
  }

 private:
  // The arc's colour at a clockwise fraction from the top.
  QColor colourAt(double f) const {
    // Must match the gradient's stops, read backwards: fraction f is stop 1 - f. At 0.75, t is
    // 0.5, halfway from the tint to white.
    const QColor a = f < 0.5 ? theme::faded(ring_->tint_, 0.6) : ring_->tint_;
    const QColor b = f < 0.5 ? ring_->tint_ : QColor(Qt::white);
    const double t = f < 0.5 ? f / 0.5 : (f - 0.5) / 0.5;
    auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
  }

  Ring* ring_;
};

double Ring::clampedFraction(double value) {
  // NaN would pass through both min and max below. Infinity also becomes 0, so it draws as the
  // 0.001 sliver and not as a full ring.
  if (!std::isfinite(value)) value = 0;
  return std::max(std::min(value, 1.0), 0.001);
}

Ring::Ring(double value, const QColor& tint, const QString& label, const QString& caption, QWidget* parent)
    : QWidget(parent), tint_(tint), label_(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  dial_ = new RingDial(this);
  // The dial moves on its own: its caption keeps its picture meanwhile.
  layers::setLive(dial_);
  column->addWidget(dial_, 0, Qt::AlignHCenter);
  caption_ = new ElidedLabel(caption, Qt::ElideRight, this);
  caption_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  caption_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(caption_, theme::white(0.7));
  column->addWidget(caption_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  animation_.setSpring(kRingSpring);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    dial_->update();
  });
  value_ = std::isfinite(value) ? value : 0;
  // The first value is shown at once, without animation.
  shown_ = clampedFraction(value_);
}

void Ring::setValue(double value) {
  // Done before the comparison, since NaN equals nothing and would restart the animation on every
  // call.
  if (!std::isfinite(value)) value = 0;
  if (value == value_) return;
  value_ = value;
  // Starts from the fraction on screen, so a change in mid-movement does not jump. The stored
  // value stays unclamped: 1.5 is kept as 1.5 and drawn as 1.
  animation_.animate(shown_, clampedFraction(value));
}

void Ring::setLabel(const QString& label) {
  label_ = label;
  dial_->update();
}

void Ring::setCaption(const QString& caption) { caption_->setText(caption); }

void Ring::setTint(const QColor& tint) {
  tint_ = tint;
  dial_->update();
}

}  // namespace ui
