/*
 * Shows a figure, a detail line and a chart that springs from the heights on screen to those of
 * the latest history. The card passes new figures to its labels and the history to the chart,
 * which notes where each point starts and ends, then runs a single animation from 0 to 1 and mixes
 * the two at each frame. Painting reads only the mixed heights. The start, target and drawn
 * vectors keep the same length, which the indexing in the frame handler relies on.
 */
#include "ui/foundation/LiveCard.hpp"

#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kAlpha = 0.5;  // centripetal

// With a power of 0.5 this is the square root of the distance: points 9 pixels apart give 3.
double distancePow(const QPointF& a, const QPointF& b, double power) {
  const QPointF d = b - a;
  return std::pow(std::hypot(d.x(), d.y()), power);
}

}  // namespace

LiveChart::LiveChart(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint), animation_(this) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
  // The damping must not go below 1: a spring that passes its end makes 1 - p negative, and the
  // arrival test in the handler would cut the motion there.
  animation_.setSpring({0.5, 1.0});
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double p = v.toDouble();
    // The rest of the spring's way is too short to be seen: the points are
    // drawn at their places and the frames stop.
    if ((1 - p) * distance_ < kArrived) {
      arrive();
      return;
    }
    // A point going from 0.2 to 0.6 is drawn at 0.4 when p is 0.5. The mix starts from the stored
    // heights, not from the previous frame, so no error builds up.
    for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = from_[i] + (target_[i] - from_[i]) * p;
    update();
  });
  connect(&animation_, &QAbstractAnimation::finished, this, &LiveChart::arrive);
}

void LiveChart::setHistory(const std::vector<double>& history) {
  // The comparison is with the target, not with what is drawn, so the same history handed in again
  // lets a running motion go on undisturbed.
  if (history == target_) return;
  // Every index starts from where it is drawn now; a new index starts at its
  // own height, so the curve grows to the right without sliding.
  std::vector<double> from = history;
  // The loop stops at the shorter of the two: with 0.2 and 0.4 drawn and a history of 0.3, 0.5,
  // 0.6, the start is 0.2, 0.4, 0.6 and the farthest way is 0.1.
  for (std::size_t i = 0; i < from.size() && i < shown_.size(); ++i) from[i] = shown_[i];
  from_ = std::move(from);
  target_ = history;
  shown_ = from_;
  distance_ = 0;
  for (std::size_t i = 0; i < from_.size(); ++i) {
    const double d = std::abs(target_[i] - from_[i]);
    // A point that is not finite goes the whole height.
    distance_ = std::max(distance_, std::isfinite(d) ? d : 1.0);
  }
  // The stop has to come before animate(), which starts a running animation from its current
  // value. The start heights already hold the progress made so far, so the new run must begin at
  // 0.
  animation_.stop();
  if (distance_ < kArrived) {
    arrive();
    return;
  }
  animation_.animate(0.0, 1.0);
  update();
}

bool LiveChart::moving() const { return animation_.state() == QAbstractAnimation::Running; }

// Reached from the frame handler, from the end of the animation and from a history with nothing to
// move. Copying the targets removes what the spring had left to go.
void LiveChart::arrive() {
  animation_.stop();
  shown_ = target_;
  update();
}

std::vector<QPointF> LiveChart::points(const std::vector<double>& samples, const QRectF& area) {
  std::vector<QPointF> out;
  out.reserve(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double v = samples[i];
    if (!std::isfinite(v)) v = 0;
    // The scale is fixed by the last index, not by the number of samples: in an area 590 wide,
    // index 30 stands 300 from the left, and a short history leaves the right side empty.
    const double x = area.left() + area.width() * static_cast<double>(i) / kLastIndex;
    // In an area 70 high, a sample of 0.25 stands 17.5 above the bottom.
    const double y = area.bottom() - area.height() * (v * 100.0) / 100.0;
    out.emplace_back(x, y);
  }
  return out;
}

QPainterPath LiveChart::curve(const std::vector<QPointF>& p) {
  QPainterPath path;
  if (p.size() < 2) return path;
  path.moveTo(p[0]);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    // The first and last segments lack an outer neighbour, so the end point stands in for it. Its
    // distance is then 0 and the control point on that side stays on the end point, which also
    // avoids a division by zero below.
    const QPointF& p0 = i == 0 ? p[i] : p[i - 1];
    const QPointF& p1 = p[i];
    const QPointF& p2 = p[i + 1];
    const QPointF& p3 = i + 2 < p.size() ? p[i + 2] : p[i + 1];
    const double d1 = distancePow(p0, p1, kAlpha);
    const double d2 = distancePow(p1, p2, kAlpha);
    const double d3 = distancePow(p2, p3, kAlpha);
    if (d2 <= 1e-9) {
      path.lineTo(p2);
      continue;
    }
    // The Bézier form of the Catmull-Rom segment from p1 to p2.
    QPointF b1 = p1;
    QPointF b2 = p2;
    if (d1 > 1e-9) {
      // With equal distances this comes down to p1 + (p2 - p0) / 6, a sixth of the way between the
      // neighbours. Unequal distances change the weights, so a close neighbour does not throw the
      // curve into a loop.
      b1 = (d1 * d1 * p2 - d2 * d2 * p0 + (2 * d1 * d1 + 3 * d1 * d2 + d2 * d2) * p1) / (3 * d1 * (d1 + d2));
    }
    if (d3 > 1e-9) {
      b2 = (d3 * d3 * p1 - d2 * d2 * p3 + (2 * d3 * d3 + 3 * d3 * d2 + d2 * d2) * p2) / (3 * d3 * (d3 + d2));
    }
    path.cubicTo(b1, b2, p2);
  }
  return path;
}

void LiveChart::paintEvent(QPaintEvent*) {
  // Fewer than two points make no curve, and the fill below needs a first and a last point.
  if (shown_.size() < 2) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect());
  painter.setClipRect(area);
  const std::vector<QPointF> pts = points(shown_, area);
  const QPainterPath line = curve(pts);

  QPainterPath fill = line;
  // The curve is closed along the bottom edge, below its last point and then below its first. The
  // fill is painted before the line so that it does not cover the stroke.
  fill.lineTo(pts.back().x(), area.bottom());
  fill.lineTo(pts.front().x(), area.bottom());
  fill.closeSubpath();
  QLinearGradient gradient(area.topLeft(), area.bottomLeft());
  gradient.setColorAt(0, theme::faded(tint_, 0.55));
  gradient.setColorAt(1, theme::faded(tint_, 0.02));
  painter.fillPath(fill, gradient);

  QPen pen(tint_, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
}

LiveCard::LiveCard(const QString& title, const QString& value, const std::vector<double>& history,
                   const QColor& tint, const QString& detail, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = new ElidedLabel(title);
  title_->setFont(theme::font(theme::TextStyle::headline));
  title_->setTextFormat(Qt::PlainText);
  value_ = new FigureLabel;
  value_->setFont(theme::font(30, QFont::Bold, true));
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value_->setText(value);
  header->addWidget(title_, 1, Qt::AlignBottom);
  header->addWidget(value_, 0, Qt::AlignBottom);
  column->addLayout(header);

  chart_ = new LiveChart(tint);
  // Nothing is drawn yet, so every point starts at its own height and a first history of finite
  // samples appears without motion.
  chart_->setHistory(history);
  column->addWidget(chart_);

  detail_ = new ElidedLabel(detail);
  detail_->setFont(theme::font(theme::TextStyle::caption));
  detail_->setTextFormat(Qt::PlainText);
  setTextColor(detail_, theme::white(0.7));
  column->addWidget(detail_);

  // The chart moves after every sample and the figures change with it: the
  // chart is drawn straight, each figure in a layer of its own, and the
  // title keeps its picture.
  layers::setLive(chart_, layers::Live::straight);
  layers::setLive(value_);
  layers::setLive(detail_);
}

void LiveCard::set(const QString& value, const std::vector<double>& history, const QString& detail) {
  // A text that reads the same is not written again, which leaves the label and its kept picture
  // alone.
  if (value_->text() != value) value_->setText(value);
  chart_->setHistory(history);
  if (detail_->text() != detail) detail_->setText(detail);
}

QString LiveCard::title() const { return title_->text(); }
QString LiveCard::value() const { return value_->text(); }
QString LiveCard::detail() const { return detail_->text(); }

}  // namespace ui
