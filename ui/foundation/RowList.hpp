#pragma once
// A column of rows drawn by the widget itself, the pieces its rows paint
// (tick box, symbol, tag, glass button) and the tick box as a widget.
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/ReadingOrder.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QMenu;
class QPainter;

namespace ui {

// One part of a row that the keyboard reaches (a tick box, a button): where
// it lies in the row and the outline its focus ring follows.
struct RowPart {
  QRect rect;
  GlassShape shape = GlassShape::rounded(5);
};

// A column of rows (of one height unless a subclass gives each row its
// own). Only the rows inside the painted area are drawn, so a list of
// thousands of rows costs nothing until it is seen; a change of one row
// repaints that row alone. Subclasses draw a row and
// answer clicks, tooltips and the context menu by row. Tab walks the parts
// of the rows that subclasses name, row after row; Space or Return on one
// clicks it.
class RowList : public QWidget, public FocusParts {
  Q_OBJECT
 public:
  RowList(int rowHeight, int spacing, QWidget* parent = nullptr);

  virtual int rowCount() const = 0;
  int rowHeight() const { return rowHeight_; }
  // The height of one row (rowHeight() unless a subclass says otherwise;
  // rowsChanged() takes a new answer into account).
  virtual int heightOf(int row) const;
  // Where a row lies in the widget; the row under a point, or -1.
  QRect rowRect(int row) const;
  int rowAt(QPoint point) const;
  // The number of rows (or their heights) changed: the column takes its new
  // height.
  void rowsChanged();
  void updateRow(int row);
  // The rows drawn by the last paint, first and last (-1, -1: none).
  std::pair<int, int> lastPainted() const { return lastPainted_; }

  // The context menu of a row (the caller owns it); null when the row has
  // none.
  virtual QMenu* menuFor(int row);
  // The tooltip at a point of a row, or nothing.
  virtual QString toolTipFor(int row, QPoint inRow) const;
  // A click at a point of a row (coordinates inside the row).
  virtual void clickRow(int row, QPoint inRow);
  // The parts of a row the keyboard reaches, left to right (none unless a
  // subclass names them).
  virtual std::vector<RowPart> partsOf(int row) const;

  int focusPartCount() const override;
  int focusPart() const override { return focusPart_; }
  void setFocusPart(int index) override;
  QRect focusPartRect(int index) const override;

 protected:
  virtual void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) = 0;

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

  int hoveredRow() const { return hovered_; }
  // The part of the widget being painted (while paintRow runs): a tall row
  // may leave out what lies outside it.
  const QRect& paintArea() const { return paintArea_; }
  QPoint hoverPoint() const { return hoverPoint_; }

 private:
  int rowHeight_;
  int spacing_;
  // The top of each row, and the end of the last, once rows are counted.
  std::vector<int> tops_;
  std::pair<int, int> lastPainted_{-1, -1};
  QRect paintArea_;
  // The row of a part and the part in it, or -1 and -1.
  std::pair<int, RowPart> locate(int index) const;

  int hovered_ = -1;
  QPoint hoverPoint_;
  int focusPart_ = -1;
};

// Drawing of the pieces of a row.
namespace rows {

inline constexpr int kBox = 14;

// A tick box (accent filled with a white tick when on), centred in `rect`.
void paintCheckBox(QPainter& painter, const QRectF& rect, bool checked, bool enabled);
// A symbol of `size` centred in `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, int size, const QColor& color);
// A capsule tag: `text` in `color` on the colour at 0.15; its width.
qreal tagWidth(const QFont& font, const QString& text, qreal padX = 6);
void paintTag(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text, const QColor& color,
              qreal padX = 6);
// A small glass button (bordered) with its title, hovered or not.
void paintGlassButton(QPainter& painter, const QRectF& rect, const QFont& font, const QString& title, bool hovered);

}  // namespace rows

// A tick box alone (no label), checkable, the accent colour when ticked.
class CheckBox : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CheckBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
