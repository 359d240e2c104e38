#pragma once
// The product icon, drawn in code at any size: a rounded tile in the accent
// colour with a coloured shadow, a diagonal gradient, a highlight on its
// upper half, a frosted inner panel with a light rim, and the white drop of
// the glyph with an accent reflection.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <string>

namespace AppIcon {

// The accent every caller hands to the icon: sRGB 88, 101, 242, opaque.
QColor accent();

}  // namespace AppIcon

namespace ZelvanIcon {

enum class Glyph { clean };

// The glyph's design box in glyph units.
struct GlyphBox {
  double width = 0;
  double height = 0;
};
GlyphBox glyphBox(Glyph glyph);
// The glyph's filled outline and its stroked detail, in glyph units (x to
// the right, y downward).
QPainterPath glyphOutline(Glyph glyph);
QPainterPath glyphDetail(Glyph glyph);
inline constexpr double kDetailWidth = 2.4;  // glyph units

// Every measure of an icon of side `size`, origin at the top left, y down.
struct Geometry {
  double inset = 0;          // 0.1 × size
  double s = 0;              // tile side, 0.8 × size
  QRectF tile;
  double tileRadius = 0;     // 0.225 × s
  double baseShadowOffset = 0;  // 0.04 × s, upward in the picture
  double baseShadowBlur = 0;    // 0.08 × s
  QRectF inner;              // the tile inset by 0.11 × s
  double innerRadius = 0;    // 0.17 × s
  double rimWidth = 0;       // max(0.006 × s, 1)
  double glyphWidth = 0;     // g = 0.54 × s
  double glyphHeight = 0;    // H × k
  double k = 0;              // g ÷ W
  QPointF glyphOrigin;       // top left of the glyph box
};
Geometry geometry(double size, Glyph glyph = Glyph::clean);

// The glyph's shadow: offset 0.6 upward and blur 1.6, in device pixels at
// every size.
inline constexpr double kGlyphShadowOffset = 0.6;
inline constexpr double kGlyphShadowBlur = 1.6;

// The icon as a picture of ceil(size) × ceil(size) pixels. Shadows follow
// the drawing convention of the original design: offsets and blurs are
// device pixels, a positive offset moves the shadow up, and a blur b is a
// Gaussian of standard deviation b ÷ 2.
QImage image(double size, const QColor& accent, Glyph glyph = Glyph::clean);

// Writes "icon_<n>x<n>.png" and "icon_<n>x<n>@2x.png" for n = 16, 32, 128,
// 256 and 512 into `folder` (made with its parents), each drawn at its own
// pixel size; an existing file is replaced. A file that cannot be written is
// skipped and the others are still written; nothing is reported.
void writeIconset(const std::string& folder, const QColor& accent, Glyph glyph = Glyph::clean);

// The colour t × a + (1 − t) × b channel by channel in sRGB, opaque.
QColor mix(const QColor& a, const QColor& b, double t);

}  // namespace ZelvanIcon
