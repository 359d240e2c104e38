// The performance screen on fake samples: the figures and their colours,
// the health card's advice, the monitoring bound to showing the screen, the
// heaviest processes with their stop confirmation, the start-up switches and
// the one-at-a-time maintenance runs.
#include "PerfScreens.hpp"

#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/ColumnsRow.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Layer.hpp"
#include "ui/foundation/LiveCard.hpp"
#include "ui/foundation/Ring.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/MaintenanceCard.hpp"
#include "ui/screens/PerformanceView.hpp"
#include "ui/screens/ProcessesCard.hpp"
#include "ui/screens/StartupCard.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

namespace {

using perfui::process;
using ui::theme::named;
using ui::Named;

QColor green() { return named(Named::green); }
QColor orange() { return named(Named::orange); }

// Fixture of the screen tests that need a state object. Members are built in the order they are
// declared and go in reverse, and that order matters: the throw-away environment comes first and
// goes last, the recorder, the figures and the call log exist before the services that capture
// them, the interface services are in place before the state object, and the window goes first of
// all, so the screen never outlives what it reads. A test changes `live`, takes a sample, then
// reads the widgets.
class PerformanceScreen : public ::testing::Test {
 protected:
  // Layers the services: the general fakes first, then the samplers that read `live`, then the two
  // actions these tests watch. The later assignments replace what the fakes put in the same slots,
  // so the order must stay.
  std::unique_ptr<Store> makeStore() {
    StoreServices s = statetest::fakeServices(rec, clock);
    perfui::addLive(s, rec, live);
    s.stopProcess = [calls = calls](const monitor::ProcInfo& p) { calls->stopped.push_back(p); };
    // Notes the command before it waits at the gate, so a test can see that the run has started
    // while it is still held. The empty answer is the one after which the maintenance test finds
    // its "terminé" message. Capturing `this` requires that the state object end before the
    // fixture.
    s.runAsAdmin = [this](const std::string& command) -> std::optional<std::string> {
      rec->note("admin " + command);
      // Read at each run, not when the state object is built: the maintenance test sets the gate
      // in its body, after the constructor. With no gate the run ends at once.
      if (adminGate) adminGate->wait();
      return std::nullopt;
    };
    return std::make_unique<Store>(std::move(s));
  }
  // Changes both figures under one lock, since the samplers read them under the same mutex,
  // perhaps from a worker. The screen sees nothing of it until the next sample is published.
  void set(const monitor::SystemSnapshot& snapshot, const monitor::MacHealth& health) {
    std::lock_guard lock(live->mutex);
    live->snapshot = snapshot;
    live->health = health;
  }
  // Counts the timers among the descendants of the state object, which is how the tests see
  // whether monitoring runs: 0 when stopped, 1 when a screen is shown.
  std::size_t timers() const { return store->findChildren<QTimer*>().size(); }
  // A held administrator run never outlives the test (the state object
  // waits for its workers).
  void TearDown() override {
    // Matters when a test ends early, for instance on a failed ASSERT before its own open(): the
    // worker would stay blocked at the gate and the wait for it would not end. The flag keeps the
    // gate from being opened a second time.
    if (adminGate && !adminOpened) adminGate->open();
    // The screen's workers (the icons) end before the throw-away home goes.
    work::shared().waitForDone();
  }
  bool adminOpened = false;

  testsupport::TestEnv env;
  statetest::ManualClock clock;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  std::shared_ptr<perfui::Live> live = std::make_shared<perfui::Live>();
  std::shared_ptr<perfui::UiCalls> calls = std::make_shared<perfui::UiCalls>();
  std::shared_ptr<statetest::Gate> adminGate;
  // Stands before the state object and the window so that a card built later finds these fakes
  // when it asks for an interface service, and they stay in place until both are gone.
  ui::ScopedServices scoped{perfui::uiServices(calls)};
  // The initializer calls a member function that reads `rec`, `clock`, `live` and `calls`, so this
  // line must stay below all four.
  std::unique_ptr<Store> store = makeStore();
  // The window holding the screen (goes before the state object).
  std::unique_ptr<QWidget> window;

  // Scrolls the screen to its end (the start-up and maintenance cards).
  void scrollToEnd(ui::PerformanceView* view) {
    // The layout must be done first: the scroll bar's maximum comes from the height of the content
    // and of the viewport, and has no useful value before the window has a size.
    uitest::render(window.get(), uitest::kWindowSizes[1]);
    auto* scroll = view->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }

  // Hides the screen once what its appearance asked for is shown, then waits
  // for the sample still running, if any: nothing lands while the pictures
  // are taken (a late sample sets new texts under the layout audit).
  void hideAndSettle(ui::PerformanceView& view) {
    // Leaving comes first because it stops the monitoring timer; with the timer still running,
    // another sample could start after the one awaited on the next line.
    view.disappeared();
    perfui::sample(*store);
  }

  // The window owns the screen, so the returned pointer holds only until `window` is reset or
  // open() is called again. Nothing here tells the screen that it appeared: monitoring stays off,
  // and a test that wants it calls appeared() itself.
  ui::PerformanceView* open() {
    auto* view = new ui::PerformanceView(*store);
    window = perfui::screenWindow(view);
    return view;
  }
};

TEST(PerformanceTexts, FollowTheTruncationAndUptimeRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Shares are cut, not rounded: 0.999 gives 99 %, so 100 % is kept for a full 1. NaN and infinity
  // give 0 % instead of reaching a conversion to an integer.
  const std::pair<double, const char*> percents[] = {
      {0, "0 %"}, {0.427, "42 %"}, {0.999, "99 %"}, {1, "100 %"}, {nan, "0 %"},
      {std::numeric_limits<double>::infinity(), "0 %"}};
  for (const auto& [f, want] : percents) EXPECT_EQ(ui::perf::percentText(f), QString::fromUtf8(want)) << f;
  // Whole hours only, with days once there are any: 5 h 59 min gives "5 h", and the last case, 8
  // days 3 hours and 10 seconds, drops the seconds. At exactly 7 days the zero hours are still
  // written.
  const std::pair<double, const char*> uptimes[] = {
      {0, "0 h"}, {5 * 3600 + 59 * 60, "5 h"}, {6 * 86400 + 23 * 3600, "6 j 23 h"}, {7 * 86400, "7 j 0 h"},
      {8 * 86400 + 3 * 3600 + 10, "8 j 3 h"}};
  for (const auto& [u, want] : uptimes) EXPECT_EQ(ui::perf::uptimeText(u), QString::fromUtf8(want)) << u;
  struct Battery {
    int percent;
    bool charging;
    double temperature;
    const char* want;
  };
  // A temperature above 0 is rounded (31.4 and 30.6 both give 31) and takes the place of the
  // charging note. At 0 or below it counts as not measured, and then "en charge" shows if the
  // battery is charging.
  const Battery batteries[] = {{87, false, 31.4, "87 % · 31 °C"}, {87, true, 30.6, "87 % · 31 °C"},
                               {87, true, 0, "87 % · en charge"}, {87, false, 0, "87 %"}, {5, false, -1, "5 %"}};
  for (const Battery& b : batteries) {
    monitor::MacHealth::Battery battery;
    battery.percent = b.percent;
    battery.charging = b.charging;
    battery.temperature = b.temperature;
    EXPECT_EQ(ui::perf::batteryText(battery), QString::fromUtf8(b.want));
  }
}

TEST_F(PerformanceScreen, BeforeAnySampleShowsTheInitialFigures) {
  ui::PerformanceView& view = *open();
  EXPECT_EQ(view.cpuCard()->value(), QStringLiteral("0 %"));
  EXPECT_EQ(view.cpuCard()->detail(), QStringLiteral("8 cœurs"));
  EXPECT_EQ(view.memoryCard()->value(), QStringLiteral("0 %"));
  EXPECT_TRUE(view.memoryCard()->detail().endsWith(QStringLiteral(" · pression normale")));
  EXPECT_TRUE(view.cpuCard()->chart()->history().empty());
  EXPECT_EQ(view.diskRing()->value(), 0);
  EXPECT_TRUE(view.batteryRing()->isHidden());
  EXPECT_TRUE(view.adviceLabel()->isHidden());
  EXPECT_EQ(rec->count("snapshot"), 0u) << "building the screen samples nothing";
  perfui::expectGoodPictures(window.get(), "performance", "before-sample");
  // The empty lists say so, each in one line.
  QStringList lines;
  // Visibility is asked relative to the window, which gives the right answer even when the window
  // itself is not on the screen; a plain isVisible() would then be false for every label.
  for (QLabel* l : view.findChildren<QLabel*>()) {
    if (l->isVisibleTo(window.get())) lines << l->text();
  }
  EXPECT_TRUE(lines.contains(QStringLiteral("Aucun processus mesuré pour l'instant.")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Aucune appli ne s'ouvre avec ta session.")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Aucun service tiers dans ta session.")));
  EXPECT_EQ(rec->count("snapshot"), 0u) << "a picture samples nothing";
  EXPECT_EQ(rec->count("listStartup"), 0u);
  EXPECT_EQ(timers(), 0u);
}

TEST_F(PerformanceScreen, FiguresOfOneSample) {
  struct Case {
    monitor::SystemSnapshot snapshot;
    const char* cpu;
    const char* memory;
    const char* disk;
    double diskValue;
  };
  // The arguments follow the order processor, memory used, memory total, disk free, disk total.
  // The disk is given as free space while the ring shows the used share: 58 free of 100 gives
  // 0.42.
  auto snap = [](double cpu, std::uint64_t used, std::uint64_t total, std::int64_t free, std::int64_t disk) {
    monitor::SystemSnapshot s;
    s.cpu = cpu;
    s.memUsed = used;
    s.memTotal = total;
    s.diskFree = free;
    s.diskTotal = disk;
    return s;
  };
  // The cases after the first hold the divisions at the edge. A disk total of 0 or below gives an
  // empty ring, a memory total of 0 is replaced by 1 so that 3 used gives 300 %, and no free space
  // at all gives a full ring.
  const Case cases[] = {
      {snap(0.427, 61, 100, 58, 100), "42 %", "61 %", "42 %", 0.42},
      {snap(0.999, 0, 0, 10, 0), "99 %", "0 %", "0 %", 0},      // disk and memory totals of 0
      {snap(0.5, 3, 0, 10, -5), "50 %", "300 %", "0 %", 0},     // a memory total of 0 counts as 1
      {snap(std::numeric_limits<double>::quiet_NaN(), 1, 4, 0, 100), "0 %", "25 %", "100 %", 1},
  };
  ui::PerformanceView& view = *open();
  for (const Case& c : cases) {
    set(c.snapshot, monitor::MacHealth{});
    perfui::sample(*store);
    EXPECT_EQ(view.cpuCard()->value(), QString::fromUtf8(c.cpu));
    EXPECT_EQ(view.memoryCard()->value(), QString::fromUtf8(c.memory));
    // Compared with a tolerance because the used share comes from a division and a subtraction in
    // floating point; 1 - 58/100 need not equal the literal 0.42 bit for bit.
    EXPECT_NEAR(view.diskRing()->value(), c.diskValue, 1e-12);
  }
  // One point for each of the four cases. The count is exact because the screen was never told
  // that it appeared, so no timer adds samples of its own.
  EXPECT_EQ(view.cpuCard()->chart()->history().size(), 4u) << "the histories follow the state object";
}

// In the live window each card's content lies in cached layers over the
// aurora; the charts, in motion after every sample, are drawn straight. A
// chart that moves, then a sample that changes the processor's figure,
// draw anew what changed and nothing else: the titles, the unchanged
// detail and the unchanged memory figure keep their pictures and their
// shaped text.
TEST_F(PerformanceScreen, AMovingChartOrFigureIsDrawnAnewAlone) {
  monitor::SystemSnapshot s;
  s.memUsed = 6'000'000'000ull;
  s.memTotal = 16'000'000'000ull;
  // Two samples before the screen is built give the charts a line to draw and leave the processor
  // at 34 % and the memory at 37 % (6 of 16), the figures the later steps are compared with.
  for (double cpu : {0.21, 0.34}) {
    s.cpu = cpu;
    set(s, monitor::MacHealth{});
    perfui::sample(*store);
  }
  ui::PerformanceView& view = *open();
  // With this attribute show() makes the widgets visible to Qt, so they are laid out and painted,
  // but no window comes up on the desktop.
  window->setAttribute(Qt::WA_DontShowOnScreen);
  window->resize(uitest::kWindowSizes[0]);
  window->show();
  uitest::settle();
  // The layers as the main window lays them (glass lying on glass is part
  // of the content below it).
  std::vector<ui::GlassSurface*> surfaces;
  // Keeps the outermost glass only, by climbing the parents of each surface up to the window. A
  // surface with another one above it is painted into that one's layer and must not get its own.
  for (ui::GlassSurface* surface : window->findChildren<ui::GlassSurface*>()) {
    bool onGlass = false;
    for (QWidget* w = surface->parentWidget(); w != nullptr; w = w->parentWidget()) {
      onGlass = onGlass || qobject_cast<ui::GlassSurface*>(w) != nullptr;
    }
    if (!onGlass) surfaces.push_back(surface);
  }
  ui::layers::arrange(window.get(), surfaces);
  // Painted at once, not queued as update() would do, so the layers are filled before their
  // counters are read as the starting point.
  window->repaint();

  // Climbs from the widget itself to the nearest ancestor that has a cached layer. A null result
  // means that nothing on the way up is cached, so the widget is painted directly in each frame.
  auto layerOf = [](QWidget* w) {
    while (w != nullptr && !ui::layers::cached(w)) w = w->parentWidget();
    return w;
  };
  for (ui::LiveCard* card : {view.cpuCard(), view.memoryCard()}) {
    EXPECT_EQ(layerOf(card->chart()), nullptr) << "a chart is drawn straight";
  }
  struct Watched {
    QWidget* widget;
    QWidget* layer = nullptr;
    ui::layers::Counts counts;
  };
  std::vector<Watched> watched;
  std::vector<std::pair<ui::ElidedLabel*, int>> texts;
  // Each of these texts must belong to exactly one label, hence the count of 3 below: a second
  // label with the same words would make it unclear which one is watched.
  for (const QString& text : {QStringLiteral("Processeur"), QStringLiteral("Mémoire"), QStringLiteral("8 cœurs")}) {
    for (ui::ElidedLabel* l : view.findChildren<ui::ElidedLabel*>()) {
      if (l->text() != text) continue;
      watched.push_back({l});
      texts.emplace_back(l, l->textLayouts());
    }
  }
  ASSERT_EQ(texts.size(), 3u);
  QWidget* cpuFigure = view.cpuCard()->findChild<ui::FigureLabel*>();
  watched.push_back({cpuFigure});
  watched.push_back({view.memoryCard()->findChild<ui::FigureLabel*>()});
  // Takes the starting counters. The changing figure must have a layer apart from the titles and
  // the detail, since one layer cannot be both drawn anew and kept in the same frame.
  for (Watched& w : watched) {
    ASSERT_NE(w.widget, nullptr);
    w.layer = layerOf(w.widget);
    ASSERT_NE(w.layer, nullptr) << w.widget->metaObject()->className();
    w.counts = ui::layers::counts(w.layer);
  }
  // Compares each layer with its counters at the previous step, then stores the new ones, so every
  // step is judged alone. The kept layers must also have been used again, which shows that the
  // repaint reached them. The text counts are not renewed: they are held against the start through
  // both steps. Passing null as the changed widget means that no watched layer may be redrawn.
  auto expectDrawnAnew = [&](const char* step, QWidget* changed) {
    SCOPED_TRACE(step);
    for (Watched& w : watched) {
      const ui::layers::Counts now = ui::layers::counts(w.layer);
      if (w.widget == changed) {
        EXPECT_GT(now.drawn, w.counts.drawn) << "drawn anew";
      } else {
        EXPECT_EQ(now.drawn, w.counts.drawn) << w.widget->metaObject()->className() << " keeps its picture";
        EXPECT_GT(now.kept, w.counts.kept) << w.widget->metaObject()->className();
      }
      w.counts = now;
    }
    for (const auto& [label, layouts] : texts) {
      EXPECT_EQ(label->textLayouts(), layouts) << label->text().toStdString() << " is not shaped again";
    }
  };

  // One frame of the processor chart's motion.
  view.cpuCard()->chart()->setHistory({0.21, 0.34, 0.5});
  window->repaint();
  expectDrawnAnew("the chart moves", nullptr);

  // A sample: the processor's figure changes, and the charts gain a point.
  s.cpu = 0.77;
  set(s, monitor::MacHealth{});
  // The memory figures are the same as before, so only the processor's figure may be redrawn,
  // although this sample feeds both charts.
  perfui::sample(*store);
  window->repaint();
  EXPECT_EQ(view.cpuCard()->value(), QStringLiteral("77 %"));
  expectDrawnAnew("a new sample", cpuFigure);
}

TEST_F(PerformanceScreen, HealthCardRules) {
  struct Case {
    const char* what;
    std::uint64_t swap;
    int pressure;
    int thermal;
    double uptime;
    std::optional<monitor::MacHealth::Battery> battery;
    const char* heat;
    bool heatGreen, swapGreen, uptimeGreen;
    const char* uptimeText;
    const char* pressureWord;
    const char* advice;  // "" for none
  };
  const char* restart = "Conseil : redémarre ton Mac, il tourne depuis plus d'une semaine.";
  const char* close = "Conseil : ferme les applis gourmandes ci-dessous, la mémoire sature.";
  const double day = 86400, hour = 3600;
  // The limits, one step to each side. Swap of 2'000'000'000 is still green and one byte more is
  // orange with advice. Uptime turns at 7 full days, not at 6 days 23 hours. Pressure 2 and 3 both
  // read "tendue", and either gives the memory advice without any swap. Only heat level 0 is
  // green, and a level outside 0 to 3 shows "?". When both pieces of advice apply, the restart one
  // wins.
  const Case cases[] = {
      {"calm", 0, 1, 0, 5 * hour, std::nullopt, "Normale", true, true, true, "5 h", "normale", ""},
      {"swap at the limit", 2'000'000'000, 1, 0, hour, std::nullopt, "Normale", true, true, true, "1 h", "normale", ""},
      {"swap over", 2'000'000'001, 1, 0, hour, std::nullopt, "Normale", true, false, true, "1 h", "normale", close},
      {"6 j 23 h", 0, 1, 1, 6 * day + 23 * hour, std::nullopt, "Tiède", false, true, true, "6 j 23 h", "normale", ""},
      {"7 j wins over memory", 3'000'000'000, 4, 2, 7 * day, std::nullopt, "Chaude", false, false, false, "7 j 0 h",
       "critique", restart},
      {"pressure 2", 0, 2, 3, 0, std::nullopt, "Brûlante", false, true, true, "0 h", "tendue", close},
      {"pressure 3", 0, 3, 7, 0, std::nullopt, "?", false, true, true, "0 h", "tendue", close},
  };
  ui::PerformanceView& view = *open();
  // All cases run on the same screen, so each sample must also undo the one before: the advice
  // shown for "swap over" has to be gone again at "6 j 23 h".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    monitor::MacHealth h;
    h.swapUsed = c.swap;
    h.pressure = c.pressure;
    h.thermal = c.thermal;
    h.uptime = c.uptime;
    h.battery = c.battery;
    set(monitor::SystemSnapshot{}, h);
    perfui::sample(*store);
    EXPECT_EQ(view.heatRow()->value(), QString::fromUtf8(c.heat));
    EXPECT_EQ(view.heatRow()->color(), c.heatGreen ? green() : orange());
    EXPECT_EQ(view.swapRow()->color(), c.swapGreen ? green() : orange());
    EXPECT_EQ(view.uptimeRow()->value(), QString::fromUtf8(c.uptimeText));
    EXPECT_EQ(view.uptimeRow()->color(), c.uptimeGreen ? green() : orange());
    EXPECT_TRUE(view.memoryCard()->detail().endsWith(QStringLiteral(" · pression ") + QString::fromUtf8(c.pressureWord)));
    EXPECT_EQ(view.adviceLabel()->text(), QString::fromUtf8(c.advice));
    EXPECT_EQ(view.adviceLabel()->isHidden(), std::string(c.advice).empty());
    EXPECT_TRUE(view.batteryRing()->isHidden());
    EXPECT_TRUE(view.batteryRow()->isHidden());
  }
}

TEST_F(PerformanceScreen, BatteryRingAndLine) {
  struct Case {
    double health;
    bool charging;
    double temperature;
    QColor tint;
    const char* label;
    const char* line;
    const char* symbol;
  };
  // A charging battery gets the bolt symbol whatever its level; at 64 % without charging it is
  // "battery.75". In the last case 29.6 degrees is rounded to 30 and replaces the charging note,
  // while the symbol still tells that it charges.
  const Case cases[] = {{0.8, false, 0, orange(), "80 %", "64 %", "battery.75"},
                        {0.81, true, 0, green(), "81 %", "64 % · en charge", "battery.100.bolt"},
                        {0.999, true, 29.6, green(), "99 %", "64 % · 30 °C", "battery.100.bolt"}};
  ui::PerformanceView& view = *open();
  for (const Case& c : cases) {
    monitor::MacHealth h;
    // The fields go in the order charge, charging, cycles, health, temperature. Charge and health
    // are separate: the row shows the 64 %, the ring takes the health.
    h.battery = monitor::MacHealth::Battery{64, c.charging, 412, c.health, c.temperature};
    set(monitor::SystemSnapshot{}, h);
    perfui::sample(*store);
    EXPECT_FALSE(view.batteryRing()->isHidden());
    EXPECT_EQ(view.batteryRing()->value(), c.health);
    EXPECT_EQ(view.batteryRow()->value(), QString::fromUtf8(c.line));
    EXPECT_EQ(view.batteryRow()->symbol(), QString::fromUtf8(c.symbol));
    EXPECT_EQ(view.batteryRow()->color(), green());
    const QLabel* caption = nullptr;
    for (QLabel* l : view.batteryRing()->findChildren<QLabel*>()) {
      // The ring holds several texts, so its caption is picked by how it begins; the cycle count
      // behind it is what the check below is about.
      if (l->text().startsWith(QStringLiteral("Santé batterie"))) caption = l;
    }
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Santé batterie, 412 cycles"));
  }
}

TEST_F(PerformanceScreen, MonitorsWhileShownOnly) {
  auto view = std::make_unique<ui::PerformanceView>(*store);
  EXPECT_EQ(timers(), 0u);
  view->appeared();
  EXPECT_EQ(timers(), 1u);
  // A sample at once, and the start-up and login items read.
  statetest::waitFor([&] {
    // The two lists are read once for this appearance, so their counts are exact. The snapshot
    // count can grow while waiting, because the timer may already have asked for another one.
    return rec->count("listStartup") == 1 && rec->count("listLoginApps") == 1 && rec->count("snapshot") >= 1;
  });
  view->appeared();  // shown twice: still one timer
  EXPECT_EQ(timers(), 1u);
  view->disappeared();  // hidden window or another section
  EXPECT_EQ(timers(), 0u);
  view->appeared();
  EXPECT_EQ(timers(), 1u);
  view.reset();  // destroyed while shown
  EXPECT_EQ(timers(), 0u);
  // One reading for each of the three appeared() calls, the repeated one included: only the timer
  // is guarded against a second showing. The last reading may end after the screen is destroyed,
  // which must do no harm.
  statetest::waitFor([&] { return rec->count("listStartup") == 3; });
}

// ---- Processes ----

TEST_F(PerformanceScreen, HeaviestProcessesOrder) {
  const std::int32_t own = static_cast<std::int32_t>(QCoreApplication::applicationPid());
  using List = std::vector<monitor::ProcInfo>;
  auto ids = [](const List& l) {
    std::vector<std::int32_t> out;
    for (const auto& p : l) out.push_back(p.id);
    return out;
  };
  List many;
  // Load and memory run in opposite directions, so the two orders give different answers: number
  // 113 has the highest load (13) and the least memory (1), number 100 no load and the most memory
  // (14).
  for (int i = 0; i < 14; ++i) many.push_back(process(100 + i, "p", i, static_cast<std::uint64_t>(14 - i)));
  // The test's own process would lead both lists with these figures. It is left out before the cut
  // to ten, so the wanted lists still hold ten entries.
  many.push_back(process(own, "Zelvan Clean", 500, 1u << 30));
  struct Case {
    List list;
    bool byCPU;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {{}, true, {}},
      {{process(own, "moi", 900, 9)}, true, {}},
      {{process(1, "a", 5, 1), process(2, "b", 7, 1), process(3, "c", 5, 1)}, true, {2, 1, 3}},  // ties keep order
      {{process(1, "a", 5, 1), process(2, "b", 7, 1), process(3, "c", 5, 1)}, false, {1, 2, 3}},
      {many, true, {113, 112, 111, 110, 109, 108, 107, 106, 105, 104}},
      {many, false, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(ui::ProcessesCard::heaviest(c.list, c.byCPU, own)), c.want);
}

TEST_F(PerformanceScreen, ProcessRowsAndPicker) {
  // The generic file means that no picture of its own was found, which is why the application's
  // row below is expected to fall back to the gearshape.
  calls->iconFile = IconCache::kGenericIcon;
  {
    std::lock_guard lock(live->mutex);
    live->processes = {process(1, "Compression", 80, 3'000'000), process(2, "Navigateur", 80.4, 900'000'000, true, true),
                       process(3, "kworker/0:1", 250, 0, false), process(4, "Autre session", 1, 5'000, false)};
  }
  perfui::sample(*store);
  ui::PerformanceView& view = *open();
  ui::ProcessesCard* card = view.processesCard();
  // The rows follow the load, not the order of the list above: 250, 80.4, 80 and 1, that is the
  // processes 3, 2, 1 and 4.
  std::vector<ui::ProcessRow*> rows = card->rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->name(), QStringLiteral("kworker/0:1"));
  EXPECT_EQ(rows[0]->cpuText(), QStringLiteral("250 %"));
  EXPECT_EQ(rows[0]->cpuColor(), orange());
  // The text loses the decimals but the colour is chosen from the exact load: 80.4 and 80 both
  // read "80 %", and only the first is above the limit and orange.
  EXPECT_EQ(rows[1]->cpuText(), QStringLiteral("80 %"));
  EXPECT_EQ(rows[1]->cpuColor(), orange()) << "80.4 is over 80";
  EXPECT_EQ(rows[2]->cpuText(), QStringLiteral("80 %"));
  EXPECT_EQ(rows[2]->cpuColor(), ui::theme::white(0.85));
  // Locked: neither the user's nor an application.
  EXPECT_FALSE(rows[0]->stopButton()->isEnabled());
  EXPECT_EQ(rows[0]->stopButton()->toolTip(), QStringLiteral("Processus système, protégé"));
  EXPECT_TRUE(rows[2]->stopButton()->isEnabled());
  EXPECT_EQ(rows[2]->stopButton()->toolTip(), QStringLiteral("Arrêter"));
  // A background process: "fond" and the gearshape; an application without
  // an icon: the gearshape, no "fond".
  EXPECT_TRUE(rows[2]->background());
  EXPECT_EQ(rows[2]->iconName(), QStringLiteral("gearshape.2"));
  EXPECT_FALSE(rows[1]->background());
  EXPECT_EQ(rows[1]->iconName(), QStringLiteral("gearshape.2"));
  EXPECT_EQ(rows[1]->memoryText(), QStringLiteral("900\u00A0Mo"));

  perfui::expectGoodPictures(window.get(), "performance", "processes");
  // At 940 px the processes go above the start-up column, as wide as the
  // screen; at 1100 px they sit beside it. The picker stays beside the
  // title in both, and goes under it only in a card narrower than both.
  auto* columns = qobject_cast<ui::ColumnsRow*>(card->parentWidget());
  ASSERT_NE(columns, nullptr);
  // Relies on the picture helper having left the window at its narrow size; the next render brings
  // the wide one.
  EXPECT_TRUE(columns->stacked());
  EXPECT_FALSE(card->header()->wraps());
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  EXPECT_FALSE(columns->stacked());
  EXPECT_FALSE(card->header()->wraps());
  // Asks about a width without resizing the card, since neither window size makes it that narrow.
  EXPECT_TRUE(card->header()->wrapsAt(300));

  // Changing the order rearranges the list already held, with no new sample: by memory the 900 MB
  // of process 2 come first. The rows are asked for again each time, as their content has moved.
  card->setSortByCPU(false);
  EXPECT_EQ(card->rows()[0]->name(), QStringLiteral("Navigateur"));
  card->setSortByCPU(true);
  EXPECT_EQ(card->rows()[0]->name(), QStringLiteral("kworker/0:1"));
}

TEST_F(PerformanceScreen, StoppingAProcessAsksFirst) {
  {
    std::lock_guard lock(live->mutex);
    live->processes = {process(41, "Éditeur", 30, 1), process(42, "Lecteur & co", 20, 1), process(43, "root", 10, 1, false)};
  }
  perfui::sample(*store);
  ui::PerformanceView& view = *open();
  window->show();
  std::vector<ui::ProcessRow*> rows = view.processesCard()->rows();
  // Process 43 is neither the user's nor an application, so its button is disabled and click() on
  // it does nothing.
  rows[2]->stopButton()->click();
  EXPECT_EQ(uitest::openMessageBox(), nullptr) << "a locked row asks nothing";

  rows[0]->stopButton()->click();
  // The dialog does not block: click() has returned while the box is still open, which lets the
  // test look at it and answer it later.
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Arrêter « Éditeur » ?"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Les documents non enregistrés de cette appli peuvent être perdus."));
  // Return and Escape both lead to the refusal, so a stray key cannot stop a process.
  EXPECT_EQ(uitest::defaultButtonText(box), QStringLiteral("Annuler"));
  EXPECT_EQ(uitest::escapeButtonText(box), QStringLiteral("Annuler"));
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  uitest::settle();
  EXPECT_TRUE(calls->stopped.empty());
  EXPECT_FALSE(view.processesCard()->pendingStop().has_value());

  rows[1]->stopButton()->click();
  box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Arrêter « Lecteur & co » ?"));
  perfui::expectGoodPictures(window.get(), "performance", "stop-dialog");
  // A new sample while the dialog is open: the pending record stays.
  {
    std::lock_guard lock(live->mutex);
    live->processes = {process(99, "autre", 90, 1)};
  }
  perfui::sample(*store);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Arrêter")));
  uitest::settle();
  ASSERT_EQ(calls->stopped.size(), 1u);
  EXPECT_EQ(calls->stopped[0].id, 42);
  // The helper gives a start time of 1000 plus the number, so 1042 shows that the whole record
  // kept at the click was handed over, though process 42 is no longer in the list. The start time
  // matters because the system may give a number to a new process.
  EXPECT_EQ(calls->stopped[0].startTime, 1042u);
  EXPECT_FALSE(view.processesCard()->pendingStop().has_value());
}

// The list is refreshed every two seconds: its rows stay, and a click on
// a stop button acts on the process the row showed when it was pressed,
// whatever took its place before the release.
TEST_F(PerformanceScreen, AStopClickActsOnTheProcessPressedWhateverTheRefreshPutInItsRow) {
  const struct {
    const char* what;
    monitor::ProcInfo newcomer;  // takes the first row while the button is down
    bool newcomerLocked;
  } cases[] = {
      {"another process of the user", process(77, "Compilateur", 95, 1), false},
      {"a system process", process(78, "kworker/1:0", 95, 1, false), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls->stopped.clear();
    {
      std::lock_guard lock(live->mutex);
      live->processes = {process(41, "Éditeur", 30, 1), process(42, "Lecteur", 20, 1)};
    }
    perfui::sample(*store);
    ui::PerformanceView& view = *open();
    window->show();
    // The rows need their real geometry before the press, which is sent to the centre of the
    // button.
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    const std::vector<ui::ProcessRow*> before = view.processesCard()->rows();
    ASSERT_EQ(before.size(), 2u);
    QPushButton* stop = before[0]->stopButton();

    // Press and release are sent apart so that a refresh can fall between them; click() would
    // leave no room for it.
    QTest::mousePress(stop, Qt::LeftButton, {}, stop->rect().center());
    {
      std::lock_guard lock(live->mutex);
      live->processes = {c.newcomer, process(41, "Éditeur", 30, 1), process(42, "Lecteur", 20, 1)};
    }
    // The newcomer's load of 95 puts it above 30 and 20, so the pressed button now belongs to its
    // row and process 41 has moved to the second one.
    perfui::sample(*store);
    const std::vector<ui::ProcessRow*> after = view.processesCard()->rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]) << "rows are updated in place";
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[0]->name(), ui::qs(c.newcomer.name));
    EXPECT_TRUE(stop->isEnabled()) << "the pressed button is never disabled under the pointer";
    QTest::mouseRelease(stop, Qt::LeftButton, {}, stop->rect().center());

    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr) << "the first click is not lost";
    EXPECT_EQ(box->text(), QStringLiteral("Arrêter « Éditeur » ?"));
    ASSERT_TRUE(uitest::answer(box, QStringLiteral("Arrêter")));
    uitest::settle();
    ASSERT_EQ(calls->stopped.size(), 1u);
    EXPECT_EQ(calls->stopped[0].id, 41);
    EXPECT_EQ(calls->stopped[0].startTime, 1041u);
    // Once released, the row shows its new process as it is.
    EXPECT_EQ(stop->isEnabled(), !c.newcomerLocked);
    // Ends this round's screen before the next one changes the list. The state object is shared by
    // both rounds, so only the window starts afresh, as the call log does at the top of the loop.
    window.reset();
  }
}

// ---- Start-up and maintenance ----

TEST_F(PerformanceScreen, StartupCardListsAndSwitches) {
  ui::StartupCard empty(*store);
  EXPECT_TRUE(empty.removeButtons().empty());
  EXPECT_TRUE(empty.switches().empty());
  EXPECT_TRUE(empty.showsNoAgent());
  EXPECT_TRUE(empty.showsNoLoginApp());

  const std::string longLabel = "org.exemple.un.service.au.nom.vraiment.tres.long.qui.ne.tient.pas.sur.une.ligne.agent";
  {
    std::lock_guard lock(live->mutex);
    // The first item is on and the second off, so the switches are checked in both positions. The
    // third field is the program's path, of which the card is to show only the last part.
    live->startup = {{longLabel, "/p/a.plist", "/usr/local/bin/agent-helper", true}, {"com.b", "/p/b.plist", "/opt/b/bin/b", false}};
    live->loginApps = {{"Notes & Co", "/Applications/Notes.app"}};
  }
  ui::PerformanceView& view = *open();
  view.appeared();
  ui::StartupCard* card = view.startupCard();
  // The two lists come from separate services and may arrive at different moments, so both are
  // awaited before the screen is hidden.
  statetest::waitFor([&] { return card->switches().size() == 2 && card->removeButtons().size() == 1; });
  hideAndSettle(view);
  EXPECT_FALSE(card->showsNoAgent());
  EXPECT_FALSE(card->showsNoLoginApp());
  EXPECT_TRUE(card->switches()[0]->isChecked());
  EXPECT_FALSE(card->switches()[1]->isChecked());
  bool programShown = false, fullPathShown = false;
  for (QLabel* l : card->findChildren<QLabel*>()) {
    if (l->text() == QStringLiteral("agent-helper")) programShown = true;
    if (l->text().contains(QStringLiteral("/usr/local"))) fullPathShown = true;
  }
  EXPECT_TRUE(programShown);
  EXPECT_FALSE(fullPathShown);
  scrollToEnd(&view);
  perfui::expectGoodPictures(window.get(), "performance", "startup");
  // In the start-up column beside the processes (at 940 px the column is
  // as wide as the screen and the label may fit).
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  for (ui::ElidedLabel* l : card->findChildren<ui::ElidedLabel*>()) {
    if (l->text() == QString::fromStdString(longLabel)) {
      EXPECT_EQ(l->elideMode(), Qt::ElideMiddle);
      EXPECT_TRUE(l->isElided());
    }
  }

  // "Réglages" leads to the system's Login Items pane: shown only where
  // there is one.
  EXPECT_FALSE(card->settingsButton()->isVisibleTo(card));
  calls->loginPane = true;
  // A second card is built after the answer has changed; the first one was built when there was no
  // pane and has its button hidden.
  ui::StartupCard withPane(*store);
  EXPECT_TRUE(withPane.settingsButton()->isVisibleTo(&withPane));
  withPane.settingsButton()->click();
  EXPECT_EQ(calls->loginSettings, 1);
  // Switching off: launchctl did nothing here, the re-read list says on.
  card->switches()[0]->click();
  // The message is awaited first, because it comes after the request has gone through the service.
  // The fake only notes the request and leaves `live` as it was, which is why the list read again
  // still says on.
  statetest::waitFor([&] { return store->toast().has_value(); });
  EXPECT_EQ(rec->count("setStartup " + longLabel + " off"), 1u);
  EXPECT_EQ(*store->toast(), "« " + longLabel + " » ne se lancera plus au démarrage.");
  uitest::settle();
  EXPECT_TRUE(card->switches()[0]->isChecked()) << "the switch shows the state read again";
  // No dialog is answered here: the click alone must lead to the removal.
  card->removeButtons()[0]->click();
  statetest::waitFor([&] { return rec->count("removeLoginApp Notes & Co") == 1; });
}

TEST_F(PerformanceScreen, MaintenanceRunsOneTaskAtATime) {
  adminGate = std::make_shared<statetest::Gate>();
  // Held directly, without a window, so that it can be destroyed in the middle of the run.
  auto view = std::make_unique<ui::PerformanceView>(*store);
  ui::MaintenanceCard* card = view->maintenanceCard();
  ASSERT_EQ(card->buttons().size(), 3u);
  const char* ids[] = {"dns", "ram", "spotlight"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(card->tasks()[i].id, ids[i]);
    EXPECT_EQ(card->buttons()[i]->text(), QStringLiteral("Lancer"));
    EXPECT_TRUE(card->buttons()[i]->isEnabled());
  }
  card->buttons()[0]->click();
  // The picture of a run of the first task: its own button shows the ellipsis, the others keep
  // their word, and all three are disabled.
  auto running = [](ui::MaintenanceCard* c) {
    return c->buttons()[0]->text() == QStringLiteral("…") && !c->buttons()[0]->isEnabled() &&
           !c->buttons()[1]->isEnabled() && !c->buttons()[2]->isEnabled() &&
           c->buttons()[1]->text() == QStringLiteral("Lancer");
  };
  EXPECT_TRUE(running(card));
  // The command is noted just before the gate, so from here on the run is known to have started
  // and to be held.
  statetest::waitFor([&] { return rec->count("admin " + card->tasks()[0].command) == 1; });
  // The screen is left and opened again during the run.
  view.reset();
  ui::PerformanceView* reopened = open();
  card = reopened->maintenanceCard();
  // The new card never saw the click, so the running task must be kept outside the widget; the
  // static running() asked below is where it can be read.
  EXPECT_TRUE(running(card));
  scrollToEnd(reopened);
  perfui::expectGoodPictures(window.get(), "performance", "maintenance-running");
  card->buttons()[1]->click();  // disabled: nothing
  adminGate->open();
  adminOpened = true;
  // The buttons and the message are checked right after this wait, so they must be up to date by
  // the time running() is empty.
  statetest::waitFor([&] { return !ui::MaintenanceCard::running().has_value(); });
  EXPECT_EQ(card->buttons()[0]->text(), QStringLiteral("Lancer"));
  for (QPushButton* b : card->buttons()) EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(*store->toast(), "« Vider le cache DNS » terminé.");
  // The click on the disabled button must not have been queued either: after the first task ended,
  // the second command was still not run.
  EXPECT_EQ(rec->count("admin " + card->tasks()[1].command), 0u);
}

// Fills every card with plausible content at once, for a picture of the whole screen in use. It
// checks the look only; the figures themselves are covered by the tests above.
TEST_F(PerformanceScreen, LivePicture) {
  {
    std::lock_guard lock(live->mutex);
    live->processes = {process(11, "Navigateur Web", 84.2, 1'400'000'000, true, true),
                       process(12, "Compilateur", 61, 700'000'000), process(13, "Indexeur de fichiers", 12, 90'000'000),
                       process(14, "systemd-journald", 2, 30'000'000, false)};
    live->startup = {{"com.exemple.sauvegarde", "/p/a.plist", "/usr/local/bin/sauvegarde", true}};
    live->loginApps = {{"Messagerie", "/Applications/Messagerie.app"}};
  }
  monitor::MacHealth h;
  h.uptime = 2 * 86400 + 5 * 3600;
  h.swapUsed = 512'000'000;
  h.battery = monitor::MacHealth::Battery{76, true, 318, 0.91, 0};
  // Forty samples give the charts a long line. They are taken before the screen is built, so it
  // must draw a history it did not see arrive.
  for (int i = 0; i < 40; ++i) {
    monitor::SystemSnapshot s;
    // A fixed pattern instead of random numbers, so the picture is the same at each run: the
    // factor goes 0, 2, 4, 1, 3 and over again, which gives loads of 20, 27.5, 35, 23.75 and 31.25
    // %.
    s.cpu = 0.2 + 0.15 * ((i * 7) % 5) / 4.0;
    s.memUsed = 9'800'000'000ull + static_cast<std::uint64_t>(i) * 10'000'000ull;
    s.memTotal = 16'000'000'000ull;
    s.diskFree = 142'000'000'000;
    s.diskTotal = 494'000'000'000;
    set(s, h);
    perfui::sample(*store);
  }
  ui::PerformanceView& view = *open();
  view.appeared();
  // The start-up items and the login application both shown.
  statetest::waitFor([&] {
    return view.startupCard()->switches().size() == 1 && view.startupCard()->removeButtons().size() == 1;
  });
  hideAndSettle(view);
  perfui::expectGoodPictures(window.get(), "performance", "live");
}

}  // namespace
