#pragma once
// How the window looks on this machine: the named colours in their dark
// appearance, the whites of secondary texts, the text styles set in Inter,
// and the heights of controls. One design point is one pixel at scale 1.
#include "assistant/Section.hpp"
#include "space/StorageScanner.hpp"

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

namespace ui {

// The design's named colours.
enum class Named { red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, gray };

namespace theme {

QColor named(Named n);
// A section's tint.
QColor tint(sections::Tint t);
// A storage slice's or a risk level's colour; `secondary` is the secondary
// text white.
QColor color(Color c);
// A colour at another opacity (the design's "x at opacity a").
QColor faded(const QColor& c, double alpha);
// White at an opacity.
QColor white(double alpha = 1.0);

// The window's texts: default white, "secondary style" white 0.55,
// "tertiary" white 0.25. The Parts' own "white at opacity x" use white(x).
inline constexpr double kSecondary = 0.55;
inline constexpr double kTertiary = 0.25;

// The platform's text styles.
enum class TextStyle {
  largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2
};

// Inter at a style's size and weight.
QFont font(TextStyle style);
// Inter at an explicit pixel size and weight; `rounded` asks for the
// design's rounded figures (Inter Display here).
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool rounded = false);
// The family of the texts ("Inter"), and of the rounded figures.
QString family();
QString roundedFamily();

// Heights of controls by size.
enum class ControlSize { mini, small, regular, large, extraLarge };
int controlHeight(ControlSize size);

// The window's base look for the whole application: the Fusion style, a
// dark palette with the blue accent, Inter body as the default font, plain
// tooltips. Called once before the first window.
void applyApplicationLook(QApplication& app);

}  // namespace theme
}  // namespace ui
