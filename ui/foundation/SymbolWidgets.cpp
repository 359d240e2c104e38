/*
 * Wraps symbol pictures in labels and buttons. The helper functions render a picture once, when
 * the widget is made or its symbol is set, and leave the drawing to Qt. SymbolButton instead keeps
 * the name and colour and paints them afresh each time, so hover, press and disabled states can
 * change the ink without new pixmaps.
 */
#include "ui/foundation/SymbolWidgets.hpp"

#include "ui/foundation/RowList.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace ui {
namespace parts {

void setSymbol(QLabel* label, const QString& name, int size, const QColor& color) {
  label->setPixmap(symbols::pixmap(name, size, color, label->devicePixelRatioF()));
  // The name and tint are kept as properties too, since the pixmap alone can't tell which symbol
  // the label shows.
  label->setProperty("symbol", name);
  label->setProperty("tint", color);
}

QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent, int width) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  // A width of 0, or one below the symbol's size, gives a square label.
  label->setFixedSize(std::max(size, width), size);
  setSymbol(label, name, size, color);
  return label;
}

QPushButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help, QWidget* parent,
                          int box) {
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  // Sharp on a screen of either density.
  QIcon icon;
  // Qt picks the pixmap that suits the screen, so both pixel ratios go into one icon.
  icon.addPixmap(symbols::pixmap(name, size, color, 1.0));
  icon.addPixmap(symbols::pixmap(name, size, color, 2.0));
  button->setIcon(icon);
  button->setIconSize(QSize(size, size));
  // Without a box, a symbol of 14 gets a button 18 wide, 2 of room on each side.
  const int side = box > 0 ? box : size + 4;
  button->setFixedSize(side, side);
  if (!help.isEmpty()) button->setToolTip(help);
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 6px; padding: 0; }"
                     "QPushButton:hover { background: rgba(255, 255, 255, 20); }"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* revealButton(const std::string& path, const QString& tooltip, QWidget* parent) {
  auto* button = symbolButton(QStringLiteral("magnifyingglass"), 14, theme::white(0.7), tooltip, parent, 24);
  // Overrides the height of the 24 box; the width stays 24.
  button->setFixedHeight(22);  // as low as the rows of a list of files
  // The path is captured by copy, so the button doesn't depend on the caller's string. With no
  // reveal service set, a click does nothing.
  QObject::connect(button, &QPushButton::clicked, button, [path] {
    if (services().revealFiles) services().revealFiles({path});
  });
  return button;
}

}  // namespace parts

SymbolButton::SymbolButton(const QString& symbol, int size, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), color_(color) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(const QString& symbol) {
  // Setting the same symbol again costs no repaint, so callers may set it on every refresh.
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

void SymbolButton::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize SymbolButton::sizeHint() const { return {size_ + 8, size_ + 6}; }

void SymbolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = color_;
  // Disabled is tested first, so a disabled button under the pointer fades and does not light up.
  if (!isEnabled()) ink = theme::faded(ink, 0.35);
  else if (hovered_ || isDown()) ink = ink.lighter(125);
  rows::paintSymbol(p, QRectF(rect()), symbol_, size_, ink);
}

void SymbolButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace ui
