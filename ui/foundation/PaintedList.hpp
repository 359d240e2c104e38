#pragma once
// A long list drawn by one widget in a scroll area: only the rows in view
// are painted, however many rows there are, and no row is a widget of its
// own. The scroll area's viewport keeps the blurred picture under it, so a
// row may lay glass (a card per row) that looks like the cards of the other
// screens.
#include "ui/foundation/Glass.hpp"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QScrollArea;

namespace ui {

class RowList;

class PaintedList : public QWidget {
  Q_OBJECT
 public:
  // Shows `rows` in a scroll area, keeping `rightRoom` free on their right
  // for the bar.
  PaintedList(RowList* rows, int rightRoom, QWidget* parent = nullptr);
  RowList* rows() const { return rows_; }
  QScrollArea* area() const { return area_; }
  void scrollToTop();

 private:
  RowList* rows_;
  QScrollArea* area_;
};

namespace rows {

// The glass material of a card at `rect` of `widget` (a row list shown by a
// PaintedList): the blurred picture under it when the list has one.
void paintGlass(QPainter& painter, const QWidget* widget, const QRectF& rect, const GlassShape& shape);

// `rect` filled with `color` within rounded corners of `radius`. When the
// painter only moves, laid from a picture drawn once per size (a fill this
// wide is handed by the painter to Qt's thread pool).
void fillRounded(QPainter& painter, const QRect& rect, double radius, const QColor& color);

// Pictures of the rows of a list, kept while what they show stays the same:
// scrolling lays them again without shaping a text. A row's `key` names
// everything its picture shows (its size and pixel ratio are added here);
// `paint` draws the row into `rect` when no picture is kept for it. A row
// larger than a slot (2 MB: 500 lines a thousand pixels wide) is drawn as
// it is.
class KeptRows {
 public:
  explicit KeptRows(int capacity = 8) : capacity_(capacity) {}
  void draw(QPainter& painter, const QRect& rect, const QString& key,
            const std::function<void(QPainter&, const QRect&)>& paint);
  void clear() { kept_.clear(); }

 private:
  struct Kept {
    QString key;
    QImage picture;  // on its slot of the shared pixels
    unsigned long long used = 0;
  };
  // The pixels of picture `index` (none when they cannot be had).
  uchar* slot(std::size_t index);
  int capacity_;
  std::vector<Kept> kept_;
  unsigned long long clock_ = 0;
  // One block of pixels cut into a slot per picture (large pages where the
  // system grants them), touched once when the first picture is made:
  // touching fresh memory costs the system a fault per page, which was
  // most of the time a new row took to appear.
  std::shared_ptr<uchar> shared_;
};

}  // namespace rows
}  // namespace ui
