/*
 * Makes the labels, buttons and scroll areas used by the screens, and lays out a row whose second
 * widget can drop under the first. The functions in `parts` return widgets without a parent, so
 * the caller must place them in a layout or delete them. WrapRow has no layout of its own:
 * wrapsAt() decides between one line and two, heightForWidth() announces the height that follows,
 * and place() positions the children by the same test.
 */
#include "ui/screens/PerfWidgets.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Symbols.hpp"

#include <QLabel>
#include <QScrollBar>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace ui {
namespace parts {

// Plain format makes a text containing angle brackets appear as written instead of being read as
// markup.
ElidedLabel* line(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode) {
  auto* label = new ElidedLabel(text, mode);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

WrapLabel* sentence(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new WrapLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

// The picture is rendered for the label's current pixel ratio. The two properties keep the name
// and colour, which cannot be read back from a pixmap.
void setSymbol(QLabel* label, const QString& name, int size, const QColor& color) {
  label->setPixmap(symbols::pixmap(name, size, color, label->devicePixelRatioF()));
  label->setProperty("symbol", name);
  label->setProperty("tint", color);
}

QLabel* symbol(const QString& name, int size, const QColor& color, int width) {
  auto* label = new QLabel;
  label->setAlignment(Qt::AlignCenter);
  // Size 18 with width 22 gives a box of 22 by 18; the default width of 0 gives 18 by 18.
  label->setFixedSize(std::max(size, width), size);
  setSymbol(label, name, size, color);
  return label;
}

QPushButton* glassButton(const QString& text, theme::ControlSize size) {
  auto* button = new QPushButton(escapeMnemonic(text));
  button->setStyleSheet(zGlassButton());
  const bool mini = size == theme::ControlSize::mini;
  button->setFont(theme::font(mini ? theme::TextStyle::caption : theme::TextStyle::callout));
  button->setFixedHeight(theme::controlHeight(size) + (mini ? 2 : 2));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help) {
  auto* button = new QPushButton;
  button->setFlat(true);
  // Rendered at a fixed ratio of 2, because the button has no screen yet to take one from.
  button->setIcon(QIcon(symbols::pixmap(name, size, color, 2.0)));
  button->setIconSize(QSize(size, size));
  // The 4 extra pixels leave a margin of 2 around the symbol on each side.
  button->setFixedSize(size + 4, size + 4);
  button->setToolTip(help);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void clearScroll(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which goes with having no horizontal bar: text has
  // to wrap or be cut.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  // Styled on the bar alone: a sheet on the area would restyle its content.
  area->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 28px; margin: 0 1px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

void setScrollContent(QScrollArea* area, QWidget* content) {
  content->setAttribute(Qt::WA_TranslucentBackground);
  // The area takes ownership of the content here and enables its background fill, so the fill can
  // be switched off only afterwards.
  area->setWidget(content);
  content->setAutoFillBackground(false);  // the scroll area turns it on
}

}  // namespace parts

WrapRow::WrapRow(QWidget* leading, QWidget* trailing, int spacing, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing), spacing_(spacing) {
  // The row becomes the parent of both widgets, so they are deleted with it and their geometry is
  // relative to it.
  leading_->setParent(this);
  trailing_->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells the parent layout that the height depends on the width, since wrapping makes the row
  // taller.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

namespace {

// A widget's preferred size within its own bounds (a fixed size wins over
// its layout's hint).
QSize hint(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()); }

}  // namespace

// With widths 200 and 90 and a spacing of 8, the row needs 298: it stays on one line at 298 and
// wraps at 297.
bool WrapRow::wrapsAt(int width) const {
  return hint(leading_).width() + spacing_ + hint(trailing_).width() > width;
}

QSize WrapRow::sizeHint() const {
  const QSize a = hint(leading_);
  const QSize b = hint(trailing_);
  return {a.width() + spacing_ + b.width(), std::max(a.height(), b.height())};
}

// The wider of the two counts, not their sum; otherwise a layout would never make the row narrow
// enough to wrap.
QSize WrapRow::minimumSizeHint() const {
  const QSize a = leading_->minimumSizeHint();
  const QSize b = hint(trailing_);
  return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
}

// Heights 20 and 28 with a spacing of 8 give 56 when wrapped and 28 on one line.
int WrapRow::heightForWidth(int width) const {
  const int a = hint(leading_).height();
  const int b = hint(trailing_).height();
  return wrapsAt(width) ? a + spacing_ + b : std::max(a, b);
}

void WrapRow::resizeEvent(QResizeEvent*) { place(); }

void WrapRow::showEvent(QShowEvent*) { place(); }

void WrapRow::place() {
  const QSize a = hint(leading_);
  const QSize b = hint(trailing_);
  const bool wrapped = wrapsAt(width());
  // A change of arrangement changes the height needed, so the parent layout is told to ask again.
  // Doing this only on a change keeps the resize that follows from asking endlessly.
  if (wrapped != wrapped_) {
    wrapped_ = wrapped;
    updateGeometry();
  }
  if (wrapped_) {
    leading_->setGeometry(0, 0, width(), a.height());
    // A control wider than the row is cut to the row's width instead of running past its edge.
    trailing_->setGeometry(0, a.height() + spacing_, std::min(b.width(), width()), b.height());
  } else {
    const int h = height();
    trailing_->setGeometry(width() - b.width(), (h - b.height()) / 2, b.width(), b.height());
    // The leading widget gets what the control leaves: in a row of 300 with a control of 90 and a
    // spacing of 8, it is 202 wide and the control starts at 210.
    leading_->setGeometry(0, (h - a.height()) / 2, width() - b.width() - spacing_, a.height());
  }
}

}  // namespace ui
