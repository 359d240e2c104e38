#pragma once
// A scrolled column whose content goes on beyond an edge fades out toward
// that edge, so a row cut by the edge reads as "more this way" rather than
// as a row that lost its bottom. Set on the scroll area's viewport.
#include <QGraphicsEffect>

class QAbstractScrollArea;

namespace ui {

class EdgeFade : public QGraphicsEffect {
  Q_OBJECT
 public:
  // Follows the vertical scrolling of `area` and fades its viewport.
  static EdgeFade* install(QAbstractScrollArea* area, int length = 24);

  bool fadesTop() const { return top_; }
  bool fadesBottom() const { return bottom_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  EdgeFade(QAbstractScrollArea* area, int length);
  void follow();

  QAbstractScrollArea* area_;
  int length_;
  bool top_ = false;
  bool bottom_ = false;
};

}  // namespace ui
