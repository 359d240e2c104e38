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

// The window's texts: default white, "secondary style" white 0.6,
// "tertiary" white 0.25 (marks, never text on its own: a text asked in it
// is raised until it reads, see legible()). The Parts' own "white at
// opacity x" use white(x).
inline constexpr double kSecondary = 0.6;
inline constexpr double kTertiary = 0.25;

// Legibility, by the WCAG 2 rules: relative luminance (sRGB channels made
// linear, weighted 0.2126, 0.7152, 0.0722) and the contrast ratio
// (L1 + 0.05) / (L2 + 0.05) of the lighter to the darker. Every text reaches
// kTextContrast against what lies behind it; text of 18 px bold or 24 px and
// more reaches kLargeTextContrast.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
// The outline of a control (a radio button's ring, a field's edge) reaches
// kControlContrast against what lies behind it.
inline constexpr double kControlContrast = 3.0;
// The alpha of the colours is ignored.
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);
// `top` laid over the opaque `under` (its alpha mixes the two).
QColor over(const QColor& top, const QColor& under);
// The dark ink of texts on light fills.
QColor darkInk();
// The text colour for a solid fill: white when white reaches kTextContrast
// on it, else the dark ink.
QColor textOn(const QColor& fill);
// The face of a control filled with a tint: the tint itself when white
// reaches kTextContrast on it, or when it is light enough for the dark ink
// (7:1); else the tint made deeper (toward black) until white reaches it.
// Its text is textOn(filled(tint)).
QColor filled(const QColor& tint);
// The brightest surface a text lies on in the window: a glass card over the
// aurora's brightest point, with a faint tint of its own.
QColor brightestSurface();
// A text colour (a risk colour, a link, a tag, a translucent white) on
// `behind`: the colour itself when, laid over `behind`, it reaches `minimum`
// there; else made lighter and more opaque (darker, for a text darker than
// what lies behind it) until it does.
QColor legible(const QColor& ink, const QColor& behind = brightestSurface(), double minimum = kTextContrast);
// The links' colour: the accent blue made legible.
QColor link();
// A tag: a capsule filled with its colour at `fillAlpha` over `behind`,
// and the tag's text colour for it.
QColor tagText(const QColor& color, double fillAlpha, const QColor& behind = brightestSurface());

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
