#pragma once
// The on/off switch of settings rows and cards: a capsule track with a
// round knob, the accent colour when on.
#include <QAbstractButton>

#include "ui/foundation/Motion.hpp"

namespace ui {

class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(bool on = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double knob_ = 0;  // 0 off, 1 on
  motion::Animation animation_;
};

}  // namespace ui
