#include "ui/foundation/RemovalBusy.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/foundation/Theme.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The spinner of a button with a face, as BigButton draws its own.
constexpr int kSpinner = 14;
constexpr int kSpacing = 8;
constexpr int kSidePadding = 14;
// The spinner in place of a symbol is at most this wide.
constexpr int kSymbolSpinner = 16;

// A button's text as it shows on the button: "&&" is one "&", a lone "&"
// marks the shortcut letter and is not drawn.
QString drawnText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

QString removalProgressText(const RemovalProgress& progress) {
  return integerText(std::max<std::int64_t>(progress.done, 0)) + QStringLiteral(" / ") +
         integerText(std::max<std::int64_t>(progress.total, 0));
}

RemovalBusy* RemovalBusy::attach(Store& store, QAbstractButton* button, bool showsProgress) {
  if (RemovalBusy* already = of(button)) {
    already->setShowsProgress(showsProgress);
    return already;
  }
  return new RemovalBusy(store, button, showsProgress);
}

RemovalBusy* RemovalBusy::of(const QAbstractButton* button) {
  return button == nullptr ? nullptr : button->findChild<RemovalBusy*>(QString(), Qt::FindDirectChildrenOnly);
}

RemovalBusy::RemovalBusy(Store& store, QAbstractButton* button, bool showsProgress)
    : QObject(button), button_(button), store_(&store), showsProgress_(showsProgress) {
  allowed_ = button->isEnabled();
  ownMinimumWidth_ = button->minimumWidth();
  spinner_.setInterval(1000 / kSpinnerSteps);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpinnerSteps;
    button_->update();
  });
  connect(&store, &Store::removingChanged, this, &RemovalBusy::sync);
  connect(&store, &Store::removalProgressChanged, this, [this] {
    if (busy() && showsProgress_) sync();  // the count may need more room
  });
  button->installEventFilter(this);
  sync();
}

void RemovalBusy::setAllowed(bool allowed) {
  allowed_ = allowed;
  sync();
}

void RemovalBusy::setHeld(bool held) {
  held_ = held;
  sync();
}

void RemovalBusy::setShowsProgress(bool shows) {
  showsProgress_ = shows;
  sync();
}

bool RemovalBusy::busy() const { return held_ || (store_ && store_->removing()); }

QString RemovalBusy::shownText() const {
  if (busy() && showsProgress_ && store_ && store_->removalProgress().total > 0) {
    return removalProgressText(store_->removalProgress());
  }
  if (const auto* big = qobject_cast<const BigButton*>(button_)) return big->title();
  return drawnText(button_->text());
}

int RemovalBusy::busyWidth() const {
  QString title = drawnText(button_->text());
  if (const auto* big = qobject_cast<const BigButton*>(button_)) title = big->title();
  std::optional<std::int64_t> total;
  if (showsProgress_ && store_) total = store_->removalProgress().total;
  return busyButtonWidth(button_->font(), title, total);
}

int busyButtonWidth(const QFont& font, const QString& title, std::optional<std::int64_t> total) {
  const QFontMetricsF fm(font);
  double text = fm.horizontalAdvance(title);
  // Room for the widest count of this batch, so the button does not change
  // width while the count goes up.
  if (total) text = std::max(text, fm.horizontalAdvance(removalProgressText({*total, *total})));
  return static_cast<int>(std::ceil(text)) + kSpinner + kSpacing + 2 * kSidePadding;
}

void RemovalBusy::sync() {
  const bool isBusy = busy();
  button_->setEnabled(allowed_ && !isBusy);
  // A button with a face makes room for the spinner beside its text.
  if (qobject_cast<QPushButton*>(button_) != nullptr) {
    if (isBusy) {
      if (!widened_) ownMinimumWidth_ = button_->minimumWidth();
      widened_ = true;
      button_->setMinimumWidth(std::max({ownMinimumWidth_, busyWidth(), button_->sizeHint().width()}));
    } else if (widened_) {
      widened_ = false;
      button_->setMinimumWidth(ownMinimumWidth_);
    }
  }
  syncSpinner();
  button_->update();
}

void RemovalBusy::syncSpinner() {
  if (busy() && button_->isVisible() && !motion::reduced()) {
    if (!spinner_.isActive()) spinner_.start();
  } else {
    spinner_.stop();
  }
}

bool RemovalBusy::eventFilter(QObject* watched, QEvent* event) {
  if (watched != button_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
      syncSpinner();
      break;
    case QEvent::Paint:
      if (busy()) {
        paintBusy();
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void RemovalBusy::paintBusy() {
  QPainter p(button_);
  p.setRenderHint(QPainter::Antialiasing);
  auto* push = qobject_cast<QPushButton*>(button_);
  if (push == nullptr) {
    // A symbol button: the spinner takes the symbol's place.
    const double size = std::min({button_->width(), button_->height(), kSymbolSpinner}) - 2;
    drawSpinner(p, QPointF(button_->width() / 2.0, button_->height() / 2.0), size / 2.0, step_);
    return;
  }
  const bool counting = showsProgress_ && store_ && store_->removalProgress().total > 0;
  paintBusyButton(p, push, push->rect(), shownText(), counting, step_);
}

void paintBusyButton(QPainter& p, const QPushButton* push, const QRect& rect, const QString& text, bool counting,
                     int step) {
  // The face as the button draws it when disabled (its style sheet's), with
  // no label: the label is the spinner and the text.
  QStyleOptionButton option;
  option.initFrom(push);
  option.rect = rect;
  option.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_HasFocus);
  option.features = QStyleOptionButton::None;
  if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
  if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  option.state |= push->isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  if (push->isChecked()) option.state |= QStyle::State_On;
  push->style()->drawControl(QStyle::CE_PushButton, &option, &p, push);

  const QFontMetricsF fm(push->font());
  const double room = rect.width() - 2.0 * kSidePadding - kSpinner - kSpacing;
  const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, room));
  const double textWidth = fm.horizontalAdvance(shown);
  double x = rect.left() + (rect.width() - (textWidth + kSpinner + kSpacing)) / 2;
  const double middle = rect.top() + rect.height() / 2.0;
  drawSpinner(p, QPointF(x + kSpinner / 2.0, middle), kSpinner / 2.0, step);
  x += kSpinner + kSpacing;
  // The count is what the user waits on: full white; the button's own
  // title keeps the disabled ink.
  p.setPen(counting ? QColor(Qt::white) : theme::white(0.6));
  p.setFont(push->font());
  p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             shown);
}

}  // namespace ui
