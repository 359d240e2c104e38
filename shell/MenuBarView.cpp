#include "shell/MenuBarView.hpp"

#include "ui/foundation/Layouts.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/ControlKeys.hpp"
#include "ui/foundation/RemovalBusy.hpp"

#include "engine/Files.hpp"
#include "shell/Automation.hpp"
#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using ui::qs;
using ui::theme::TextStyle;

namespace menubar {

Services Services::real() {
  return {&QuickClean::preview};
}

Figures derive(const monitor::SystemSnapshot& snapshot, const std::vector<monitor::ProcInfo>& processes) {
  Figures f;
  f.cpu = snapshot.cpu;
  f.memory = static_cast<double>(snapshot.memUsed) / std::max(static_cast<double>(snapshot.memTotal), 1.0);
  f.disk = snapshot.diskTotal > 0
               ? 1 - static_cast<double>(snapshot.diskFree) / static_cast<double>(snapshot.diskTotal)
               : 0;
  for (const monitor::ProcInfo& p : processes) {
    if (!p.app) continue;
    if (!f.heaviest || p.memory > f.heaviest->memory) f.heaviest = p;
  }
  return f;
}

double gaugeFraction(double value) {
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

QString gaugeLabel(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  const double percent = std::trunc(value * 100);
  // No "-0" for a small negative value.
  if (percent == 0) return QStringLiteral("0");
  return QString::number(percent, 'f', 0);
}

QPoint panelPosition(const QRect& icon, const QPoint& cursor, const QSize& panel, const QRect& available) {
  constexpr int kGap = 4;
  QPoint at;
  if (icon.isValid() && !icon.isEmpty()) {
    const bool upper = icon.center().y() < available.center().y();
    at.setX(icon.center().x() - panel.width() / 2);
    at.setY(upper ? icon.bottom() + 1 + kGap : icon.top() - kGap - panel.height());
  } else {
    const bool upper = cursor.y() < available.center().y();
    at.setX(cursor.x() - panel.width() / 2);
    at.setY(upper ? cursor.y() + kGap : cursor.y() - kGap - panel.height());
  }
  // Inside the available area; a panel larger than it keeps its top left in.
  at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - panel.width())));
  at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - panel.height())));
  return at;
}

namespace {

constexpr int kDial = 52;
constexpr double kTrackWidth = 5;
// The arc opens at the bottom: 270 degrees from the lower left, clockwise.
constexpr double kStartAngle = 225;
constexpr double kSweep = 270;

}  // namespace

Gauge::Gauge(const QString& label, const QColor& tint, QWidget* parent)
    : QWidget(parent), label_(label), tint_(tint) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Gauge::setValue(double value) {
  value_ = value;
  update();
}

QSize Gauge::sizeHint() const {
  const QFontMetrics caption(ui::theme::font(TextStyle::caption2));
  return {kDial, kDial + 4 + caption.height()};
}

QSize Gauge::minimumSizeHint() const { return sizeHint(); }

void Gauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF dial((width() - kDial) / 2.0, 0, kDial, kDial);
  const QRectF ring = dial.adjusted(kTrackWidth / 2, kTrackWidth / 2, -kTrackWidth / 2, -kTrackWidth / 2);
  QPen track(ui::theme::white(0.15), kTrackWidth, Qt::SolidLine, Qt::RoundCap);
  p.setPen(track);
  p.drawArc(ring, static_cast<int>(kStartAngle * 16), static_cast<int>(-kSweep * 16));
  const double f = fraction();
  if (f > 0) {
    QPen arc(tint_, kTrackWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.drawArc(ring, static_cast<int>(kStartAngle * 16), static_cast<int>(std::lround(-kSweep * f * 16)));
  }
  p.setPen(Qt::white);
  ui::drawFigures(p, dial, Qt::AlignCenter, ui::theme::font(TextStyle::caption), number());
  const QFont captionFont = ui::theme::font(TextStyle::caption2);
  p.setFont(captionFont);
  p.setPen(ui::theme::white(ui::theme::kSecondary));
  const QRectF under(0, kDial + 4, width(), height() - kDial - 4);
  p.drawText(under, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
             QFontMetrics(captionFont).elidedText(label_, Qt::ElideRight, width()));
}

}  // namespace menubar

namespace {

QLabel* textLabel(const QString& text, TextStyle style, const QColor& colour, QWidget* parent) {
  auto* label = new ui::WrapLabel(text, parent);
  label->setFont(ui::theme::font(style));
  ui::setTextColor(label, colour);
  return label;
}

}  // namespace

MenuBarView::MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
                         QWidget* parent)
    : MenuBarView(store, std::move(openMainWindow), std::move(quit), menubar::Services::real(), parent) {}

MenuBarView::MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
                         menubar::Services services, QWidget* parent)
    : QWidget(parent),
      store_(store),
      openMainWindow_(std::move(openMainWindow)),
      quit_(std::move(quit)),
      services_(std::move(services)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(300);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  // 1. The icon, the name and the free space.
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(this);
  QPixmap drawn = QPixmap::fromImage(ZelvanIcon::image(64, AppIcon::accent(), ZelvanIcon::Glyph::clean))
                      .scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  drawn.setDevicePixelRatio(2);
  icon->setPixmap(drawn);
  icon->setFixedSize(22, 22);
  auto* title = new ui::ElidedLabel(QStringLiteral("Zelvan Clean"), Qt::ElideRight, this);
  title->setFont(ui::theme::font(TextStyle::headline));
  ui::setTextColor(title, Qt::white);
  free_ = new ui::ElidedLabel(QString(), Qt::ElideRight, this);
  free_->setFont(ui::theme::font(TextStyle::caption));
  free_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ui::setTextColor(free_, ui::theme::white(ui::theme::kSecondary));
  header->addWidget(icon, 0, Qt::AlignVCenter);
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(free_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // 2. The gauges.
  auto* gaugeRow = new QHBoxLayout;
  gaugeRow->setSpacing(10);
  gauges_ = {new menubar::Gauge(QStringLiteral("Processeur"), ui::theme::named(ui::Named::pink), this),
             new menubar::Gauge(QStringLiteral("Mémoire"), ui::theme::named(ui::Named::purple), this),
             new menubar::Gauge(QStringLiteral("Disque"), ui::theme::named(ui::Named::blue), this)};
  for (menubar::Gauge* g : gauges_) gaugeRow->addWidget(g, 1);
  column->addLayout(gaugeRow);

  // 3. The heaviest application.
  heaviest_ = new ui::ElidedLabel(QString(), Qt::ElideMiddle, this);
  heaviest_->setFont(ui::theme::font(TextStyle::caption));
  ui::setTextColor(heaviest_, ui::theme::white(ui::theme::kSecondary));
  column->addWidget(heaviest_);

  column->addWidget(ui::divider(this, 0.12));

  // 5. The quick clean. While a removal runs, its own or another, it waits in
  //    the busy look of every removal button: the spinner beside its text
  //    ("Nettoyage…" while it is its own).
  cleanButton_ = new QPushButton(this);
  cleanButton_->setStyleSheet(ui::zGlassProminentButton(ui::theme::named(ui::Named::teal)) +
                              QStringLiteral("QPushButton { text-align: left; }"));
  cleanButton_->setFont(ui::theme::font(TextStyle::body));
  cleanButton_->setCursor(Qt::PointingHandCursor);
  cleanButton_->setMinimumHeight(ui::theme::controlHeight(ui::theme::ControlSize::large));
  cleanBusy_ = ui::RemovalBusy::attach(store_, cleanButton_);
  connect(cleanButton_, &QPushButton::clicked, this, &MenuBarView::quickClean);
  column->addWidget(cleanButton_);

  column->addWidget(textLabel(QStringLiteral("Uniquement les caches et fichiers temporaires sans risque."),
                              TextStyle::caption2, ui::theme::white(ui::theme::kSecondary), this));
  outcome_ = textLabel(QString(), TextStyle::caption, ui::theme::named(ui::Named::green), this);
  outcome_->hide();
  column->addWidget(outcome_);

  column->addWidget(ui::divider(this, 0.12));

  auto* open = new QPushButton(QStringLiteral("Ouvrir Zelvan Clean"), this);
  auto* quitButton = new QPushButton(QStringLiteral("Quitter Zelvan Clean"), this);
  for (QPushButton* b : {open, quitButton}) {
    b->setStyleSheet(ui::zGlassButton());
    b->setFont(ui::theme::font(TextStyle::body));
    b->setCursor(Qt::PointingHandCursor);
    column->addWidget(b, 0, Qt::AlignLeft);
  }
  connect(open, &QPushButton::clicked, this, [this] {
    if (isWindow()) hide();
    if (openMainWindow_) openMainWindow_();
  });
  connect(quitButton, &QPushButton::clicked, this, [this] {
    if (isWindow()) hide();
    if (quit_) quit_();
  });

  connect(&store_, &Store::snapshotChanged, this, &MenuBarView::refresh);
  connect(&store_, &Store::processesChanged, this, &MenuBarView::refresh);
  refresh();
  refreshButton();
  // Return presses the panel's buttons as it does in the main window.
  ui::controlkeys::install();
}

MenuBarView::~MenuBarView() = default;

void MenuBarView::opened() {
  store_.refreshPerformance();
  auto preview = services_.preview;
  if (!preview) return;
  work::then<std::int64_t>(work::shared(), work::Priority::utility, this, std::move(preview),
                           [this](std::int64_t bytes) {
                             preview_ = bytes;
                             refreshButton();
                             emit previewChanged();
                           });
}

void MenuBarView::quickClean() {
  // One removal at a time: another one under way leaves the button off.
  if (cleaning_ || store_.removing()) return;
  cleaning_ = true;
  refreshButton();
  // The state object runs it, so quitting waits for it.
  store_.quickClean("menubar").then(this, [this](Safety::Result outcome) {
    const QString freed = ui::sizeText(outcome.freed);
    result_ = outcome.freed > 0 ? freed + ui::agreeing(freed, " libéré.", " libérés.")
                                : QStringLiteral("Rien à nettoyer, ton Mac est propre.");
    outcome_->setText(*result_);
    outcome_->show();
    preview_ = 0;
    cleaning_ = false;
    refreshButton();
    store_.refreshPerformance();
    if (isWindow()) adjustSize();
  });
}

void MenuBarView::prepare() {
  adjustSize();
  (void)winId();
  // The first painting loads glyphs and polishes the buttons (about 20 ms):
  // done once here, so a click only shows the panel.
  QImage once(size(), QImage::Format_ARGB32_Premultiplied);
  render(&once);
}

QString MenuBarView::buttonText() const { return cleanButton_->text(); }

QString MenuBarView::freeText() const { return free_->text(); }

QString MenuBarView::heaviestText() const { return heaviest_->isHidden() ? QString() : heaviest_->text(); }

void MenuBarView::refresh() {
  const monitor::SystemSnapshot& snapshot = store_.snapshot();
  const menubar::Figures f = menubar::derive(snapshot, store_.processes());
  const QString free = ui::sizeText(snapshot.diskFree);
  free_->setText(free + ui::agreeing(free, " libre", " libres"));
  gauges_[0]->setValue(f.cpu);
  gauges_[1]->setValue(f.memory);
  gauges_[2]->setValue(f.disk);
  if (f.heaviest) {
    heaviest_->setText(QStringLiteral("Le plus gourmand : ") + qs(f.heaviest->name) + QStringLiteral(" (") +
                       ui::sizeText(static_cast<std::int64_t>(f.heaviest->memory)) + QStringLiteral(")"));
  }
  heaviest_->setVisible(f.heaviest.has_value());
  if (isWindow()) adjustSize();
}

void MenuBarView::refreshButton() {
  QString text = QStringLiteral("Nettoyage rapide");
  if (cleaning_) {
    text = QStringLiteral("Nettoyage…");
  } else if (preview_ && *preview_ > 0) {
    text += QStringLiteral(" (") + ui::sizeText(*preview_) + QStringLiteral(")");
  }
  cleanButton_->setText(text);
  // Busy from the click on, until its outcome is shown.
  cleanBusy_->setHeld(cleaning_);
}

void MenuBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(28, 28, 34, 245));
  p.drawRoundedRect(face, 12, 12);
  ui::glass::paintRim(p, face, ui::GlassShape::rounded(12));
}

// ---- The tray ----

MenuBarExtra::MenuBarExtra(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
                           QObject* parent)
    : QObject(parent), store_(store), openMainWindow_(std::move(openMainWindow)), quit_(std::move(quit)) {
  panel_ = std::make_unique<MenuBarView>(store_, openMainWindow_, quit_);
  panel_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  panel_->installEventFilter(this);
  panel_->prepare();

  menu_ = std::make_unique<QMenu>();
  connect(menu_->addAction(QStringLiteral("Zelvan Clean")), &QAction::triggered, this, &MenuBarExtra::open);
  connect(menu_->addAction(QStringLiteral("Ouvrir Zelvan Clean")), &QAction::triggered, this, [this] {
    if (openMainWindow_) openMainWindow_();
  });
  connect(menu_->addAction(QStringLiteral("Quitter Zelvan Clean")), &QAction::triggered, this, [this] {
    if (quit_) quit_();
  });

  tray_ = std::make_unique<QSystemTrayIcon>(icon());
  tray_->setToolTip(QStringLiteral("Zelvan Clean"));
  tray_->setContextMenu(menu_.get());
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) toggle();
  });
  tray_->show();
}

MenuBarExtra::~MenuBarExtra() {
  if (tray_) tray_->hide();
}

bool MenuBarExtra::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QIcon MenuBarExtra::icon() {
  QIcon drop;
  for (int side : {16, 22, 24, 32, 48, 64}) drop.addPixmap(ui::symbols::pixmap(QStringLiteral("drop.fill"), side, AppIcon::accent()));
  return drop;
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_.get() && event->type() == QEvent::Hide) sinceHidden_.start();
  return QObject::eventFilter(watched, event);
}

void MenuBarExtra::toggle() {
  if (panel_->isVisible()) {
    panel_->hide();
    return;
  }
  // The click that just closed the popup (a click outside it) is the same
  // one that reaches the icon: it only closes.
  if (sinceHidden_.isValid() && sinceHidden_.elapsed() < 250) return;
  open();
}

void MenuBarExtra::open() {
  const QRect icon = tray_ ? tray_->geometry() : QRect();
  const QPoint cursor = QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : cursor);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  panel_->adjustSize();
  if (screen != nullptr) {
    panel_->move(menubar::panelPosition(icon, cursor, panel_->size(), screen->availableGeometry()));
  }
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  panel_->opened();
}
