/*
 * Works out contrast from pixels alone, without asking a widget for its colours. The widget is
 * laid out on a plain surface, shown off screen and rendered at double scale; the area inside its
 * edges becomes a count per colour, from which the two colours to compare are chosen. An area that
 * misses the image leaves the ratio at 0.
 */
#include "ui/support/Contrast.hpp"

#include "ui/foundation/Theme.hpp"
#include "ui/support/Dialogs.hpp"

#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

namespace uitest {

namespace {

// A plain surface around the measured widget.
class Surface : public QWidget {
 public:
  explicit Surface(const QColor& color) : color_(color) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }

 private:
  QColor color_;
};

}  // namespace

Measure measure(const QImage& image, const QRect& area) {
  const QRect inside = area.intersected(image.rect());
  QHash<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    // Alpha is forced to opaque, so pixels of one colour share one count.
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  }
  Measure m;
  if (counts.isEmpty()) return m;
  QRgb back = counts.constBegin().key();
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    if (it.value() > counts.value(back)) back = it.key();
  }
  m.back = QColor::fromRgb(back);
  const double lb = ui::theme::luminance(m.back);
  // Below zero, so that an area of a single colour still sets the ink: its distance 0 is above -1.
  double farthest = -1;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    const QColor c = QColor::fromRgb(it.key());
    const double d = std::abs(ui::theme::luminance(c) - lb);
    if (d > farthest) {
      farthest = d;
      m.ink = c;
    }
  }
  m.ratio = ui::theme::contrast(m.ink, m.back);
  return m;
}

QImage pictureAt2x(QWidget* widget) {
  QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2.0);
  image.fill(Qt::black);
  widget->render(&image);
  return image;
}

Measure measureWidget(QWidget* widget, const QColor& surface) {
  auto holder = std::make_unique<Surface>(surface);
  auto* column = new QVBoxLayout(holder.get());
  column->setContentsMargins(10, 10, 10, 10);
  // The layout makes the holder the widget's parent, so the widget is deleted with it on return.
  column->addWidget(widget);
  holder->setAttribute(Qt::WA_DontShowOnScreen);
  holder->show();
  holder->adjustSize();
  settle();
  const QImage image = pictureAt2x(holder.get());
  // Inside the widget, away from rounded ends and borders.
  const QRect r = widget->geometry();
  // A 100 × 30 widget at (10, 10) gives an inner area of 80 × 26 at (20, 12), doubled below to 160
  // × 52 at (40, 24). The quarter limit keeps about half of a tiny widget.
  const int side = std::min(10, r.width() / 4);
  const int edge = std::min(2, r.height() / 4);
  const QRect inner = r.adjusted(side, edge, -side, -edge);
  return measure(image, QRect(inner.topLeft() * 2, inner.size() * 2));
}

}  // namespace uitest
