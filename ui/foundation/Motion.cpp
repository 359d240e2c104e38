/*
 * Turns time into progress and progress into values, along a spring or a timed curve. An animation
 * follows its spring when it has one and its timed curve otherwise; animate() derives the duration
 * from that choice, and at each frame interpolated() bends the linear progress and mixes the two
 * ends. The wish for less motion is shared by the whole process behind a lock, and makes animate()
 * go to the end within the call.
 */
#include "ui/foundation/Motion.hpp"

#include "platform/Appearance.hpp"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace ui::motion {
namespace {

std::mutex reducedLock;
std::optional<bool> reducedValue;

QVariant lerp(const QVariant& a, const QVariant& b, double p) {
  // The type of the start value decides, so both ends should have the same one. Integers are mixed
  // as doubles: from 2 to 5 at 0.5 gives 3.5.
  switch (a.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
      return a.toDouble() + (b.toDouble() - a.toDouble()) * p;
    case QMetaType::QPointF: {
      const QPointF x = a.toPointF(), y = b.toPointF();
      return x + (y - x) * p;
    }
    case QMetaType::QRectF: {
      const QRectF x = a.toRectF(), y = b.toRectF();
      return QRectF(x.topLeft() + (y.topLeft() - x.topLeft()) * p,
                    QSizeF(x.width() + (y.width() - x.width()) * p, x.height() + (y.height() - x.height()) * p));
    }
    case QMetaType::QColor: {
      const QColor x = a.value<QColor>(), y = b.value<QColor>();
      // A spring with damping below 1 passes its end, which could push a channel out of the 0 to 1
      // range that QColor accepts.
      auto ch = [p](float u, float v) { return static_cast<float>(std::clamp(u + (v - u) * p, 0.0, 1.0)); };
      return QColor::fromRgbF(ch(x.redF(), y.redF()), ch(x.greenF(), y.greenF()), ch(x.blueF(), y.blueF()),
                              ch(x.alphaF(), y.alphaF()));
    }
    default:
      return p < 1 ? a : b;
  }
}

}  // namespace

double springProgress(const Spring& spring, double t) {
  if (t <= 0) return 0;
  // The floor keeps a response of zero from dividing by zero.
  const double omega = 2 * std::numbers::pi / std::max(spring.response, 1e-3);
  const double zeta = std::max(spring.damping, 0.0);
  // Damping above 1 follows the same curve as exactly 1. With a response of 0.5 s, progress after
  // 0.5 s is about 0.986.
  if (zeta >= 1.0) {
    // Critically (or over-) damped: reaches 1 without passing it.
    return 1 - (1 + omega * t) * std::exp(-omega * t);
  }
  const double wd = omega * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
}

double settleTime(const Spring& spring) {
  // Step until the remaining distance stays under 0.1 % for a whole response.
  const double step = 1.0 / 240;
  // Holds the last moment the spring was still too far away, so an overshoot moves it on. A
  // critically damped spring with a response of 0.5 s settles in about 0.74 s; the search gives up
  // at 10 s.
  double lastOutside = 0;
  for (double t = 0; t < 10; t += step) {
    if (std::abs(1 - springProgress(spring, t)) > 0.001) lastOutside = t;
    if (t - lastOutside > spring.response) break;
  }
  return lastOutside + step;
}

double easeInOut(double x) {
  x = std::clamp(x, 0.0, 1.0);
  // The two halves mirror each other: 0.25 gives 0.0625 and 0.75 gives 0.9375.
  return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

bool reduced() {
  std::lock_guard lock(reducedLock);
  if (!reducedValue) reducedValue = platform::appearance::reducedMotion();
  return *reducedValue;
}

void setReduced(std::optional<bool> value) {
  std::lock_guard lock(reducedLock);
  reducedValue = value;
}

Animation::Animation(QObject* parent) : QVariantAnimation(parent) {}

void Animation::setSpring(const Spring& spring) { spring_ = spring; }

void Animation::setTimed(double seconds) {
  // The spring has to go, since it wins over the timed duration whenever it is set.
  spring_.reset();
  seconds_ = seconds;
}

void Animation::animate(const QVariant& from, const QVariant& to) {
  // A new target during a run continues from the value on screen, and `from` is then ignored. It
  // must be read before the stop, while the state still says running.
  const QVariant begin = state() == QAbstractAnimation::Running ? currentValue() : from;
  stop();
  setStartValue(begin);
  setEndValue(to);
  const double seconds = spring_ ? settleTime(*spring_) : seconds_;
  setDuration(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  if (reduced()) {
    // Jump to the end: the last frame is shown and finished() is sent. The
    // animation only reports a value that differs from its current one, so
    // a run that ends where the previous one ended reports it here.
    const bool unchanged = currentValue() == to;
    setCurrentTime(duration());
    if (unchanged) emit valueChanged(currentValue());
    // The animation is stopped at this point, so Qt does not send the signal by itself.
    emit finished();
    return;
  }
  start(QAbstractAnimation::KeepWhenStopped);
}

QVariant Animation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const {
  const double seconds = duration() / 1000.0;
  // The progress times the duration gives the seconds elapsed, which the spring needs. At the very
  // end the spring is still slightly short, so 1 is returned outright.
  const double p = spring_ ? (progress >= 1 ? 1.0 : springProgress(*spring_, progress * seconds)) : easeInOut(progress);
  return lerp(from, to, p);
}

}  // namespace ui::motion
