#include "ui/screens/ScanOrb.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The orb's box: the glow's 300 plus room for the largest ring (210 × 1.61).
constexpr double kBox = 340;
constexpr double kRing = 210;
constexpr double kGlow = 300;
constexpr double kDisc = 200;
constexpr double kIcon = 104;
constexpr std::array<double, 3> kRingGrowth = {1.25, 1.43, 1.61};
constexpr double kRingPeriod = 2.0;   // seconds of one grow-and-fade
constexpr double kRingDelay = 0.6;    // between two rings
constexpr double kBreath = 1.0;       // seconds each way
constexpr double kSettle = 0.35;      // rings back at rest after a scan
constexpr motion::Spring kDiscSpring{0.5, 1.0};
constexpr int kFrameMs = 33;

double easeOut(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 1 - (1 - x) * (1 - x);
}

// The icon drawn once, large enough for every size the orb takes.
const QImage& icon() {
  static const QImage image = ZelvanIcon::image(256, AppIcon::accent(), ZelvanIcon::Glyph::clean);
  return image;
}

}  // namespace

ScanOrb::ScanOrb(bool scanning, QWidget* parent) : QWidget(parent), scanning_(scanning) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  clock_.start();
  frames_.setInterval(kFrameMs);
  connect(&frames_, &QTimer::timeout, this, [this] {
    update();
    syncFrames();
  });
}

double ScanOrb::seconds() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void ScanOrb::setScanning(bool scanning) {
  if (scanning == scanning_) return;
  from_ = pose();
  scanning_ = scanning;
  pulse_ = scanning;
  changedAt_ = seconds();
  update();
  syncFrames();
}

ScanOrb::Pose ScanOrb::pose() const {
  Pose p;
  if (motion::reduced()) return p;
  const double t = seconds() - changedAt_;
  if (pulse_) {
    for (std::size_t i = 0; i < 3; ++i) {
      const double delay = kRingDelay * static_cast<double>(i);
      if (t < delay) {
        p.ringScale[i] = from_.ringScale[i];
        p.ringOpacity[i] = from_.ringOpacity[i];
        continue;
      }
      const double e = easeOut(std::fmod(t - delay, kRingPeriod) / kRingPeriod);
      p.ringScale[i] = 1 + (kRingGrowth[i] - 1) * e;
      p.ringOpacity[i] = 1 - e;
    }
    if (scanning_) {
      const double b = std::fmod(t, 2 * kBreath);
      const double x = b < kBreath ? b / kBreath : (2 * kBreath - b) / kBreath;
      p.discScale = 1 + 0.06 * motion::easeInOut(x);
    }
    return p;
  }
  const double e = motion::easeInOut(t / kSettle);
  for (std::size_t i = 0; i < 3; ++i) {
    p.ringScale[i] = from_.ringScale[i] + (1 - from_.ringScale[i]) * e;
    p.ringOpacity[i] = from_.ringOpacity[i] + (1 - from_.ringOpacity[i]) * e;
  }
  p.discScale = from_.discScale + (1 - from_.discScale) * motion::springProgress(kDiscSpring, t);
  return p;
}

void ScanOrb::syncFrames() {
  bool moving = false;
  if (isVisible() && !motion::reduced()) {
    const double t = seconds() - changedAt_;
    static const double settled = std::max(kSettle, motion::settleTime(kDiscSpring));
    moving = pulse_ || t < settled;
  }
  if (moving && !frames_.isActive()) frames_.start();
  if (!moving && frames_.isActive()) frames_.stop();
}

void ScanOrb::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  syncFrames();
}

void ScanOrb::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frames_.stop();
}

QSize ScanOrb::sizeHint() const { return {static_cast<int>(kBox), static_cast<int>(kBox)}; }

QSize ScanOrb::minimumSizeHint() const { return {220, 220}; }

void ScanOrb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Everything is laid out in the orb's own box, scaled to the room given.
  const double k = std::min(width(), height()) / kBox;
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(k, k);
  const Pose now = pose();
  const QColor teal = theme::named(Named::teal);

  // Rings.
  for (std::size_t i = 0; i < 3; ++i) {
    if (now.ringOpacity[i] <= 0.001) continue;
    p.save();
    p.setOpacity(now.ringOpacity[i]);
    p.scale(now.ringScale[i], now.ringScale[i]);
    p.setPen(QPen(theme::faded(teal, scanning_ ? 0.5 : 0.18), 1.5 / now.ringScale[i]));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), kRing / 2, kRing / 2);
    p.restore();
  }

  // Glow: teal at 10, blue at the middle, nothing at 150; the soft end
  // stands in for the blur.
  // Drawn once per size into a picture: a large gradient fill on every
  // frame of the window costs more than the rest of the orb.
  const int glowPixels = std::max(1, int(std::lround(kGlow * k * devicePixelRatioF())));
  if (glowImage_.width() != glowPixels) {
    glowImage_ = QImage(glowPixels, glowPixels, QImage::Format_ARGB32_Premultiplied);
    glowImage_.fill(Qt::transparent);
    QPainter g(&glowImage_);
    g.setRenderHint(QPainter::Antialiasing);
    const double r = glowPixels / 2.0;
    QRadialGradient glow(QPointF(r, r), r);
    glow.setColorAt(0, theme::faded(teal, 0.55));
    glow.setColorAt(10 / (kGlow / 2), theme::faded(teal, 0.55));
    glow.setColorAt(80 / (kGlow / 2), theme::faded(theme::named(Named::blue), 0.15));
    glow.setColorAt(1, Qt::transparent);
    g.setPen(Qt::NoPen);
    g.setBrush(glow);
    g.drawEllipse(QPointF(r, r), r, r);
  }
  p.drawImage(QRectF(-kGlow / 2, -kGlow / 2, kGlow, kGlow), glowImage_);

  // The icon disc on tinted glass.
  p.save();
  p.scale(now.discScale, now.discScale);
  const QRectF disc(-kDisc / 2, -kDisc / 2, kDisc, kDisc);
  const ZGlass glass = ZGlass::regular(theme::faded(teal, 0.2), true);
  glass::paintMaterial(p, disc, glass, GlassShape::circle());
  // The icon scaled once per drawn size: scaling the large one on every
  // frame costs more than the rest of the orb.
  const int pixels = std::max(1, int(std::lround(kIcon * k * now.discScale * devicePixelRatioF())));
  if (iconImage_.width() != pixels) {
    iconImage_ = icon().scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  p.drawImage(QRectF(-kIcon / 2, -kIcon / 2, kIcon, kIcon), iconImage_);
  glass::paintRim(p, disc, GlassShape::circle());
  p.restore();
}

}  // namespace ui
