#pragma once
// A scrolled column whose content goes on beyond an edge fades out toward
// that edge, so a row cut by the edge reads as "more this way" rather than
// as a row that lost its bottom. It follows the column's vertical scrolling;
// the widgets in the column paint through it.
#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QPainter;
class QWidget;

namespace ui {

class EdgeFade : public QObject {
  Q_OBJECT
 public:
  explicit EdgeFade(QAbstractScrollArea* area, int length = 24);

  bool fadesTop() const { return top_; }
  bool fadesBottom() const { return bottom_; }

  // Paints what `draw` paints with `painter` (a painter on `widget`, which
  // lies in the column), its pixels faded near a fading edge.
  void paint(QPainter& painter, const QWidget* widget, const std::function<void(QPainter&)>& draw) const;

 private:
  void follow();

  QAbstractScrollArea* area_;
  int length_;
  bool top_ = false;
  bool bottom_ = false;
};

}  // namespace ui
