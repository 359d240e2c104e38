/*
 * Paints a storage report as a row of rounded segments and shows a tooltip for the one under the
 * pointer. Painting and hit testing both call segments(), which works out the rectangles afresh
 * from the report and the current width, so they agree and a resize leaves no stale geometry.
 * setReport keeps a copy of the report and schedules a repaint.
 */
#include "ui/screens/TypeBar.hpp"

#include "ui/foundation/Labels.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace ui {

TypeBar::TypeBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

void TypeBar::setReport(const StorageReport& report) {
  report_ = report;
  update();
}

// Example: sizes 50 and 50 of 100 on a track 100 wide start at 50 each. The gap leaves room for
// 98, so the factor is (98 - 4) / (100 - 4), and each ends at 49: 49 + 2 + 49 = 100.
std::vector<double> TypeBar::widths(const std::vector<std::int64_t>& sizes, std::int64_t total, double width) {
  std::vector<double> out;
  out.reserve(sizes.size());
  // At least 1, so an empty report with a total of 0 does not divide by zero.
  const double denominator = static_cast<double>(std::max<std::int64_t>(total, 1));
  for (std::int64_t size : sizes) {
    out.push_back(std::max(kMinimum, static_cast<double>(size) * width / denominator));
  }
  // Must come before the gap count: size() is unsigned, and 0 - 1 would wrap to a huge number.
  if (out.empty()) return out;
  const double room = std::max(0.0, width - kSpacing * static_cast<double>(out.size() - 1));
  const double used = std::accumulate(out.begin(), out.end(), 0.0);
  if (used <= room) return out;
  // Too wide for the track: keep the minimums, shrink what lies above them.
  const double minimums = kMinimum * static_cast<double>(out.size());
  // Even the minimums do not fit, so all segments get equal shares. Four segments on a width of 10
  // lose 6 to gaps and get 1 each.
  if (room <= minimums) {
    std::fill(out.begin(), out.end(), room / static_cast<double>(out.size()));
    return out;
  }
  // Here used > room > minimums, so the divisor is positive and the factor lies between 0 and 1.
  const double factor = (room - minimums) / (used - minimums);
  for (double& w : out) w = kMinimum + (w - kMinimum) * factor;
  return out;
}

// Segment i belongs to slice i; paintEvent relies on this to pick the colours.
std::vector<TypeBar::Segment> TypeBar::segments() const {
  std::vector<std::int64_t> sizes;
  for (const StorageSlice& slice : report_.slices) sizes.push_back(slice.size);
  const std::vector<double> w = widths(sizes, report_.total, width());
  std::vector<Segment> out;
  double x = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const StorageSlice& slice = report_.slices[i];
    out.push_back({QRectF(x, 0, w[i], height()), qs(slice.name) + QStringLiteral(" : ") + sizeText(slice.size)});
    x += w[i] + kSpacing;
  }
  return out;
}

void TypeBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(track, theme::white(0.1));
  // Clipping to the track makes the outer segments follow its rounded corners.
  p.setClipPath(track);
  const std::vector<Segment> parts = segments();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const QColor base = theme::color(report_.slices[i].color);
    // The colour's standard gradient: a little lighter at the top.
    QLinearGradient fill(parts[i].rect.topLeft(), parts[i].rect.bottomLeft());
    fill.setColorAt(0, base.lighter(118));
    fill.setColorAt(1, base);
    QPainterPath segment;
    // Half the width caps the radius, so a segment 2 wide gets 1 instead of 4.
    const double radius = std::min(4.0, parts[i].rect.width() / 2);
    segment.addRoundedRect(parts[i].rect, radius, radius);
    p.fillPath(segment, fill);
  }
}

bool TypeBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (const Segment& s : segments()) {
      // One pixel more on each side covers the gap of 2, so the pointer finds a segment between
      // two neighbours as well.
      if (s.rect.adjusted(-1, 0, 1, 0).contains(help->pos())) {
        // Passing the rectangle makes Qt hide the tip once the pointer leaves this segment.
        QToolTip::showText(help->globalPos(), s.tip, this, s.rect.toAlignedRect());
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace ui
