#pragma once
// The progress ring of the figures.
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"

#include <QColor>
#include <QString>
#include <QWidget>

namespace ui {

// A progress ring: a 110 dial on a glass disc, the track, the arc from the
// top clockwise (clamped to [0.001, 1], round caps, a glow), the label in
// the middle with equal-width digits, the caption under it. The arc moves
// with a 0.6 s spring; a value that is not finite draws as 0.
class Ring : public QWidget {
  Q_OBJECT
 public:
  Ring(double value, const QColor& tint, const QString& label, const QString& caption, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  // The fraction drawn right now (moves toward the clamped value).
  double shownFraction() const { return shown_; }
  void setLabel(const QString& label);
  void setCaption(const QString& caption);
  void setTint(const QColor& tint);
  // The drawn fraction for a value: min(value, 1) raised to 0.001.
  static double clampedFraction(double value);

 private:
  friend class RingDial;
  double value_ = 0;
  double shown_ = 0.001;
  QColor tint_;
  QString label_;
  QWidget* dial_;
  ElidedLabel* caption_;
  motion::Animation animation_;
};

}  // namespace ui
