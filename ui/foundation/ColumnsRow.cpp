#include "ui/foundation/ColumnsRow.hpp"

#include <QEvent>

#include <algorithm>

namespace ui {

namespace {

// A widget's preferred size within its own bounds (a fixed size wins over
// its layout's hint).
QSize hint(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()); }

int leastWidth(const QWidget* w) {
  return std::min(std::max(w->minimumSizeHint().width(), w->minimumWidth()), w->maximumWidth());
}

int heightAt(const QWidget* w, int width) {
  const int least = std::max(w->minimumSizeHint().height(), w->minimumHeight());
  const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : hint(w).height();
  return std::min(std::max(h, least), w->maximumHeight());
}

}  // namespace

ColumnsRow::ColumnsRow(int spacing, bool equalHeights, QWidget* parent)
    : QWidget(parent), spacing_(spacing), equalHeights_(equalHeights) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ColumnsRow::addColumn(QWidget* column, int stretch, int beside) {
  column->setParent(this);
  column->installEventFilter(this);
  columns_.push_back({column, stretch, beside});
  updateGeometry();
  place();
}

std::vector<ColumnsRow::Column> ColumnsRow::shown() const {
  std::vector<Column> out;
  for (const Column& c : columns_) {
    if (!c.widget->isHidden()) out.push_back(c);
  }
  return out;
}

bool ColumnsRow::stacksAt(int width) const {
  const std::vector<Column> columns = shown();
  if (columns.size() < 2) return false;
  int need = spacing_ * static_cast<int>(columns.size() - 1);
  for (const Column& c : columns) need += std::max(c.beside, leastWidth(c.widget));
  return need > width;
}

// Side by side: columns without stretch take the width they need beside
// the others (or their preferred width), the others share the rest by
// their stretch.
std::vector<int> ColumnsRow::widths(const std::vector<Column>& columns, int width) const {
  std::vector<int> out(columns.size(), 0);
  int left = width - spacing_ * static_cast<int>(columns.size() - 1);
  int stretches = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (c.stretch == 0) {
      out[i] = std::max(c.beside > 0 ? c.beside : hint(c.widget).width(), leastWidth(c.widget));
      left -= out[i];
    } else {
      stretches += c.stretch;
    }
  }
  int given = 0;
  int lastStretched = -1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].stretch == 0) continue;
    out[i] = std::max(0, left) * columns[i].stretch / std::max(1, stretches);
    given += out[i];
    lastStretched = static_cast<int>(i);
  }
  // The pixels lost to rounding go to the last stretched column.
  if (lastStretched >= 0) out[static_cast<std::size_t>(lastStretched)] += std::max(0, left) - given;
  return out;
}

QSize ColumnsRow::sizeHint() const {
  const std::vector<Column> columns = shown();
  int w = 0;
  for (const Column& c : columns) w += hint(c.widget).width();
  if (!columns.empty()) w += spacing_ * static_cast<int>(columns.size() - 1);
  // The height at the width the row has (a layout aligned to the top sizes
  // its items by their hints, not by their heights for a width).
  return {w, heightForWidth(width() > 0 && isVisible() ? width() : w)};
}

QSize ColumnsRow::minimumSizeHint() const {
  int w = 0;
  for (const Column& c : shown()) w = std::max(w, leastWidth(c.widget));
  return {w, 0};
}

int ColumnsRow::heightForWidth(int width) const {
  const std::vector<Column> columns = shown();
  if (columns.empty()) return 0;
  if (stacksAt(width)) {
    int h = spacing_ * static_cast<int>(columns.size() - 1);
    for (const Column& c : columns) h += heightAt(c.widget, width);
    return h;
  }
  const std::vector<int> w = widths(columns, width);
  int h = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) h = std::max(h, heightAt(columns[i].widget, w[i]));
  return h;
}

void ColumnsRow::resizeEvent(QResizeEvent*) { place(); }

bool ColumnsRow::event(QEvent* event) {
  // A column asked for another size (it has no layout of ours to tell).
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void ColumnsRow::showEvent(QShowEvent*) { place(); }

bool ColumnsRow::eventFilter(QObject* watched, QEvent* event) {
  // A column whose content changed (or that was shown or hidden) asks for
  // another height.
  const QEvent::Type t = event->type();
  if (t == QEvent::LayoutRequest || t == QEvent::ShowToParent || t == QEvent::HideToParent) {
    updateGeometry();
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void ColumnsRow::place() {
  const std::vector<Column> columns = shown();
  const bool stacked = stacksAt(width());
  if (stacked != stacked_) {
    stacked_ = stacked;
    updateGeometry();
  } else if (width() > 0 && heightForWidth(width()) != height()) {
    // The columns' own heights changed since the row was given its height.
    updateGeometry();
  }
  if (columns.empty()) return;
  if (stacked_) {
    int y = 0;
    for (const Column& c : columns) {
      const int h = heightAt(c.widget, width());
      c.widget->setGeometry(0, y, width(), h);
      y += h + spacing_;
    }
    return;
  }
  const std::vector<int> w = widths(columns, width());
  int x = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int h = equalHeights_ ? height() : std::min(height(), heightAt(columns[i].widget, w[i]));
    columns[i].widget->setGeometry(x, 0, w[i], h);
    x += w[i] + spacing_;
  }
}

}  // namespace ui
