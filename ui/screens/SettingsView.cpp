/*
 * Runs the settings screen: a bar of tabs above a scroll area that holds one pane at a time. A
 * click on a tab does not change the bar by itself; it emits chosen, and setTab stores the choice,
 * tells the bar to slide its highlight and replaces the pane. Both widgets keep their own copy of
 * the current tab, so a change has to go through setTab to keep them equal. A pane is started only
 * while the screen is live, which appeared and disappeared track.
 */
#include "ui/screens/SettingsView.hpp"

#include "platform/Defaults.hpp"
#include "state/Store.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Opacity.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/AISettingsPane.hpp"
#include "ui/screens/GeneralSettings.hpp"
#include "ui/screens/HelpSettings.hpp"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui {

namespace settingstab {

// These strings are what setTab writes to the defaults and what fromRaw compares with, so renaming
// one makes an already stored choice fall back to the general tab. They also serve as the buttons'
// object names.
QString rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::ai: return QStringLiteral("ai");
    case SettingsTab::help: return QStringLiteral("help");
  }
  return QStringLiteral("general");
}

QString title(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("Général");
    case SettingsTab::ai: return QStringLiteral("Zelvan IA");
    case SettingsTab::help: return QStringLiteral("Aide");
  }
  return {};
}

QString symbol(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("gearshape");
    case SettingsTab::ai: return QStringLiteral("sparkles");
    case SettingsTab::help: return QStringLiteral("questionmark.circle");
  }
  return {};
}

// Compares exactly, case included: "help" gives the help tab, while "Help" or an empty string
// matches nothing and gives general.
SettingsTab fromRaw(std::string_view raw) {
  for (SettingsTab tab : kAll) {
    if (rawValue(tab).toStdString() == raw) return tab;
  }
  return SettingsTab::general;
}

SettingsTab stored() {
  const auto raw = platform::defaults::getString(kDefaultsKey);
  return raw ? fromRaw(*raw) : SettingsTab::general;
}

}  // namespace settingstab

namespace {

// The measuring in sizeHint and the drawing in paintEvent share these two sizes; a separate value
// in either place would cut or misplace the title.
constexpr double kTabFont = 12.5;
constexpr int kTabSymbol = 13;

// One tab: its symbol and title, 12 of padding left and right, 7 above and
// below; the whole capsule is its hit area.
class TabButton : public QAbstractButton {
 public:
  TabButton(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setText(settingstab::title(tab));
    setCursor(Qt::PointingHandCursor);
    // The keyboard can reach the tab, but a click does not take the focus away from another
    // widget.
    setFocusPolicy(Qt::TabFocus);
    focusring::setShape(this, GlassShape::capsule());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setShown(bool shown) {
    shown_ = shown;
    update();
  }
  QSize sizeHint() const override {
    // Sized for the semibold title, so the bar keeps its width whichever tab
    // is shown.
    const QFontMetricsF fm(theme::font(kTabFont, QFont::DemiBold));
    // With a title 50.2 wide the sum is 12 + 13 + 6 + 50.2 + 12 = 93.2, rounded up to 94 so the
    // text is not cut. The height takes the taller of text and symbol.
    return QSize(int(std::ceil(12 + kTabSymbol + 6 + fm.horizontalAdvance(text()) + 12)),
                 int(std::ceil(7 + std::max<double>(fm.height(), kTabSymbol) + 7)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = theme::white(shown_ || underMouse() ? 1.0 : 0.8);
    const QFont font = theme::font(kTabFont, shown_ ? QFont::DemiBold : QFont::Medium);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(text());
    // Centres symbol, gap and title as one group. The title is measured in the weight being drawn,
    // so a medium title, narrower than the semibold one the width was made for, still sits in the
    // middle: in a width of 94 with a title of 47, x is (94 - 66) / 2 = 14.
    const double x = (width() - (kTabSymbol + 6 + textWidth)) / 2.0;
    p.drawPixmap(QPointF(x, (height() - kTabSymbol) / 2.0),
                 symbols::pixmap(settingstab::symbol(tab_), kTabSymbol, colour, devicePixelRatioF()));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(x + kTabSymbol + 6, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  SettingsTab tab_;
  bool shown_ = false;
};

}  // namespace

SettingsTabBar::SettingsTabBar(SettingsTab current, QWidget* parent)
    : QWidget(parent), current_(current), animation_(this) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  for (SettingsTab tab : settingstab::kAll) {
    auto* button = new TabButton(tab, this);
    button->setObjectName(settingstab::rawValue(tab));
    button->setShown(tab == current_);
    // Reports the click and leaves current_ alone; the highlight moves when the owner answers with
    // setCurrent.
    connect(button, &QAbstractButton::clicked, this, [this, tab] { emit chosen(tab); });
    row->addWidget(button);
    buttons_.push_back(button);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  animation_.setTimed(0.15);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    update();
  });
  // Pins the progress to exactly 1, so highlight() stops interpolating and follows the button's
  // own geometry from here on.
  connect(&animation_, &QAbstractAnimation::finished, this, [this] {
    progress_ = 1;
    update();
  });
}

// Indexes by the enum's value, which works because the constructor fills buttons_ in the order of
// kAll and kAll follows the enum's declaration. A new tab must keep both orders equal.
QAbstractButton* SettingsTabBar::button(SettingsTab tab) const {
  return buttons_[static_cast<std::size_t>(tab)];
}

// Interpolates position and size between from_ and the current button. From x 4, width 80 to x 88,
// width 100, halfway gives x 46, width 90. The target is read from the button each time, so a new
// layout during the slide is followed. A null from_ means there is nothing to slide from.
QRectF SettingsTabBar::highlight() const {
  const QRectF to = QRectF(button(current_)->geometry());
  if (progress_ >= 1 || from_.isNull()) return to;
  const double t = progress_;
  return QRectF(from_.x() + (to.x() - from_.x()) * t, from_.y() + (to.y() - from_.y()) * t,
                from_.width() + (to.width() - from_.width()) * t, from_.height() + (to.height() - from_.height()) * t);
}

void SettingsTabBar::setCurrent(SettingsTab tab) {
  if (tab == current_) return;
  // Must be taken before current_ and progress_ change, since highlight() reads both. During a
  // running slide it yields the place drawn at that moment, so the new slide starts there without
  // a jump.
  from_ = highlight();
  current_ = tab;
  for (SettingsTab t : settingstab::kAll) static_cast<TabButton*>(button(t))->setShown(t == tab);
  // Set before the animation starts, so a repaint ahead of its first value draws the old place and
  // not the new one.
  progress_ = 0;
  animation_.animate(0.0, 1.0);
  update();
}

void SettingsTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::faded(theme::named(Named::teal), 0.35));
  const QRectF r = highlight();
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

SettingsView::SettingsView(Store& store, QWidget* parent)
    : Screen(parent), store_(store), tab_(settingstab::stored()), fade_(this) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  // Every button without a style of its own is a glass button.
  setStyleSheet(zGlassButton());
  column->addWidget(new Header(Section::settings, QStringLiteral("Démarrage et assistant."), this));

  bar_ = new SettingsTabBar(tab_, this);
  connect(bar_, &SettingsTabBar::chosen, this, &SettingsView::setTab);
  column->addWidget(zGlassEffect(bar_, ZGlass::regular(), GlassShape::capsule()), 0, Qt::AlignLeft);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  glassScrollBar(scroll_->verticalScrollBar());
  column->addWidget(scroll_, 1);

  fade_.setTimed(0.15);
  // pane_ is a guarded pointer that turns null when its widget is destroyed, and the effect is
  // looked up on each step because it may already have been removed.
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (pane_ == nullptr) return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pane_->graphicsEffect())) effect->setOpacity(v.toDouble());
  });
  // Dropping the effect deletes it and lets the pane paint directly again, instead of through an
  // offscreen image on each repaint.
  connect(&fade_, &QAbstractAnimation::finished, this, [this] {
    if (pane_ != nullptr) pane_->setGraphicsEffect(nullptr);
  });
  buildPane(false);
}

// tab_ has to change before buildPane, which picks the pane from it. setCurrent emits nothing, so
// this cannot loop back through chosen.
void SettingsView::setTab(SettingsTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  platform::defaults::set(settingstab::kDefaultsKey, settingstab::rawValue(tab).toStdString());
  bar_->setCurrent(tab);
  buildPane(true);
}

void SettingsView::buildPane(bool fade) {
  // A new pane with fresh state; the old one goes with its state.
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  QWidget* pane = nullptr;
  switch (tab_) {
    case SettingsTab::general: pane = new GeneralSettings(store_, holder); break;
    case SettingsTab::ai: pane = new AISettingsPane(store_, holder); break;
    case SettingsTab::help: pane = new HelpSettings(store_, holder); break;
  }
  column->addWidget(pane);
  column->addStretch(1);
  // Taking the old widget out first matters: setWidget would delete it at once, perhaps while one
  // of its own signals is still being handled. deleteLater waits for the event loop.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(holder);
  // The scroll area paints its content's background otherwise: the pane
  // lies on the window's glass and aurora.
  holder->setAutoFillBackground(false);
  pane_ = pane;
  // Before the screen has appeared, as in the constructor, the start is left to appeared().
  if (live_) paneShown();
  if (!fade) return;
  auto* effect = new QGraphicsOpacityEffect(pane);
  // The effect is made transparent before it is attached, so the new pane does not flash at full
  // opacity ahead of the fade.
  effect->setOpacity(0);
  pane->setGraphicsEffect(effect);
  fade_.animate(0.0, 1.0);
}

// Of the three panes only the general one is started here; for the others, or a null pane, the
// cast gives null and nothing happens.
void SettingsView::paneShown() {
  if (auto* general = qobject_cast<GeneralSettings*>(pane_.data())) general->start();
}

void SettingsView::appeared() {
  live_ = true;
  paneShown();
}

// Stops nothing in the current pane; it makes a pane built while the screen is away wait for the
// next appeared().
void SettingsView::disappeared() { live_ = false; }

}  // namespace ui
