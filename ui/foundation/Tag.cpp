/*
 * Makes a tag's QLabel style sheet from one colour: the same colour and fill give both the faded
 * capsule and the ink chosen to read on it.
 */
#include "ui/foundation/Tag.hpp"

#include "ui/foundation/Theme.hpp"

namespace ui {

QColor tagInk(const QColor& color, double fill) { return theme::tagText(color, fill); }

QString tagStyle(const QColor& color, int radius, int padX, int padY, double fill) {
  const QColor ink = tagInk(color, fill);
  const QColor face = theme::faded(color, fill);
  // Padding is written vertical first, so padY fills %10 and padX fills %11.
  return QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background: rgba(%5, %6, %7, %8); "
                        "border-radius: %9px; padding: %10px %11px; }")
      .arg(ink.red())
      .arg(ink.green())
      .arg(ink.blue())
      .arg(ink.alpha())
      .arg(face.red())
      .arg(face.green())
      .arg(face.blue())
      .arg(face.alpha())
      .arg(radius)
      .arg(padY)
      .arg(padX);
}

}  // namespace ui
