#pragma once
// Lines and sentences of plain text in a font and colour, the fonts they
// use, the look of a text field and a tooltip that never reads markup.
#include "ui/foundation/Theme.hpp"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace ui {

class ElidedLabel;
class WrapLabel;

// A tooltip that shows `text` as it is (never read as markup).
QString plainToolTip(const QString& text);

namespace parts {

// The monospaced face at a pixel size (DejaVu Sans Mono).
QFont monoFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// A text style of the theme at another weight.
QFont font(theme::TextStyle style, QFont::Weight weight);

// A one-line plain-text label of `font` and `color`, cut with "…" where it
// does not fit.
ElidedLabel* line(const QString& text, const QFont& font, const QColor& color = Qt::white,
                  Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

// A wrapping plain-text label.
WrapLabel* sentence(const QString& text, const QFont& font, const QColor& color = Qt::white);

// The rounded-border look of a text field.
QString textFieldStyle();

}  // namespace parts
}  // namespace ui
