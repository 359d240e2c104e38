#pragma once
#include "ui/foundation/Pieces.hpp"
// Small pieces the applications, protection and updates screens share:
// monospaced captions, symbol pictures as labels, the reveal button, and a
// replaceable content slot.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>

#include "ui/foundation/Theme.hpp"

class QBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class ElidedLabel;
}

namespace ui::parts {

// The monospaced face at a pixel size (DejaVu Sans Mono).
QFont monoFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// A text style of the theme at another weight.
QFont font(theme::TextStyle style, QFont::Weight weight);

// A symbol drawn at `size` in `color`, as a fixed-size label.
QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);

// A plain borderless button showing "magnifyingglass" that shows `path` in
// the file manager (through the services table).
QPushButton* revealButton(const std::string& path, const QString& tooltip, QWidget* parent = nullptr);


// The rounded-border look of a text field.
QString textFieldStyle();

// A one-line label of `font` and `color`, cut with "…" where it does not fit.
ui::ElidedLabel* line(const QString& text, const QFont& font, const QColor& color,
                      Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

// An application's icon at `size` (the generic one until its file is
// decoded on a worker; then the label shows the decoded one).
QLabel* appIcon(const std::string& bundle, int size, QWidget* parent = nullptr);

// Puts `fresh` in the place of the content `old` in `layout` (stretched);
// when both are scroll areas the new one keeps the old one's position. The
// old content goes as with replaceWidget().
QWidget* swapContent(QBoxLayout* layout, QWidget* old, QWidget* fresh);

// A child widget that is replaced as a whole when its content changes: a
// fresh one takes the place of `old` in `layout` (or is added at its end
// when `old` is null or not in it); `old` is hidden and taken out of its
// parent at once and deleted once back in the event loop, so it may hold
// the control whose signal asked for the change.
QWidget* replaceWidget(QBoxLayout* layout, QWidget* old, QWidget* fresh);

// True when `path` lies under the home folder (the home followed by "/"):
// such items go through the ordinary removal, any other through the
// administrator road.
bool underHome(const std::string& path);

// A column layout with no margins and the given spacing on `widget`.
QVBoxLayout* column(QWidget* widget, int spacing);

}  // namespace ui::parts
