#include "ui/foundation/Buttons.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

namespace ui {
namespace {
constexpr int kMinLabelWidth = 150;
constexpr int kSpinner = 14;
constexpr int kSpacing = 8;
constexpr int kSidePadding = 14;
}  // namespace

BigButton::BigButton(const QString& title, const QColor& tint, bool busy, bool prominent,
                     std::function<void()> action, QWidget* parent)
    : QPushButton(parent), title_(title), action_(std::move(action)) {
  setFont(theme::font(theme::TextStyle::headline));
  setStyleSheet(prominent ? zGlassProminentButton(tint) : zGlassButton());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spinner_.setInterval(1000 / kSpinnerSteps);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSteps;
    update();
  });
  connect(this, &QPushButton::clicked, this, [this] {
    if (!busy_ && action_) action_();
  });
  setBusy(busy);
}

void BigButton::setTitle(const QString& title) {
  title_ = title;
  updateGeometry();
  update();
}

void BigButton::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
  syncSpinner();
  updateGeometry();
  update();
}

void BigButton::syncSpinner() {
  if (busy_ && isVisible() && !motion::reduced()) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

void BigButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  syncSpinner();
}

void BigButton::hideEvent(QHideEvent* event) {
  QPushButton::hideEvent(event);
  syncSpinner();
}

QSize BigButton::sizeHint() const {
  const QFontMetricsF fm(font());
  double label = fm.horizontalAdvance(title_);
  if (busy_) label += kSpinner + kSpacing;
  const int width = static_cast<int>(std::ceil(std::max<double>(label, kMinLabelWidth))) + 2 * kSidePadding;
  return QSize(width, theme::controlHeight(theme::ControlSize::extraLarge) + 8);
}

QSize BigButton::minimumSizeHint() const { return sizeHint(); }

void BigButton::paintEvent(QPaintEvent*) {
  // The style sheet draws the button's face; the label is laid out here.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  style()->drawControl(QStyle::CE_PushButton, &option, &p, this);

  const QFontMetricsF fm(font());
  const double textWidth = fm.horizontalAdvance(title_);
  const double total = textWidth + (busy_ ? kSpinner + kSpacing : 0);
  double x = (width() - total) / 2;
  const QColor ink = isEnabled() ? QColor(Qt::white) : theme::white(0.6);
  if (busy_) {
    const QPointF centre(x + kSpinner / 2.0, height() / 2.0);
    drawSpinner(p, centre, kSpinner / 2.0, spinnerStep_);
    x += kSpinner + kSpacing;
  }
  p.setPen(ink);
  p.setFont(font());
  p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

namespace parts {

QPushButton* glassButton(const QString& text, theme::ControlSize size) {
  auto* button = new QPushButton(escapeMnemonic(text));
  button->setStyleSheet(zGlassButton());
  const bool mini = size == theme::ControlSize::mini;
  button->setFont(theme::font(mini ? theme::TextStyle::caption : theme::TextStyle::callout));
  button->setFixedHeight(theme::controlHeight(size) + 2);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace parts
}  // namespace ui
