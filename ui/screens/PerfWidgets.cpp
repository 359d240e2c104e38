#include "ui/screens/PerfWidgets.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Symbols.hpp"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace ui {
namespace parts {

ElidedLabel* line(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode) {
  auto* label = new ElidedLabel(text, mode);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

WrapLabel* sentence(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new WrapLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

void setSymbol(QLabel* label, const QString& name, int size, const QColor& color) {
  label->setPixmap(symbols::pixmap(name, size, color, label->devicePixelRatioF()));
  label->setProperty("symbol", name);
  label->setProperty("tint", color);
}

QLabel* symbol(const QString& name, int size, const QColor& color, int width) {
  auto* label = new QLabel;
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(std::max(size, width), size);
  setSymbol(label, name, size, color);
  return label;
}

QPushButton* glassButton(const QString& text, theme::ControlSize size) {
  auto* button = new QPushButton(escapeMnemonic(text));
  button->setStyleSheet(zGlassButton());
  const bool mini = size == theme::ControlSize::mini;
  button->setFont(theme::font(mini ? theme::TextStyle::caption : theme::TextStyle::callout));
  button->setFixedHeight(theme::controlHeight(size) + (mini ? 2 : 2));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* symbolButton(const QString& name, int size, const QColor& color, const QString& help) {
  auto* button = new QPushButton;
  button->setFlat(true);
  button->setIcon(QIcon(symbols::pixmap(name, size, color, 2.0)));
  button->setIconSize(QSize(size, size));
  button->setFixedSize(size + 4, size + 4);
  button->setToolTip(help);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace parts

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this)) {
  setFixedSize(size, size);
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
}

void Spinner::showEvent(QShowEvent*) {
  if (!motion::reduced()) timer_->start();
}

void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = std::max(1.5, size_ / 9.0);
  const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  p.setPen(QPen(theme::white(0.15), w));
  p.drawEllipse(r);
  p.setPen(QPen(theme::white(0.8), w, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(r, (90 - step_ * 30) * 16, -100 * 16);
}

WrapRow::WrapRow(QWidget* leading, QWidget* trailing, int spacing, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing), spacing_(spacing) {
  leading_->setParent(this);
  trailing_->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool WrapRow::wrapsAt(int width) const {
  return leading_->sizeHint().width() + spacing_ + trailing_->sizeHint().width() > width;
}

QSize WrapRow::sizeHint() const {
  const QSize a = leading_->sizeHint();
  const QSize b = trailing_->sizeHint();
  return {a.width() + spacing_ + b.width(), std::max(a.height(), b.height())};
}

QSize WrapRow::minimumSizeHint() const {
  const QSize a = leading_->minimumSizeHint();
  const QSize b = trailing_->sizeHint();
  return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
}

int WrapRow::heightForWidth(int width) const {
  const int a = leading_->sizeHint().height();
  const int b = trailing_->sizeHint().height();
  return wrapsAt(width) ? a + spacing_ + b : std::max(a, b);
}

void WrapRow::resizeEvent(QResizeEvent*) {
  const QSize a = leading_->sizeHint();
  const QSize b = trailing_->sizeHint();
  wrapped_ = wrapsAt(width());
  if (wrapped_) {
    leading_->setGeometry(0, 0, width(), a.height());
    trailing_->setGeometry(0, a.height() + spacing_, std::min(b.width(), width()), b.height());
  } else {
    const int h = height();
    trailing_->setGeometry(width() - b.width(), (h - b.height()) / 2, b.width(), b.height());
    leading_->setGeometry(0, (h - a.height()) / 2, width() - b.width() - spacing_, a.height());
  }
}

}  // namespace ui
