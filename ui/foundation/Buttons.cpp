/*
 * Paints a push button in two layers: the style sheet draws the face, then the spinner and title
 * are laid over it by hand. Title and busy state feed both sizeHint() and paintEvent(), so
 * changing either one asks for a new layout and a repaint. The spinner timer is started and
 * stopped only in syncSpinner(), which setBusy() and the show and hide events call. A separate
 * factory makes simpler glass buttons that the style draws whole.
 */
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
  // Whole milliseconds per step, so a full turn takes about one second.
  spinner_.setInterval(1000 / kSpinnerSteps);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    spinnerStep_ = (spinnerStep_ + 1) % kSpinnerSteps;
    update();
  });
  connect(this, &QPushButton::clicked, this, [this] {
    if (!busy_ && action_) action_();
  });
  // Runs once the timer is set up; the button is not visible yet, so a busy one starts turning
  // from showEvent().
  setBusy(busy);
}

void BigButton::setTitle(const QString& title) {
  title_ = title;
  updateGeometry();
  update();
}

void BigButton::setBusy(bool busy) {
  // Set before the calls below, because syncSpinner() and sizeHint() read it. setBusy(false) also
  // enables a button that was disabled by other means.
  busy_ = busy;
  setEnabled(!busy);
  syncSpinner();
  updateGeometry();
  update();
}

void BigButton::syncSpinner() {
  // Under reduced motion a busy button still paints its spinner, held at its current step.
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
  // The minimum applies to spinner and title together, before the padding. A busy 100 px title
  // needs 100 + 14 + 8 = 122, is raised to 150 and gives 178; a busy 160 px title gives 182 + 28 =
  // 210.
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
  // A scaled or rotated painter gets the face drawn directly, since a picture with one pixel per
  // logical unit would be resampled.
  if (p.deviceTransform().type() > QTransform::TxTranslate) {
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
  } else {
    // The face is the same for the same size, state and style sheets: drawn
    // once into a picture and laid as it is (the style sheet's rounded fill
    // is handed to Qt's thread pool each time it is drawn).
    QString sheets;
    // Style sheets cascade from the ancestors, so each non-empty one up the parent chain adds its
    // hash to the key; a restyled parent then leads to another picture.
    for (const QWidget* w = this; w != nullptr; w = w->parentWidget()) {
      if (!w->styleSheet().isEmpty()) sheets += QString::number(qHash(w->styleSheet()), 16) + QLatin1Char(' ');
    }
    const QString key = QStringLiteral("button face %1x%2 %3 %4 %5")
                            .arg(width())
                            .arg(height())
                            .arg(int(option.state))
                            .arg(int(option.features))
                            .arg(sheets);
    const QImage face = glass::keptPicture(key, [&] {
      QImage image(size(), QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds uninitialised pixels; whatever the rounded face leaves uncovered must
      // be transparent.
      image.fill(Qt::transparent);
      QPainter q(&image);
      q.setRenderHints(p.renderHints());
      style()->drawControl(QStyle::CE_PushButton, &option, &q, this);
      return image;
    });
    glass::drawInStrips(p, QPointF(0, 0), face);
  }

  const QFontMetricsF fm(font());
  const double textWidth = fm.horizontalAdvance(title_);
  const double total = textWidth + (busy_ ? kSpinner + kSpacing : 0);
  // Centres spinner and title as one group. At width 178 with a busy 100 px title, x is (178 -
  // 122) / 2 = 28, the spinner's centre is at 35 and the title starts at 50.
  double x = (width() - total) / 2;
  // The style sheet's text colour (dark on a light tint, white on a deep one).
  const QColor ink = isEnabled() ? palette().color(QPalette::ButtonText) : theme::white(0.6);
  if (busy_) {
    const QPointF centre(x + kSpinner / 2.0, height() / 2.0);
    drawSpinner(p, centre, kSpinner / 2.0, spinnerStep_);
    x += kSpinner + kSpacing;
  }
  p.setPen(ink);
  p.setFont(font());
  // The extra pixel keeps rounding from clipping the last glyph.
  p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

namespace parts {

// The button has no parent yet: the caller must place it in a layout or give it one.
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
