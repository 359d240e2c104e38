// The symbols Breeze has no picture for, drawn in a box of 22 × 22 units.
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>

namespace ui::symbols {
namespace {

// Used by outline() unless the caller passes another width; half of it falls outside the path.
constexpr double kLine = 1.6;  // outline width in units

// Each side is a curve whose two control points coincide, 0.18 r from the centre on both axes,
// which pulls the side inward. For r = 7.4 that is 1.33 units; a larger factor makes a fatter
// star.
QPainterPath star(QPointF c, double r) {
  // A four-point star with concave sides.
  QPainterPath p;
  const double k = r * 0.18;
  p.moveTo(c.x(), c.y() - r);
  p.cubicTo(c.x() + k, c.y() - k, c.x() + k, c.y() - k, c.x() + r, c.y());
  p.cubicTo(c.x() + k, c.y() + k, c.x() + k, c.y() + k, c.x(), c.y() + r);
  p.cubicTo(c.x() - k, c.y() + k, c.x() - k, c.y() + k, c.x() - r, c.y());
  p.cubicTo(c.x() - k, c.y() - k, c.x() - k, c.y() - k, c.x(), c.y() - r);
  p.closeSubpath();
  return p;
}

// Mirrored about x = 11, for example 18.6 against 3.4 and 16.4 against 5.6. A point moved on one
// side needs its partner moved too.
QPainterPath shieldPath() {
  QPainterPath p;
  p.moveTo(11, 2.2);
  p.cubicTo(13.5, 3.6, 16, 4.4, 18.6, 4.6);
  p.cubicTo(18.8, 12, 16.4, 17.2, 11, 19.9);
  p.cubicTo(5.6, 17.2, 3.2, 12, 3.4, 4.6);
  p.cubicTo(6, 4.4, 8.5, 3.6, 11, 2.2);
  p.closeSubpath();
  return p;
}

// An open line meant to be stroked, not filled. With c = (11, 10.6) and s = 0.9 it runs from
// (7.76, 10.78) through (10.01, 13.03) to (14.42, 8.26).
QPainterPath checkPath(QPointF c, double s) {
  QPainterPath p;
  p.moveTo(c.x() - 3.6 * s, c.y() + 0.2 * s);
  p.lineTo(c.x() - 1.1 * s, c.y() + 2.7 * s);
  p.lineTo(c.x() + 3.8 * s, c.y() - 2.6 * s);
  return p;
}

// A circle with a wavy radius between 7.5 and 9.7 units, approximated by 96 short lines, eight to
// a bump.
QPainterPath sealPath() {
  QPainterPath p;
  const int bumps = 12;
  for (int i = 0; i <= bumps * 8; ++i) {
    // Starting a quarter turn back puts the first point at the top, on the crest of a bump: radius
    // 9.7, so y = 1.3.
    const double a = 2 * std::numbers::pi * i / (bumps * 8) - std::numbers::pi / 2;
    const double r = 8.6 + 1.1 * std::cos(a * bumps);
    const QPointF pt(11 + r * std::cos(a), 11 + r * std::sin(a));
    if (i == 0) p.moveTo(pt); else p.lineTo(pt);
  }
  p.closeSubpath();
  return p;
}

// The sign flips every offset from y = 11, so up and down are exact mirrors. Pointing down, the
// shaft runs from 6.4 to 15.2 and the tip is at 15.4. Both parts are open lines and need a stroke.
QPainterPath arrowPath(bool down) {
  QPainterPath p;
  const double dir = down ? 1 : -1;
  p.moveTo(11, 11 - 4.6 * dir);
  p.lineTo(11, 11 + 4.2 * dir);
  p.moveTo(7.2, 11 + 0.6 * dir);
  p.lineTo(11, 11 + 4.4 * dir);
  p.lineTo(14.8, 11 + 0.6 * dir);
  return p;
}

// Fills `shape`, then cuts `mark` (stroked) out of it.
void fillWithCut(QPainter& p, const QPainterPath& shape, const QPainterPath& mark, const QColor& color,
                 double width = 2.0) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(shape);
  // From here painting erases: the black pen's opacity takes the shape away and its colour is
  // never seen.
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  // The painter belongs to the caller, so normal painting is restored for whatever follows.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Leaves the painter with this pen and no brush; a drawer that fills something afterwards has to
// set both again.
void outline(QPainter& p, const QPainterPath& shape, const QColor& color, double width = kLine) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

QPainterPath roundedSquare(QRectF r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// An inset of 2 with a line of 1.6 reaches out to 1.2, the inset used for the filled discs, so
// both kinds of circle look equally large.
QPainterPath circlePath(double inset) {
  QPainterPath p;
  p.addEllipse(QRectF(inset, inset, 22 - 2 * inset, 22 - 2 * inset));
  return p;
}

QPainterPath dropPath() {
  const auto box = ZelvanIcon::glyphBox(ZelvanIcon::Glyph::clean);
  const double k = 19.0 / box.height;
  QTransform t;
  // QTransform applies the last call first: points are scaled, then moved, so the offsets are in
  // symbol units and use the scaled size.
  t.translate(11 - box.width * k / 2, 11 - box.height * k / 2);
  t.scale(k, k);
  return t.map(ZelvanIcon::glyphOutline(ZelvanIcon::Glyph::clean));
}

using Drawer = std::function<void(QPainter&, const QColor&)>;

// Each drawer receives a painter already scaled to the 22-unit box and the colour to use. A new
// entry also needs its name in drawnNames() in Symbols.cpp, or render() won't ask for it.
const QHash<QString, Drawer>& drawers() {
  static const QHash<QString, Drawer> table = {
      {"sparkles",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawPath(star({8.8, 12.6}, 7.4));
         p.drawPath(star({16.6, 5.2}, 3.6));
         p.drawPath(star({17.2, 16.6}, 2.8));
       }},
      {"square.grid.2x2",
       [](QPainter& p, const QColor& c) {
         // With half the line added, the four squares span 2.2 to 19.8, the same as the filled
         // variant below.
         for (QPointF o : {QPointF(3, 3), QPointF(12.4, 3), QPointF(3, 12.4), QPointF(12.4, 12.4)})
           outline(p, roundedSquare(QRectF(o, QSizeF(6.6, 6.6)), 1.8), c);
       }},
      {"square.grid.2x2.fill",
       [](QPainter& p, const QColor& c) {
         // The squares are 7.8 wide with a gap of 2 between them.
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         for (QPointF o : {QPointF(2.2, 2.2), QPointF(12, 2.2), QPointF(2.2, 12), QPointF(12, 12)})
           p.drawPath(roundedSquare(QRectF(o, QSizeF(7.8, 7.8)), 2));
       }},
      {"shield", [](QPainter& p, const QColor& c) { outline(p, shieldPath(), c); }},
      {"shield.lefthalf.filled",
       [](QPainter& p, const QColor& c) {
         outline(p, shieldPath(), c);
         // The clip limits the fill to x below 11, the left half; restore() lifts it again.
         p.save();
         p.setClipRect(QRectF(0, 0, 11, 22));
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawPath(shieldPath());
         p.restore();
       }},
      {"checkmark.shield.fill",
       [](QPainter& p, const QColor& c) { fillWithCut(p, shieldPath(), checkPath({11, 10.6}, 0.9), c); }},
      {"lock.shield",
       [](QPainter& p, const QColor& c) {
         outline(p, shieldPath(), c);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(7.6, 10, 6.8, 5.2), 1, 1);
         p.setPen(QPen(c, 1.3));
         p.setBrush(Qt::NoBrush);
         // Angles are in sixteenths of a degree, so this is the upper half of the ellipse, ending
         // at y = 9.6. The two short lines carry the shackle down into the body, which begins at
         // 10.
         p.drawArc(QRectF(8.8, 6.6, 4.4, 6), 0, 180 * 16);
         p.drawLine(QPointF(8.8, 9.6), QPointF(8.8, 10.2));
         p.drawLine(QPointF(13.2, 9.6), QPointF(13.2, 10.2));
       }},
      {"exclamationmark.triangle.fill",
       [](QPainter& p, const QColor& c) {
         QPainterPath tri;
         tri.moveTo(11, 2.6);
         tri.lineTo(20.4, 18.8);
         tri.lineTo(1.6, 18.8);
         tri.closeSubpath();
         // Stroking in the fill colour rounds the corners and grows the triangle by 1.1 on every
         // side, down to y = 19.9.
         p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(c);
         p.drawPath(tri);
         p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
         p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(11, 8), QPointF(11, 12.6));
         // The round cap turns this point into a dot 2 units across.
         p.drawPoint(QPointF(11, 16));
         p.setCompositionMode(QPainter::CompositionMode_SourceOver);
       }},
      {"checkmark.seal.fill",
       [](QPainter& p, const QColor& c) { fillWithCut(p, sealPath(), checkPath({11, 11}, 0.85), c); }},
      {"square", [](QPainter& p, const QColor& c) { outline(p, roundedSquare(QRectF(3, 3, 16, 16), 3.6), c); }},
      {"checkmark.square.fill",
       [](QPainter& p, const QColor& c) {
         fillWithCut(p, roundedSquare(QRectF(2.4, 2.4, 17.2, 17.2), 4), checkPath({11, 11}, 0.95), c);
       }},
      {"minus.square.fill",
       [](QPainter& p, const QColor& c) {
         // A single line; the cut's pen width of 2.2 gives the minus its thickness.
         QPainterPath minus;
         minus.moveTo(6.8, 11);
         minus.lineTo(15.2, 11);
         fillWithCut(p, roundedSquare(QRectF(2.4, 2.4, 17.2, 17.2), 4), minus, c, 2.2);
       }},
      {"memorychip",
       [](QPainter& p, const QColor& c) {
         outline(p, roundedSquare(QRectF(5.4, 4.4, 11.2, 13.2), 2), c);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(8.4, 8, 5.2, 6), 1, 1);
         p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
         // The pins end at 4.6 and start at 17.4, exactly the outer edges of the case once half
         // its line is added, so they join it without a gap.
         for (double y : {6.8, 9.6, 12.4, 15.2}) {
           p.drawLine(QPointF(2.6, y), QPointF(4.6, y));
           p.drawLine(QPointF(17.4, y), QPointF(19.4, y));
         }
       }},
      {"drop", [](QPainter& p, const QColor& c) { outline(p, dropPath(), c, 1.5); }},
      {"drop.fill",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawPath(dropPath());
       }},
      {"arrow.down.circle",
       [](QPainter& p, const QColor& c) {
         // Ring and arrow are both stroked in the colour, while the filled variants cut the arrow
         // out of the disc.
         outline(p, circlePath(2), c);
         outline(p, arrowPath(true), c, 1.7);
       }},
      {"arrow.down.circle.fill",
       [](QPainter& p, const QColor& c) { fillWithCut(p, circlePath(1.2), arrowPath(true), c); }},
      {"arrow.up.circle.fill",
       [](QPainter& p, const QColor& c) { fillWithCut(p, circlePath(1.2), arrowPath(false), c); }},
  };
  return table;
}

}  // namespace

// Paints onto `target`, which should be square and transparent: the scale comes from its width,
// and the cutting modes erase whatever is there. An unknown name returns false and leaves it
// untouched.
bool drawSymbol(const QString& name, QImage& target, const QColor& color) {
  const double scale = target.width() / 22.0;
  if (name == QStringLiteral("folder.badge.questionmark")) {
    // Breeze's folder with a small question badge at its lower right.
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    // image() locks the cache, so this function must not be called with that lock held. This
    // branch works in device pixels, hence the explicit scale factors.
    p.drawImage(QPointF(0, 0), image(QStringLiteral("folder"), target.width(), color));
    const QRectF badge(12.4 * scale, 11.4 * scale, 9.4 * scale, 9.4 * scale);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Clears a disc 1.2 units wider all round than the badge, so a gap separates it from the
    // folder.
    p.drawEllipse(badge.adjusted(-1.2 * scale, -1.2 * scale, 1.2 * scale, 1.2 * scale));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(color);
    p.drawEllipse(badge);
    // For a target of 44 pixels the badge is 18.8 wide and the question mark 13.
    const int inner = std::max(1, static_cast<int>(std::lround(badge.width() * 0.7)));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(badge.center() - QPointF(inner / 2.0, inner / 2.0), image(QStringLiteral("questionmark"), inner, Qt::black));
    return true;
  }
  const auto it = drawers().constFind(name);
  if (it == drawers().constEnd()) return false;
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing);
  // Lets the drawers work in units: at 44 pixels one unit is 2 pixels.
  p.scale(scale, scale);
  (*it)(p, color);
  return true;
}

}  // namespace ui::symbols
