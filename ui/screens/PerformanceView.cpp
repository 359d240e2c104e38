/*
 * Shows the Mac's live load, disk and battery rings, health lines, processes, start-up items and
 * maintenance tasks. The constructor builds the widgets once and connects the store's signals;
 * from then on refreshLive() and refreshHealth() read the store's current state and write it into
 * those same widgets, skipping many unchanged values. The functions in `perf` turn samples into
 * fractions and texts without touching a widget. Sampling runs between appeared() and
 * disappeared(), and `shown_` records whether a stop is still owed.
 */
#include "ui/screens/PerformanceView.hpp"

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/ColumnsRow.hpp"
#include "ui/foundation/Counted.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Header.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/LiveCard.hpp"
#include "ui/foundation/Ring.hpp"
#include "ui/foundation/ScrollAreas.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Symbols.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/screens/MaintenanceCard.hpp"
#include "ui/screens/ProcessesCard.hpp"
#include "ui/screens/StartupCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ui {

using theme::TextStyle;

namespace perf {

// Cuts the decimals instead of rounding, so 0.999 reads "99 %" and a full hundred appears only
// when it is reached. An infinite or undefined fraction reads "0 %", and the clamp keeps the value
// within what the integer cast can hold.
QString percentText(double fraction) {
  double whole = fraction * 100.0;
  if (!std::isfinite(whole)) whole = 0;
  whole = std::clamp(std::trunc(whole), -1e15, 1e15);
  return QStringLiteral("%1 %").arg(static_cast<long long>(whole));
}

// The divisor is at least 1, so a snapshot with a total of zero does not divide by zero; 12 used
// of 16 gives 0.75.
double memoryFraction(const monitor::SystemSnapshot& s) {
  return static_cast<double>(s.memUsed) / std::max(static_cast<double>(s.memTotal), 1.0);
}

// The share in use, derived from the free space: 125 free of 500 gives 0.75. An unknown total of
// zero or less counts as an empty disk.
double diskFraction(const monitor::SystemSnapshot& s) {
  if (s.diskTotal <= 0) return 0;
  return 1.0 - static_cast<double>(s.diskFree) / static_cast<double>(s.diskTotal);
}

// Whole days, rounded down: 604799 seconds give 6 and 604800 give 7. Negative or undefined input
// gives 0, so the cast always starts from a finite number.
long long uptimeDays(double uptime) {
  if (!std::isfinite(uptime) || uptime < 0) return 0;
  return static_cast<long long>(uptime / 86400.0);
}

// 200000 seconds are 2 days and a remainder of 27200 seconds, shown as "2 j 7 h". Below one day
// the day part is left out, and less than an hour reads "0 h".
QString uptimeText(double uptime) {
  if (!std::isfinite(uptime) || uptime < 0) uptime = 0;
  const long long days = uptimeDays(uptime);
  const long long hours = static_cast<long long>(std::fmod(uptime, 86400.0) / 3600.0);
  if (days > 0) return QStringLiteral("%1 j %2 h").arg(days).arg(hours);
  return QStringLiteral("%1 h").arg(hours);
}

// A positive temperature takes precedence over the charging note: 80 percent at 31.4 degrees reads
// "80 % · 31 °C" even while charging. The note appears when the temperature is zero or below.
QString batteryText(const monitor::MacHealth::Battery& b) {
  if (b.temperature > 0) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.0f", b.temperature);
    return QStringLiteral("%1 % · %2 °C").arg(b.percent).arg(QString::fromLatin1(degrees));
  }
  return QStringLiteral("%1 %").arg(b.percent) + (b.charging ? QStringLiteral(" · en charge") : QString());
}

// Lower case because the word lands in the middle of the memory card's detail line.
QString pressureWord(int pressure) { return qs(monitor::pressureWord(pressure)).toLower(); }

// One piece of advice at most, and the order sets the priority: after 8 days with heavy swap, only
// the restart is suggested. An empty result makes refreshHealth() hide the line.
QString advice(const monitor::MacHealth& health) {
  if (uptimeDays(health.uptime) >= 7) {
    return QStringLiteral("Conseil : redémarre ton Mac, il tourne depuis plus d'une semaine.");
  }
  if (health.swapUsed > kSwapLimit || health.pressure >= 2) {
    return QStringLiteral("Conseil : ferme les applis gourmandes ci-dessous, la mémoire sature.");
  }
  return {};
}

}  // namespace perf

namespace {

// Capped before the cast, because a value above the signed maximum would turn into a negative
// size.
QString bytes(std::uint64_t value) {
  return sizeText(static_cast<std::int64_t>(std::min<std::uint64_t>(value, INT64_MAX)));
}

// A ring redraws its blurred glow on every frame of its motion: a change
// too small to see (under a twentieth of a percent, a fifth of a pixel on
// the dial) does not set it moving.
constexpr double kRingStep = 0.0005;

// The start-up and maintenance column beside the processes, and the width
// the processes need beside it (their names keep room to be read).
constexpr int kSideWidth = 330;
constexpr int kProcessesBeside = 400;

// The new value is compared with the ring's own, not with the previous sample, so slow drift still
// gets through: from 0.5000, a sample of 0.5003 is skipped and a following 0.5006 is applied. The
// negated test also lets an undefined difference reach setValue().
void setRingValue(Ring* ring, double value) {
  if (!(std::abs(ring->value() - value) < kRingStep)) ring->setValue(value);
}

QColor green() { return theme::named(Named::green); }
QColor orange() { return theme::named(Named::orange); }

// Callers add their children through layout(). The margins are zero so that the row lines up with
// the other blocks of the stack.
QWidget* row(int spacing, Qt::Alignment align) {
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->setAlignment(align);
  return w;
}

}  // namespace

HealthRow::HealthRow(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  icon_ = new QLabel;
  icon_->setFixedSize(20, 16);
  icon_->setAlignment(Qt::AlignCenter);
  line->addWidget(icon_);
  line->addWidget(parts::line(title, theme::font(TextStyle::callout), theme::white(0.8)), 1);
  value_ = new FigureLabel;
  value_->setFont(theme::font(12, QFont::DemiBold));
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The figure follows the samples; the symbol and the title stay.
  layers::setLive(value_);
  line->addWidget(value_);
}

void HealthRow::set(const QString& symbol, const QString& value, const QColor& color) {
  // Rendering a symbol costs more than comparing, so it happens only on a change. `symbol_` and
  // `color_` describe the picture on show and must be updated together with it.
  if (symbol != symbol_ || color != color_) {
    icon_->setPixmap(symbols::pixmap(symbol, 16, color, icon_->devicePixelRatioF()));
    symbol_ = symbol;
    color_ = color;
  }
  if (value_->text() != value) value_->setText(value);
}

QString HealthRow::value() const { return value_->text(); }

PerformanceView::PerformanceView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  // Without the hook, one core is assumed. The text is made once here and reused by each
  // refreshLive().
  cores_ = counted(services().processorCount ? services().processorCount() : 1, "cœur", "cœurs");

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = transparentScrollArea();
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 20);
  stack->setSpacing(18);
  stack->setAlignment(Qt::AlignTop);
  stack->addWidget(new Header(Section::performance,
                              QStringLiteral("Ton Mac en direct : processeur, mémoire, batterie, chaleur, ce qui "
                                             "consomme et ce qui se lance au démarrage.")));

  // The two live cards.
  QWidget* live = row(16, Qt::AlignVCenter);
  // Both cards start empty; the refresh at the end of the constructor gives them their first
  // figures.
  cpu_ = new LiveCard(QStringLiteral("Processeur"), QString(), {}, theme::named(Named::pink), QString());
  memory_ = new LiveCard(QStringLiteral("Mémoire"), QString(), {}, theme::named(Named::purple), QString());
  for (LiveCard* c : {cpu_, memory_}) {
    auto* card = new Card;
    card->bodyLayout()->addWidget(c);
    live->layout()->addWidget(card);
  }
  stack->addWidget(live);

  // The rings and the health card.
  QWidget* rings = row(16, Qt::AlignVCenter);
  disk_ = new Ring(0, theme::named(Named::blue), QString(), QString());
  battery_ = new Ring(0, green(), QString(), QString());
  rings->layout()->addWidget(disk_);
  rings->layout()->addWidget(battery_);
  auto* health = new Card;
  QVBoxLayout* lines = health->bodyLayout();
  lines->setSpacing(9);
  lines->addWidget(parts::line(QStringLiteral("Santé du Mac"), theme::font(TextStyle::headline)));
  heat_ = new HealthRow(QStringLiteral("Chaleur"));
  swap_ = new HealthRow(QStringLiteral("Mémoire d'échange"));
  uptime_ = new HealthRow(QStringLiteral("Allumé depuis"));
  batteryLine_ = new HealthRow(QStringLiteral("Batterie"));
  for (HealthRow* r : {heat_, swap_, uptime_, batteryLine_}) lines->addWidget(r);
  advice_ = parts::sentence(QString(), theme::font(TextStyle::caption), orange());
  lines->addWidget(advice_);
  rings->layout()->addWidget(health);
  stack->addWidget(rings);

  // The processes beside the start-up and maintenance column, or above it
  // when the window is too narrow for both.
  auto* bottom = new ColumnsRow(16, false);
  processes_ = new ProcessesCard(store_, this);
  auto* side = new QWidget;
  auto* sideColumn = new QVBoxLayout(side);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  sideColumn->setSpacing(16);
  startup_ = new StartupCard(store_);
  maintenance_ = new MaintenanceCard(store_);
  sideColumn->addWidget(startup_);
  sideColumn->addWidget(maintenance_);
  sideColumn->addStretch(1);
  bottom->addColumn(processes_, 1, kProcessesBeside);
  bottom->addColumn(side, 0, kSideWidth);
  stack->addWidget(bottom);
  setScrollContent(scroll_, content);

  // Any of the three signals rewrites all the live figures, since the slot reads everything from
  // the store and takes nothing from the signal.
  for (auto changed : {&Store::snapshotChanged, &Store::cpuHistoryChanged, &Store::memHistoryChanged}) {
    connect(&store_, changed, this, &PerformanceView::refreshLive);
  }
  connect(&store_, &Store::healthChanged, this, &PerformanceView::refreshHealth);
  // The live part depends on health too: the memory card's detail shows the pressure.
  connect(&store_, &Store::healthChanged, this, &PerformanceView::refreshLive);
  // Fills the widgets from what the store already holds, without waiting for its next signal. This
  // has to follow the creation of every widget the two methods write to.
  refreshLive();
  refreshHealth();
}

PerformanceView::~PerformanceView() {
  // Destroyed while shown (the section changed without a notice): the
  // sampling stops all the same.
  if (shown_) store_.stopMonitoring();
}

// Each start is matched by one stop, either in disappeared() or, if that was not called, in the
// destructor. The start-up items and login apps are requested on every appearance, not just at
// construction.
void PerformanceView::appeared() {
  shown_ = true;
  store_.startMonitoring();
  store_.loadStartup();
  store_.loadLoginApps();
}

void PerformanceView::disappeared() {
  // Clearing the flag keeps the destructor from stopping the sampling a second time.
  shown_ = false;
  store_.stopMonitoring();
}

void PerformanceView::refreshLive() {
  const monitor::SystemSnapshot& s = store_.snapshot();
  const monitor::MacHealth& h = store_.health();
  cpu_->set(perf::percentText(s.cpu), store_.cpuHistory(), cores_);
  const QString memoryDetail = bytes(s.memUsed) + QStringLiteral(" / ") + bytes(s.memTotal) +
                               QStringLiteral(" · pression ") + perf::pressureWord(h.pressure);
  memory_->set(perf::percentText(perf::memoryFraction(s)), store_.memHistory(), memoryDetail);
  const double disk = perf::diskFraction(s);
  setRingValue(disk_, disk);
  const QString label = perf::percentText(disk);
  const QString free = qs(Files::byteFormatter(s.diskFree));
  const QString caption = QStringLiteral("Disque, ") + free + agreeing(free, " libre", " libres");
  // The assignment inside the call keeps the cached text equal to what the ring was last given, so
  // an unchanged label or caption does not touch it.
  if (label != diskLabel_) disk_->setLabel(diskLabel_ = label);
  if (caption != diskCaption_) disk_->setCaption(diskCaption_ = caption);
}

void PerformanceView::refreshHealth() {
  const monitor::MacHealth& h = store_.health();
  // Only level 0 is green; any other thermal level turns the line orange.
  heat_->set(QStringLiteral("thermometer.medium"), qs(monitor::heatWord(h.thermal)), h.thermal == 0 ? green() : orange());
  // The same limit as in advice(), so the colour and the text agree. Swap exactly at the limit is
  // still green.
  swap_->set(QStringLiteral("memorychip"), bytes(h.swapUsed), h.swapUsed > perf::kSwapLimit ? orange() : green());
  // Matches the seven days of advice(): 6 days and 23 hours stay green, 7 days turn orange
  // together with the suggestion to restart.
  uptime_->set(QStringLiteral("clock.arrow.circlepath"), perf::uptimeText(h.uptime),
               perf::uptimeDays(h.uptime) >= 7 ? orange() : green());
  // On a Mac without a battery, the ring and the line are both hidden, and the block below is
  // skipped because there is nothing to read.
  battery_->setVisible(h.battery.has_value());
  batteryLine_->setVisible(h.battery.has_value());
  if (h.battery) {
    const monitor::MacHealth::Battery& b = *h.battery;
    setRingValue(battery_, b.health);
    // Strictly above 0.8 is green, so a health of exactly 0.8 already shows orange.
    const QColor tint = b.health > 0.8 ? green() : orange();
    const QString label = perf::percentText(b.health);
    const QString caption = QStringLiteral("Santé batterie, ") + counted(b.cycles, "cycle", "cycles");
    if (tint != batteryTint_) battery_->setTint(batteryTint_ = tint);
    if (label != batteryLabel_) battery_->setLabel(batteryLabel_ = label);
    if (caption != batteryCaption_) battery_->setCaption(batteryCaption_ = caption);
    // The symbol distinguishes charging from not charging and does not follow the level; the
    // figure beside it does.
    batteryLine_->set(b.charging ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.75"),
                      perf::batteryText(b), green());
  }
  const QString line = perf::advice(h);
  advice_->setText(line);
  // Hidden when empty, so that the layout reserves neither a line nor its spacing for it.
  advice_->setVisible(!line.isEmpty());
}

}  // namespace ui
