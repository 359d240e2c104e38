#pragma once
#include "ui/foundation/Pieces.hpp"
// Small pieces shared by the list screens (cleaning, privacy, history): a
// column of rows drawn by the widget itself, the tick box and the symbol
// buttons of the rows and cards, the scroll area of a list, the dialog of
// the Trash and a few text helpers.
#include "state/Work.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QFuture>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QGraphicsOpacityEffect;
class QMenu;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace ui {

// A column of rows of one height. Only the rows inside the painted area are
// drawn, so a list of thousands of rows costs nothing until it is seen; a
// change of one row repaints that row alone. Subclasses draw a row and
// answer clicks, tooltips and the context menu by row.
class RowList : public QWidget {
  Q_OBJECT
 public:
  RowList(int rowHeight, int spacing, QWidget* parent = nullptr);

  virtual int rowCount() const = 0;
  int rowHeight() const { return rowHeight_; }
  // Where a row lies in the widget; the row under a point, or -1.
  QRect rowRect(int row) const;
  int rowAt(QPoint point) const;
  // The number of rows changed: the column takes its new height.
  void rowsChanged();
  void updateRow(int row);

  // The context menu of a row (the caller owns it); null when the row has
  // none.
  virtual QMenu* menuFor(int row);
  // The tooltip at a point of a row, or nothing.
  virtual QString toolTipFor(int row, QPoint inRow) const;
  // A click at a point of a row (coordinates inside the row).
  virtual void clickRow(int row, QPoint inRow);

 protected:
  virtual void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) = 0;

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

  int hoveredRow() const { return hovered_; }
  QPoint hoverPoint() const { return hoverPoint_; }

 private:
  int rowHeight_;
  int spacing_;
  int hovered_ = -1;
  QPoint hoverPoint_;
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

// A plain button showing one symbol (the design's plain button style).
class SymbolButton : public QAbstractButton {
  Q_OBJECT
 public:
  SymbolButton(const QString& symbol, int size, const QColor& color, QWidget* parent = nullptr);
  void setSymbol(const QString& symbol);
  QString symbol() const { return symbol_; }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString symbol_;
  int size_;
  QColor color_;
  bool hovered_ = false;
};

// The vertical scroll view of a list: no frame, transparent, a slim bar.
// The list's content keeps kScrollRoom free on its right for the bar.
inline constexpr int kScrollRoom = 12;
QScrollArea* listScrollArea(QWidget* content, QWidget* parent);
// A scroll view of cards 10 apart from the top; `cards` receives the
// column's layout (its last item is the stretch under the cards).
QScrollArea* cardList(QWidget* parent, QVBoxLayout*& cards);
// `widget` in a holder that keeps the same room on its right, so a card
// above or below a list lines up with the list's cards.
QWidget* alignedWithList(QWidget* widget, QWidget* parent);

// A tooltip that shows `text` as it is (never read as markup).
QString plainToolTip(const QString& text);

// Draws a widget at an opacity through its effect. The effect is switched
// off at full opacity (Qt 6.4 then leaves the widget out of render()).
void setOpacity(QGraphicsOpacityEffect* effect, double opacity);
// The opacity a widget is drawn at through such an effect.
double opacityOf(const QGraphicsOpacityEffect* effect);

// A size as the byte formatter writes it.
QString sizeText(std::int64_t bytes);

// The platform's confirmation dialog with texts of its own: window-modal,
// opened without blocking, the destructive button and "Annuler" (default
// and Escape). The destructive button runs `action` once.
QMessageBox* openConfirmation(QWidget* parent, const QString& title, const QString& message,
                              const QString& destructive, std::function<void()> action);


}  // namespace ui
