#pragma once
// The design's symbol names turned into pictures. One table maps each name
// to a Breeze icon (breeze-dark, built into the program as a resource), to
// a symbol drawn in code, or to a composition: "X.circle" is a ring with X
// inside at 55 %, "X.circle.fill" a disc with X cut out. Every picture is
// made at the device pixel size and tinted by the caller (the colour fills
// the symbol's shape). An unknown name draws a small neutral dot.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainterPath;

namespace ui::symbols {

// True when the name has a picture of its own (not the neutral dot).
bool known(const QString& name);

// The symbol at `pixelSize` × `pixelSize` device pixels, filled with
// `color`. Cached by name, size, colour and pixel ratio.
QImage image(const QString& name, int pixelSize, const QColor& color);

// The symbol for a widget: `size` logical pixels at the pixel ratio `dpr`.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr = 1.0);

// The generic application picture (Breeze's executable icon, untinted), for
// applications whose own icon is missing or unreadable.
QImage genericApplication(int pixelSize);

// Every name of the table (without the compositions it allows).
QStringList tableNames();

// Drawn in code, in a box of 22 × 22 units: true when `name` is one of the
// drawn symbols. Used by the table.
bool drawSymbol(const QString& name, QImage& target, const QColor& color);

// Empties the cache (tests).
void clearCache();

}  // namespace ui::symbols
