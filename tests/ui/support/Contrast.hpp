#pragma once
// Measured contrast of drawn text: a picture at scale 2 (so the stems of
// small text have pixels of their full colour), the face behind the text as
// the most frequent colour of the area, the ink as the pixel farthest from
// it in luminance, and their WCAG contrast ratio.
#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

namespace uitest {

struct Measure {
  QColor back;
  QColor ink;
  double ratio = 0;
};

// The measure over `area` (in the image's pixels).
Measure measure(const QImage& image, const QRect& area);

// `widget` (taken over and deleted) at its size hint on a plain `surface`,
// drawn at scale 2 and measured inside its rounded ends and padding edges.
Measure measureWidget(QWidget* widget, const QColor& surface);

// A widget drawn at scale 2 (the image's size is twice the widget's).
QImage pictureAt2x(QWidget* widget);

}  // namespace uitest
