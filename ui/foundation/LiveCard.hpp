#pragma once
// A card with a live figure and its chart of the last samples: the title and
// the value in large equal-width digits, a 70-pixel filled line chart on
// fixed scales (x = sample index on 0…59, y = sample × 100 on 0…100, no
// axes), and one line of detail. It reads no shared state and starts no work:
// the caller hands in new figures with set().
#include "ui/foundation/Motion.hpp"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace ui {

class ElidedLabel;
class FigureLabel;

// The chart of a live card.
class LiveChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 70;
  static constexpr int kLastIndex = 59;

  explicit LiveChart(const QColor& tint, QWidget* parent = nullptr);
  // A point this close to its place (in samples: a thousandth of the
  // height, a fifteenth of a pixel) has arrived.
  static constexpr double kArrived = 0.001;

  // A new history: each index keeps its place and its point springs to its
  // new height (0.5 s, critically damped); points never slide sideways. The
  // motion ends once every point has arrived; a history whose points stay
  // where they are drawn (only a new one appears) starts none.
  void setHistory(const std::vector<double>& history);
  const std::vector<double>& history() const { return target_; }
  // The heights drawn right now (samples, moving toward the history).
  const std::vector<double>& shown() const { return shown_; }
  bool moving() const;

  // Where the samples stand in `area`: index i at x = i on 0…59, sample s at
  // y = s × 100 on 0…100 (the top of the area is 100). Values are not clamped
  // here; the drawing clips to the area.
  static std::vector<QPointF> points(const std::vector<double>& samples, const QRectF& area);
  // The centripetal Catmull-Rom spline (alpha 0.5) through the points, as
  // cubic segments; a single point or none gives an empty path.
  static QPainterPath curve(const std::vector<QPointF>& points);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void arrive();

  QColor tint_;
  std::vector<double> target_;
  std::vector<double> from_;
  std::vector<double> shown_;
  double distance_ = 0;  // the farthest a point goes in the motion
  motion::Animation animation_;
};

class LiveCard : public QWidget {
  Q_OBJECT
 public:
  LiveCard(const QString& title, const QString& value, const std::vector<double>& history, const QColor& tint,
           const QString& detail, QWidget* parent = nullptr);
  // The figures of a new sample.
  void set(const QString& value, const std::vector<double>& history, const QString& detail);

  QString title() const;
  QString value() const;
  QString detail() const;
  LiveChart* chart() const { return chart_; }

 private:
  QLabel* title_;
  FigureLabel* value_;
  LiveChart* chart_;
  ElidedLabel* detail_;
};

}  // namespace ui
