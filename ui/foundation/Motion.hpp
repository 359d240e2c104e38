#pragma once
// Motion: springs given by response and damping fraction (critically
// damped at 1.0: no overshoot), timed curves given by duration, and the
// user's wish for less motion, read once at start. Under reduced motion
// every animation jumps to its end.
#include <QVariantAnimation>

#include <optional>

namespace ui::motion {

struct Spring {
  double response = 0.5;  // seconds: the period of the undamped oscillation
  double damping = 1.0;   // fraction of critical damping
};

// The spring's progress from 0 toward 1 after `t` seconds (may pass 1 when
// damping is below 1).
double springProgress(const Spring& spring, double t);
// How long the spring takes to come within 0.1 % of its end and stay there.
double settleTime(const Spring& spring);

// The ease-in-out curve of timed animations, from 0 to 1 over [0, 1].
double easeInOut(double x);

// Whether animations jump to their end. Read from the desktop once, at the
// first call; the interface's services may set it (tests do).
bool reduced();
void setReduced(std::optional<bool> value);  // nullopt: read the desktop again

// An animation of any interpolable value (double, QPointF, QRectF, QColor…)
// along a spring or a timed curve. Under reduced motion start() sets the
// end value at once and finishes.
class Animation : public QVariantAnimation {
  Q_OBJECT
 public:
  explicit Animation(QObject* parent = nullptr);
  void setSpring(const Spring& spring);
  void setTimed(double seconds);
  // Starts from `from` (or the current value when running) toward `to`.
  void animate(const QVariant& from, const QVariant& to);

 protected:
  QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

 private:
  std::optional<Spring> spring_;
  double seconds_ = 0.25;
};

}  // namespace ui::motion
