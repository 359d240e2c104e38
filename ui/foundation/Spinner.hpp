#pragma once
// The busy indicator: twelve spokes turning, the newest brightest.
#include <QTimer>
#include <QWidget>

class QPainter;
class QPointF;

namespace ui {

// The twelve spokes of the busy indicator around `centre`, the newest at
// `step` brightest, the older ones fading.
inline constexpr int kSpinnerSteps = 12;
void drawSpinner(QPainter& painter, const QPointF& centre, double radius, int step);

// The busy indicator as a widget of `size` × `size`, turning while shown
// (still under reduced motion).
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace ui
