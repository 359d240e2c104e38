/*
 * Places widgets by arithmetic on their preferred sizes instead of leaving it to a layout. For the
 * two-widget row, a single width test decides between one line and two; both the height reported
 * to the parent layout and the placement itself use that test, so they agree for a given width.
 * Placement runs on resize and on show, and a change of arrangement asks the parent layout to
 * measure the row again.
 */
#include "ui/foundation/Layouts.hpp"

#include "ui/foundation/Theme.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

class Line : public QWidget {
 public:
  Line(double alpha, QWidget* parent) : QWidget(parent), alpha_(alpha) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), theme::white(alpha_)); }

 private:
  double alpha_;
};

}  // namespace

QWidget* divider(QWidget* parent, double alpha) { return new Line(alpha, parent); }

namespace parts {

QVBoxLayout* column(QWidget* widget, int spacing) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace parts

WrapRow::WrapRow(QWidget* leading, QWidget* trailing, int spacing, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing), spacing_(spacing) {
  leading_->setParent(this);
  trailing_->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

namespace {

// A widget's preferred size within its own bounds (a fixed size wins over
// its layout's hint).
QSize hint(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()); }

}  // namespace

bool WrapRow::wrapsAt(int width) const {
  // An exact fit stays on one line: preferred widths of 200 and 90 with a spacing of 8 need 298,
  // so a width of 298 holds both and 297 wraps.
  return hint(leading_).width() + spacing_ + hint(trailing_).width() > width;
}

QSize WrapRow::sizeHint() const {
  const QSize a = hint(leading_);
  const QSize b = hint(trailing_);
  return {a.width() + spacing_ + b.width(), std::max(a.height(), b.height())};
}

QSize WrapRow::minimumSizeHint() const {
  // The leading widget may be squeezed to its own minimum, the trailing one keeps its preferred
  // width. The larger of the two is enough, since they can be stacked.
  const QSize a = leading_->minimumSizeHint();
  const QSize b = hint(trailing_);
  return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
}

int WrapRow::heightForWidth(int width) const {
  const int a = hint(leading_).height();
  const int b = hint(trailing_).height();
  // With heights of 30 and 24 and a spacing of 8, the row is 62 high when wrapped and 30 on one
  // line.
  return wrapsAt(width) ? a + spacing_ + b : std::max(a, b);
}

void WrapRow::resizeEvent(QResizeEvent*) { place(); }

void WrapRow::showEvent(QShowEvent*) { place(); }

void WrapRow::place() {
  const QSize a = hint(leading_);
  const QSize b = hint(trailing_);
  const bool wrapped = wrapsAt(width());
  // The parent layout is told only when the arrangement flips; telling it on every placement would
  // ask for a new layout pass after every resize.
  if (wrapped != wrapped_) {
    wrapped_ = wrapped;
    updateGeometry();
  }
  if (wrapped_) {
    leading_->setGeometry(0, 0, width(), a.height());
    trailing_->setGeometry(0, a.height() + spacing_, std::min(b.width(), width()), b.height());
  } else {
    const int h = height();
    trailing_->setGeometry(width() - b.width(), (h - b.height()) / 2, b.width(), b.height());
    // The leading widget gets what the trailing one leaves: at a width of 400 with a trailing
    // width of 90 and a spacing of 8, it is 302 wide.
    leading_->setGeometry(0, (h - a.height()) / 2, width() - b.width() - spacing_, a.height());
  }
}

}  // namespace ui
