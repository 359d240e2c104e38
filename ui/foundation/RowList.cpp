/*
 * Draws a column of rows in a single widget and turns mouse and keyboard input into calls on a
 * row. rowsChanged() measures the rows into a table of tops; painting, hit testing and the focus
 * ring all work from that table, so it has to run after each change of count or height. Mouse
 * points become a row and a point inside it, while the keyboard uses one running number over the
 * parts of all rows; both end in clickRow(). The drawing functions keep no state, and the tick box
 * widget paints through one of them.
 */
#include "ui/foundation/RowList.hpp"

#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Tag.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace ui {

// ---- RowList ----

RowList::RowList(int rowHeight, int spacing, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), spacing_(spacing) {
  // Hovering needs move events while no button is pressed, which come only with tracking on.
  setMouseTracking(true);
  // The height is not left to a layout: rowsChanged() fixes it from the rows.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
  // Reached by Tab when its rows have parts; a click leaves the focus where
  // it was.
  setFocusPolicy(Qt::TabFocus);
}

std::vector<RowPart> RowList::partsOf(int) const { return {}; }

// Turns the running number of a part into its row and the part itself, by taking off each row's
// count in turn. With 2, 0 and 3 parts in the rows, index 3 becomes 1 after the first row, stays 1
// after the second and gives row 2, part 1. A negative index or one past the last part gives row
// -1.
std::pair<int, RowPart> RowList::locate(int index) const {
  if (index < 0) return {-1, {}};
  const int n = rowCount();
  for (int row = 0; row < n; ++row) {
    const std::vector<RowPart> parts = partsOf(row);
    if (index < static_cast<int>(parts.size())) return {row, parts[static_cast<std::size_t>(index)]};
    index -= static_cast<int>(parts.size());
  }
  return {-1, {}};
}

int RowList::focusPartCount() const {
  int count = 0;
  const int n = rowCount();
  for (int row = 0; row < n; ++row) count += static_cast<int>(partsOf(row).size());
  return count;
}

// Subclasses give parts in row coordinates; the row's corner moves them into the widget's.
QRect RowList::focusPartRect(int index) const {
  const auto [row, part] = locate(index);
  return row < 0 ? QRect() : part.rect.translated(rowRect(row).topLeft());
}

// An index that names no part is stored as -1 and leaves the ring an empty rectangle, so
// focusPart_ never keeps a number that was invalid when set.
void RowList::setFocusPart(int index) {
  const auto [row, part] = locate(index);
  focusPart_ = row < 0 ? -1 : index;
  focusring::setPart(this, row < 0 ? QRect() : part.rect.translated(rowRect(row).topLeft()), part.shape);
}

void RowList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    const auto [row, part] = locate(focusPart_);
    if (row >= 0) {
      // The key stands for a click in the middle of the part, so a subclass handles both in one
      // place.
      clickRow(row, part.rect.center());
      // The click may have changed the row: the ring follows its part.
      setFocusPart(std::min(focusPart_, focusPartCount() - 1));
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool RowList::focusNextPrevChild(bool next) {
  // A scroll area around the rows brings the middle of the whole column
  // into view when Tab leaves a control inside it; the part that has the
  // focus is what must be seen, from where the view was.
  std::vector<std::pair<QScrollBar*, int>> places;
  // Nested scroll areas count too: the values of each one around the list are noted before the
  // focus moves.
  for (QWidget* a = parentWidget(); a != nullptr; a = a->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(a)) {
      places.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
      places.emplace_back(area->horizontalScrollBar(), area->horizontalScrollBar()->value());
    }
  }
  // The base class passes the request up through the parents, so the focus may be on another part
  // here or outside the list when it returns.
  const bool done = QWidget::focusNextPrevChild(next);
  if (hasFocus() && focusPart_ >= 0) {
    // The old places come back before reveal(); the other way round they would undo its scrolling.
    for (const auto& [bar, value] : places) bar->setValue(value);
    readingorder::reveal(this, focusPartRect(focusPart_));
  }
  return done;
}

void RowList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The parts lie where the new width puts them (a change of the rows
  // resizes the list before it tells how many parts are left).
  if (focusPart_ >= 0) setFocusPart(std::min(focusPart_, focusPartCount() - 1));
}

int RowList::heightOf(int) const { return rowHeight_; }

// The distance between two tops is a row's height plus the spacing, which is taken off again.
// Heights 20 and 40 with spacing 5 give tops 0, 25 and 70, so row 1 starts at 25 and is 70 - 5 -
// 25 = 40 high.
QRect RowList::rowRect(int row) const {
  if (row >= 0 && row + 1 < static_cast<int>(tops_.size())) {
    const auto at = static_cast<std::size_t>(row);
    return {0, tops_[at], width(), tops_[at + 1] - spacing_ - tops_[at]};
  }
  // For a row the table does not cover, one common height is assumed; the result does not tell
  // whether the row exists.
  return {0, row * (rowHeight_ + spacing_), width(), rowHeight_};
}

int RowList::rowAt(QPoint point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= width()) return -1;
  // The table can lag behind rowCount() until rowsChanged() runs, and is empty before its first
  // run; the smaller count keeps both in range.
  const int n = std::min(rowCount(), static_cast<int>(tops_.size()) - 1);
  if (n <= 0) return -1;
  // The last row that starts at or above the point.
  const auto after = std::upper_bound(tops_.begin(), tops_.begin() + n, point.y());
  const int row = static_cast<int>(after - tops_.begin()) - 1;
  // The spacing belongs to no row: with tops 0, 25 and 70, y = 22 finds row 0, which ends before
  // 20, so the answer is -1.
  if (row < 0 || !rowRect(row).contains(point)) return -1;
  return row;
}

void RowList::rowsChanged() {
  const int n = rowCount();
  // One entry more than there are rows, so that the last row's height is a difference of tops like
  // the others.
  tops_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int row = 0; row < n; ++row) {
    const auto at = static_cast<std::size_t>(row);
    tops_[at + 1] = tops_[at] + heightOf(row) + spacing_;
  }
  // No spacing follows the last row. The table must be complete here, because a resize places the
  // focused part by it.
  setFixedHeight(n > 0 ? tops_.back() - spacing_ : 0);
  // A hovered row that is gone falls back to the last one left, or to -1 when the list is empty.
  hovered_ = std::min(hovered_, n - 1);
  if (focusPart_ >= 0) setFocusPart(std::min(focusPart_, focusPartCount() - 1));
  update();
}

void RowList::updateRow(int row) {
  // Callers pass hovered_ unchecked, and -1 means there is nothing to repaint.
  if (row >= 0) update(rowRect(row));
}

QMenu* RowList::menuFor(int) { return nullptr; }

QString RowList::toolTipFor(int, QPoint) const { return {}; }

void RowList::clickRow(int, QPoint) {}

void RowList::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Reset before the early return, so a paint without rows reports none.
  lastPainted_ = {-1, -1};
  const int n = std::min(rowCount(), static_cast<int>(tops_.size()) - 1);
  if (n <= 0) return;
  const QRect area = event->rect();
  paintArea_ = area;
  const auto after = std::upper_bound(tops_.begin(), tops_.begin() + n, area.top());
  // Starts at the last row whose top is at or above the area; if the area begins in the spacing
  // under that row, the test below skips it.
  for (int row = std::max(0, static_cast<int>(after - tops_.begin()) - 1); row < n; ++row) {
    const QRect r = rowRect(row);
    if (r.top() > area.bottom()) break;
    if (!r.intersects(area)) continue;
    if (lastPainted_.first < 0) lastPainted_.first = row;
    lastPainted_.second = row;
    // Pen, clip or transform changes made by one row must not reach the next.
    p.save();
    paintRow(p, r, row, row == hovered_);
    p.restore();
  }
}

void RowList::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  hoverPoint_ = event->position().toPoint();
  // The hand over a part that a click reaches.
  bool onPart = false;
  if (row >= 0) {
    const QPoint inRow = hoverPoint_ - rowRect(row).topLeft();
    for (const RowPart& part : partsOf(row)) onPart = onPart || part.rect.contains(inRow);
  }
  if (onPart != (cursor().shape() == Qt::PointingHandCursor)) {
    if (onPart) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
  }
  if (row != hovered_) {
    updateRow(hovered_);
    hovered_ = row;
  }
  // Repainted even when the row is the same, since its look may depend on hoverPoint().
  updateRow(hovered_);
  QWidget::mouseMoveEvent(event);
}

void RowList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    // The pressed widget also gets a release outside it; rowAt() then finds no row and nothing is
    // clicked.
    if (row >= 0) clickRow(row, at - rowRect(row).topLeft());
  }
  QWidget::mouseReleaseEvent(event);
}

void RowList::leaveEvent(QEvent* event) {
  // Asked for while hovered_ still names the row that loses its highlight.
  updateRow(hovered_);
  hovered_ = -1;
  QWidget::leaveEvent(event);
}

void RowList::contextMenuEvent(QContextMenuEvent* event) {
  const int row = rowAt(event->pos());
  if (row < 0) return;
  QMenu* menu = menuFor(row);
  if (menu == nullptr) return;
  // popup() returns at once, so the menu deletes itself when it closes; menuFor() must hand over a
  // new one each time.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool RowList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    const QString tip = row >= 0 ? toolTipFor(row, help->pos() - rowRect(row).topLeft()) : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // The row's rectangle bounds the tip: it goes away when the pointer leaves the row.
      QToolTip::showText(help->globalPos(), plainToolTip(tip), this, rowRect(row));
    }
    return true;
  }
  return QWidget::event(event);
}

// ---- Row pieces ----

namespace rows {

void paintCheckBox(QPainter& painter, const QRectF& rect, bool checked, bool enabled) {
  // The size is fixed and `rect` gives only the centre: in a rectangle 20 wide starting at 0, the
  // box runs from 3 to 17.
  const QRectF box(rect.center().x() - kBox / 2.0, rect.center().y() - kBox / 2.0, kBox, kBox);
  const double alpha = enabled ? 1.0 : 0.4;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (checked) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::faded(theme::named(Named::blue), alpha));
    painter.drawRoundedRect(box, 3.5, 3.5);
    QPainterPath tick;
    tick.moveTo(box.left() + 3.4, box.center().y() + 0.2);
    tick.lineTo(box.left() + 6.0, box.bottom() - 3.6);
    tick.lineTo(box.right() - 3.2, box.top() + 3.8);
    painter.setPen(QPen(theme::white(alpha), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    painter.setPen(QPen(theme::white(0.45 * alpha), 1.0));
    painter.setBrush(theme::white(0.06 * alpha));
    // Half a pixel inwards keeps the whole 1 px border inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
  }
  painter.restore();
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, int size, const QColor& color) {
  // The device's pixel ratio keeps the symbol sharp on dense displays; a painter without a device
  // counts as 1.
  const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = symbols::pixmap(name, size, color, dpr);
  painter.drawPixmap(QPointF(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0), pixmap);
}

qreal tagWidth(const QFont& font, const QString& text, qreal padX) {
  return QFontMetricsF(font).horizontalAdvance(text) + 2 * padX;
}

void paintTag(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text, const QColor& color,
              qreal padX) {
  const QFontMetricsF fm(font);
  const qreal h = fm.height() + 4;
  // `rect` gives the left edge and the middle height only; the width comes from tagWidth(), so a
  // row that reserves room with the same font and padding matches what is drawn.
  const QRectF capsule(rect.left(), rect.center().y() - h / 2, tagWidth(font, text, padX), h);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::faded(color, kTagFill));
  painter.drawRoundedRect(capsule, h / 2, h / 2);
  painter.setPen(tagInk(color));
  painter.setFont(font);
  painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter.restore();
}

void paintGlassButton(QPainter& painter, const QRectF& rect, const QFont& font, const QString& title, bool hovered) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::white(0.18), 1));
  painter.setBrush(theme::white(hovered ? 0.17 : 0.12));
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.setPen(Qt::white);
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
  painter.restore();
}

}  // namespace rows

// ---- CheckBox ----

CheckBox::CheckBox(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  focusring::setShape(this, GlassShape::rounded(5));
}

// Leaves 2 px around the box on each side: 14 + 4 = 18.
QSize CheckBox::sizeHint() const { return {rows::kBox + 4, rows::kBox + 4}; }

void CheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  rows::paintCheckBox(p, QRectF(rect()), isChecked(), isEnabled());
}

}  // namespace ui
