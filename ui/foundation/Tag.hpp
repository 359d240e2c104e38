#pragma once
// Tags: a short word on a capsule filled with its colour, faintly. The
// word takes the colour made legible on that capsule (theme::tagText).
#include <QColor>
#include <QString>

namespace ui {

// The fill of a tag's capsule: its colour at this opacity.
inline constexpr double kTagFill = 0.15;

// The text colour of a tag of `color` on the window's brightest surface.
QColor tagInk(const QColor& color, double fill = kTagFill);

// A QLabel's style sheet for a tag: the capsule's fill, the legible text
// colour, the corner radius and the padding (horizontal, vertical).
QString tagStyle(const QColor& color, int radius, int padX, int padY, double fill = kTagFill);

}  // namespace ui
