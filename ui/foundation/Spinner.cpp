/*
 * Draws a ring of fading spokes and turns it with a timer. The widget holds just a step counter:
 * the timer advances it and asks for a repaint, which hands it to the free drawing function.
 * Showing and hiding start and stop the timer.
 */
#include "ui/foundation/Spinner.hpp"

#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

void drawSpinner(QPainter& painter, const QPointF& centre, double radius, int step) {
  for (int i = 0; i < kSpinnerSteps; ++i) {
    const double angle = 2 * M_PI * i / kSpinnerSteps;
    // Adding kSpinnerSteps keeps the remainder from going negative. At step 0, spoke 11 has age 1
    // and opacity 0.9375; spoke 1 has age 11 and 0.3125.
    const int age = (kSpinnerSteps + step - i) % kSpinnerSteps;
    painter.setPen(QPen(theme::white(1.0 - 0.75 * age / kSpinnerSteps), 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF dir(std::sin(angle), -std::cos(angle));
    painter.drawLine(centre + dir * (radius * 0.45), centre + dir * (radius * 0.95));
  }
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  // 83 ms a step, so a turn takes about a second.
  timer_.setInterval(1000 / kSpinnerSteps);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpinnerSteps;
    update();
  });
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!motion::reduced()) timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  drawSpinner(p, QPointF(width() / 2.0, height() / 2.0), std::min(width(), height()) / 2.0, step_);
}

}  // namespace ui
