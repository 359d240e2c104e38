/*
 * Leads through the pages of a welcome dialog, with dots and a counter showing the place reached.
 * goTo() is where the step changes: it clamps the step, then brings page, dots, counter and
 * buttons in line with it. Disk access is read once while the dialog is built and then polled by a
 * timer that runs between show and hide, and a change swaps the request button for the granted
 * mark. Going forward from the last step accepts the dialog.
 */
#include "ui/foundation/OnboardingView.hpp"

#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

// The step dots: one capsule per step, 26 wide for the current step and 10
// for the others, teal up to the current step. The widths slide between
// steps.
class OnboardingDots : public QWidget {
 public:
  explicit OnboardingDots(QWidget* parent) : QWidget(parent), animation_(this) {
    // Room for one wide dot, a gap and one narrow dot. The sum holds during a slide between the
    // two: at position 0.25 the dots are 22 and 14 wide, which with the gap of 6 again makes 42.
    setFixedSize(26 + 6 + 10, 6);
    animation_.setSpring({0.35, 1.0});
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      position_ = v.toDouble();
      update();
    });
    connect(&animation_, &QAbstractAnimation::finished, this, [this] {
      // The end of the motion puts the position exactly on the step, whatever the last frame
      // reported.
      position_ = step_;
      update();
    });
  }
  void setStep(int step) {
    // The step changes at once and the position follows: the colours, which depend on the step,
    // switch immediately while the widths, which depend on the position, slide.
    step_ = step;
    animation_.animate(position_, double(step));
    update();
  }
  // Wide in proportion to how close the sliding position is to the dot.
  double dotWidth(int i) const { return 10 + 16 * std::max(0.0, 1 - std::abs(position_ - i)); }
  bool filled(int i) const { return i <= step_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    double x = 0;
    for (int i = 0; i < OnboardingView::kSteps; ++i) {
      p.setBrush(filled(i) ? theme::named(Named::teal) : theme::white(0.18));
      p.drawRoundedRect(QRectF(x, 0, dotWidth(i), 6), 3, 3);
      // Each dot starts where the one before it ends, so a dot that grows pushes the next one to
      // the right.
      x += dotWidth(i) + 6;
    }
  }

 private:
  int step_ = 0;
  double position_ = 0;
  motion::Animation animation_;
};

namespace {

QLabel* stepTitle(const QString& text, QWidget* parent) {
  auto* title = new WrapLabel(text, parent);
  title->setFont(theme::font(24, QFont::Bold));
  setTextColor(title, Qt::white);
  return title;
}

QLabel* stepText(const QString& text, QWidget* parent) {
  auto* body = new WrapLabel(text, parent);
  body->setFont(theme::font(13));
  setTextColor(body, theme::white(0.7));
  return body;
}

QVBoxLayout* stepColumn(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->setAlignment(Qt::AlignTop);  // full width, from the top
  return column;
}

}  // namespace

OnboardingView::OnboardingView(QWidget* parent) : QDialog(parent) {
  // Not modal: the menus and their shortcuts (quit among them) stay usable
  // while it is open; whoever opens it keeps the window's content out of
  // reach instead.
  setWindowModality(Qt::NonModal);
  setWindowTitle(QStringLiteral("Zelvan Clean"));
  setFixedWidth(520);
  // The buttons without a style of their own are glass buttons.
  setStyleSheet(zGlassButton());
  // Without such a service, access counts as not granted. The value is needed by showGrant() at
  // the end of the constructor.
  disk_ = services().diskAccessGranted ? services().diskAccessGranted() : false;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(20);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  dots_ = new OnboardingDots(this);
  header->addWidget(dots_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  counter_ = new QLabel(this);
  counter_->setTextFormat(Qt::PlainText);
  counter_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(counter_, theme::white(0.6));
  header->addWidget(counter_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  steps_ = new QStackedWidget(this);
  steps_->setMinimumHeight(220);
  // The order of insertion is the order of the steps: goTo() uses the step number as the page
  // index. The stacked widget becomes the parent of the pages, which are created without one.
  steps_->addWidget(diskStep());
  steps_->addWidget(aiStep());
  column->addWidget(steps_);

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(QStringLiteral("Retour"), this);
  back_->setCursor(Qt::PointingHandCursor);
  // Back is hidden on the first step, and goTo() would hold a step of -1 at 0 in any case.
  connect(back_, &QPushButton::clicked, this, [this] { goTo(step_ - 1); });
  buttons->addWidget(back_);
  buttons->addStretch(1);
  forward_ = new QPushButton(this);
  forward_->setCursor(Qt::PointingHandCursor);
  // The Return key presses the default button, so the steps can be walked through from the
  // keyboard.
  forward_->setDefault(true);
  setButtonTint(forward_, theme::named(Named::teal));
  connect(forward_, &QPushButton::clicked, this, &OnboardingView::forward);
  buttons->addWidget(forward_);
  column->addLayout(buttons);

  timer_.setInterval(kPollMilliseconds);
  // A coarse timer may fire a little early or late, which lets the system group wake-ups; a poll
  // does not need better.
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &OnboardingView::refreshDiskAccess);

  // These calls come last because they touch the grant widgets, dots, counter and buttons made
  // above. goTo(0) also gives the forward button its first text.
  showGrant();
  goTo(0);
}

QWidget* OnboardingView::diskStep() {
  auto* page = new QWidget;
  auto* column = stepColumn(page);
  column->addWidget(stepTitle(QStringLiteral("Bienvenue dans Zelvan Clean"), page));
  column->addWidget(stepText(QStringLiteral("Pour trouver tout ce qui encombre ton Mac, Zelvan Clean a besoin de "
                                            "l'accès complet au disque. Il ne supprime jamais rien sans te le "
                                            "montrer d'abord."),
                             page));

  // The row's control: the teal "Autorisé" or the button to the setting.
  auto* control = new QWidget(page);
  auto* controls = new QHBoxLayout(control);
  controls->setContentsMargins(0, 0, 0, 0);
  // The mark and the button share one layout and showGrant() shows one of them at a time; the
  // hidden one takes no room.
  granted_ = new QWidget(control);
  auto* grantedRow = new QHBoxLayout(granted_);
  grantedRow->setContentsMargins(0, 0, 0, 0);
  grantedRow->setSpacing(5);
  const QColor teal = theme::named(Named::teal);
  auto* mark = new QLabel(granted_);
  mark->setPixmap(symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 15, teal, devicePixelRatioF()));
  mark->setFixedSize(15, 15);
  grantedRow->addWidget(mark);
  auto* grantedText = new QLabel(QStringLiteral("Autorisé"), granted_);
  grantedText->setTextFormat(Qt::PlainText);
  grantedText->setFont(theme::font(13, QFont::Medium));
  setTextColor(grantedText, teal);
  grantedRow->addWidget(grantedText);
  controls->addWidget(granted_);
  request_ = new QPushButton(QStringLiteral("Ouvrir le réglage"), control);
  request_->setCursor(Qt::PointingHandCursor);
  connect(request_, &QPushButton::clicked, this, [] {
    // The service is looked up at the click, not when the button is made, and a click without one
    // does nothing. The answer is not awaited here: the poll notices when access has changed.
    if (services().requestDiskAccess) services().requestDiskAccess();
  });
  controls->addWidget(request_);

  column->addWidget(new SettingRow(QStringLiteral("Accès complet au disque"),
                                   QStringLiteral("Active l'interrupteur à côté de Zelvan Clean"),
                                   QStringLiteral("externaldrive"), control, page));
  return page;
}

QWidget* OnboardingView::aiStep() {
  auto* page = new QWidget;
  auto* column = stepColumn(page);
  column->addWidget(stepTitle(QStringLiteral("Ton assistant Zelvan IA"), page));
  column->addWidget(stepText(QStringLiteral("Pose-lui une question sur ton Mac : il regarde les vrais chiffres et "
                                            "te propose quoi faire."),
                             page));
  return page;
}

void OnboardingView::refreshDiskAccess() {
  const bool now = services().diskAccessGranted ? services().diskAccessGranted() : false;
  // Most polls find nothing new and leave the widgets untouched. The test works both ways, so
  // access taken away brings the request button back.
  if (now == disk_) return;
  disk_ = now;
  showGrant();
}

void OnboardingView::showGrant() {
  granted_->setVisible(disk_);
  request_->setVisible(!disk_);
}

void OnboardingView::goTo(int step) {
  // The clamped step is stored first because counterText() and the lines below read it. A step
  // below 0 becomes 0, and one past the end becomes the last.
  step_ = std::clamp(step, 0, kSteps - 1);
  steps_->setCurrentIndex(step_);
  dots_->setStep(step_);
  counter_->setText(counterText());
  // There is nothing to go back to from the first step. The stretch between the buttons keeps the
  // forward button on the right when this one is hidden.
  back_->setVisible(step_ > 0);
  forward_->setText(step_ == kSteps - 1 ? QStringLiteral("Commencer") : QStringLiteral("Continuer"));
}

void OnboardingView::forward() {
  // The last step ends the dialog with the accepted result, so whoever opened it can tell this
  // from a dismissal.
  if (step_ == kSteps - 1) {
    accept();
    return;
  }
  goTo(step_ + 1);
}

QString OnboardingView::counterText() const {
  // Steps count from 0 inside and from 1 for the reader, so step 0 is shown as 1.
  return QString::number(step_ + 1) + QStringLiteral(" sur ") + QString::number(kSteps);
}

// The class of the dots is defined in this source file, so callers elsewhere read their state
// through these two functions.
double OnboardingView::dotWidth(int i) const { return dots_->dotWidth(i); }
bool OnboardingView::dotFilled(int i) const { return dots_->filled(i); }

void OnboardingView::paintEvent(QPaintEvent*) {
  // The sheet: an opaque dark glass over the window.
  QPainter p(this);
  // The fill covers the whole dialog in an opaque colour, so nothing behind it shows through.
  p.fillRect(rect(), QColor(30, 30, 37));
}

void OnboardingView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first poll comes one interval after showing; until then the state read last stays on
  // display.
  timer_.start();
}

void OnboardingView::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Accepting or closing the dialog hides it too, so polling does not go on behind a dialog that
  // is no longer on screen.
  timer_.stop();
}

}  // namespace ui
