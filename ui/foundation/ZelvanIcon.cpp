/*
 * Paints the icon with QPainter as a stack of layers and exports it as PNG files. Measures come
 * first: geometry derives them from the side, and image then paints shadow, tile, gradients, panel
 * and glyph in that order, later layers covering earlier ones. The glyph is defined in its own
 * units and scaled onto the tile by a transform. writeIconset calls image anew for every file, so
 * small sizes are drawn rather than shrunk. The functions share no changing state.
 */
#include "ui/foundation/ZelvanIcon.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"
#include "ui/foundation/Blur.hpp"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace AppIcon {

QColor accent() {
  static const QColor c = QColor::fromRgb(88, 101, 242);
  return c;
}

}  // namespace AppIcon

namespace ZelvanIcon {
namespace {

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// A new QImage holds uninitialised pixels, so the fill is needed before anything is blended onto
// it.
QImage transparent(int px) {
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A soft shadow of `shape` (already in device pixels), moved up by
// `offsetUp` and blurred with σ = blur ÷ 2, laid under what follows.
void shadow(QPainter& target, int px, const QPainterPath& shape, const QColor& color, double offsetUp,
            double blur) {
  // The shape gets a layer of its own so that the blur leaves the pixels already in `target`
  // alone. The layer is as large as the icon, so a shadow reaching past the border is cut off
  // there.
  QImage layer = transparent(px);
  {
    // The inner scope ends this painter before the layer is read for the blur.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.translate(0, -offsetUp);
    p.drawPath(shape);
  }
  // Drawn at the origin under whatever transform and clip `target` has, so call this while it has
  // neither, as image does.
  target.drawImage(QPointF(0, 0), ui::gaussianBlur(layer, blur / 2));
}

}  // namespace

QColor mix(const QColor& a, const QColor& b, double t) {
  const QColor x = a.toRgb();
  const QColor y = b.toRgb();
  // The weight t belongs to the first colour: mix(accent, white, 0.62) takes a red of 88 to 0.62 ×
  // 88 + 0.38 × 255 ≈ 151. The clamp keeps the result valid for fromRgbF even when t lies outside
  // 0 to 1.
  auto channel = [t](double u, double v) { return std::clamp(t * u + (1 - t) * v, 0.0, 1.0); };
  return QColor::fromRgbF(static_cast<float>(channel(x.redF(), y.redF())),
                          static_cast<float>(channel(x.greenF(), y.greenF())),
                          static_cast<float>(channel(x.blueF(), y.blueF())), 1.0f);
}

// The outline spans 3 to 25 across and 1 to 32 down, so this box leaves it a small margin on all
// sides. Changing the outline means checking the box too, since geometry scales and centres by it.
GlyphBox glyphBox(Glyph) { return {28, 34}; }

QPainterPath glyphOutline(Glyph) {
  QPainterPath p;
  p.moveTo(14, 1);
  p.cubicTo(9, 9, 3, 14.5, 3, 21);
  // About (14, 21), radius 11: from the left through the lowest point to
  // the right.
  p.arcTo(QRectF(3, 10, 22, 22), 180, 180);
  // Mirrors the first curve about x = 14 (3 becomes 25, 9 becomes 19). Both curves meet the arc
  // vertically, which keeps the joins smooth.
  p.cubicTo(25, 14.5, 19, 9, 14, 1);
  p.closeSubpath();
  return p;
}

QPainterPath glyphDetail(Glyph) {
  // A quarter circle about (14, 21), radius 5, from (9, 21) down to (14, 26).
  QPainterPath p;
  const QRectF circle(9, 16, 10, 10);
  // Moves to the start of the arc first; arcTo alone would add a line from the path's initial
  // point (0, 0).
  p.arcMoveTo(circle, 180);
  p.arcTo(circle, 180, 90);
  return p;
}

// For a size of 100 the tile runs from 10 to 90 (s = 80), the glyph is 43.2 wide, k is 43.2 ÷ 28 ≈
// 1.543, the height about 52.5 and the glyph's origin about (28.4, 23.8).
Geometry geometry(double size, Glyph glyph) {
  Geometry g;
  g.inset = 0.1 * size;
  g.s = size - 2 * g.inset;
  g.tile = QRectF(g.inset, g.inset, g.s, g.s);
  g.tileRadius = 0.225 * g.s;
  g.baseShadowOffset = 0.04 * g.s;
  g.baseShadowBlur = 0.08 * g.s;
  const double innerInset = 0.11 * g.s;
  g.inner = g.tile.adjusted(innerInset, innerInset, -innerInset, -innerInset);
  g.innerRadius = 0.17 * g.s;
  g.rimWidth = std::max(0.006 * g.s, 1.0);
  const GlyphBox box = glyphBox(glyph);
  g.glyphWidth = 0.54 * g.s;
  g.k = g.glyphWidth / box.width;
  g.glyphHeight = box.height * g.k;
  g.glyphOrigin = QPointF(g.tile.center().x() - g.glyphWidth / 2, g.tile.center().y() - g.glyphHeight / 2);
  return g;
}

QImage image(double size, const QColor& accent, Glyph glyph) {
  // The picture is rounded up to whole pixels, at least one, while the drawing keeps the exact
  // size: 20.5 gives 21 pixels with the geometry of 20.5.
  const int px = std::max(1, static_cast<int>(std::ceil(size)));
  QImage img = transparent(px);
  const Geometry g = geometry(size, glyph);
  const QPainterPath tile = rounded(g.tile, g.tileRadius);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  // Base with its coloured shadow.
  QColor shade = accent;
  shade.setAlphaF(0.35f);
  shadow(p, px, tile, shade, g.baseShadowOffset, g.baseShadowBlur);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawPath(tile);

  // Body gradient, then the highlight on the upper half only.
  p.save();
  // fillRect paints the full square, so the clip is what keeps the gradients inside the rounded
  // corners. The restore below lifts it again.
  p.setClipPath(tile);
  QLinearGradient body(g.tile.topLeft(), g.tile.bottomRight());
  body.setColorAt(0, mix(accent, Qt::white, 0.62));
  body.setColorAt(0.55, accent);
  body.setColorAt(1, mix(accent, Qt::black, 0.72));
  p.fillRect(g.tile, body);
  QLinearGradient highlight(QPointF(0, g.tile.top()), QPointF(0, g.tile.center().y()));
  highlight.setColorAt(0, QColor(255, 255, 255, 56));  // white 0.22
  highlight.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(g.tile.left(), g.tile.top(), g.s, g.s / 2), highlight);
  p.restore();

  // Frosted inner panel and its rim.
  const QPainterPath inner = rounded(g.inner, g.innerRadius);
  p.save();
  p.setClipPath(inner);
  QLinearGradient frost(QPointF(0, g.inner.top()), QPointF(0, g.inner.bottom()));
  frost.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.25f));
  frost.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.04f));
  p.fillRect(g.inner, frost);
  p.restore();
  // Stroked after the clip is lifted: the pen is centred on the path, and the clip would cut away
  // its outer half.
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), g.rimWidth));
  p.setBrush(Qt::NoBrush);
  p.drawPath(inner);

  // The glyph, its shadow in device pixels whatever its scale.
  QTransform toGlyph;
  // Points are scaled first and then moved, although the calls read the other way round. At size
  // 100 the tip (14, 1) lands at x = 14 × 1.543 + 28.4 = 50, the middle of the tile.
  toGlyph.translate(g.glyphOrigin.x(), g.glyphOrigin.y());
  toGlyph.scale(g.k, g.k);
  const QPainterPath outline = toGlyph.map(glyphOutline(glyph));
  shadow(p, px, outline, QColor::fromRgbF(0, 0, 0, 0.18f), kGlyphShadowOffset, kGlyphShadowBlur);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(outline);
  p.save();
  // Here the painter itself is scaled, so the pen width grows with the glyph: 2.4 units are about
  // 3.7 pixels at size 100.
  p.setTransform(toGlyph);
  p.setPen(QPen(accent, kDetailWidth, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(glyphDetail(glyph));
  p.restore();
  return img;
}

void writeIconset(const std::string& folder, const QColor& accent, Glyph glyph) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows in the writes
  static constexpr std::array<int, 5> kBases = {16, 32, 128, 256, 512};
  for (int base : kBases) {
    for (int scale : {1, 2}) {
      // Two names can share a pixel size: 16 at scale 2 and 32 at scale 1 are both 32 pixels, and
      // each is written under its own name.
      const int px = base * scale;
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (!image(px, accent, glyph).save(&buffer, "PNG") || png.isEmpty()) continue;
      const std::string name = "icon_" + std::to_string(base) + "x" + std::to_string(base) +
                               (scale == 2 ? "@2x.png" : ".png");
      platform::replaceFile(platform::join(folder, name), std::string_view(png.constData(), static_cast<std::size_t>(png.size())), 0644);
    }
  }
}

}  // namespace ZelvanIcon
