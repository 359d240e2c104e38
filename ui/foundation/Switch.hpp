#pragma once
// The on/off switch of settings rows and cards: a capsule track with a
// round knob, the accent colour when on. The knob slides (or jumps under
// reduced motion); clicking anywhere on it or Space flips it. Return does
// not: a setting never changes by the key that presses buttons.
#include <QAbstractButton>

#include "ui/foundation/Motion.hpp"

namespace ui {

class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(bool on = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the knob is drawn: 0 off, 1 on.
  double knobPosition() const { return knob_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRectF track() const;

  double knob_ = 0;  // 0 off, 1 on
  bool hover_ = false;
  motion::Animation animation_;
};

}  // namespace ui
