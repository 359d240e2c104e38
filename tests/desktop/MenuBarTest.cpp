// The tray panel alone (the offscreen platform has no tray): its figures and
// gauges, the heaviest application, the quick clean and its outcome, its
// busy look while a removal runs, the preview of each opening, and where
// the panel goes.
#include "FakePerformance.hpp"
#include "FakeServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "platform/Defaults.hpp"
#include "shell/MenuBarView.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using statetest::Gate;
using statetest::waitFor;

// Expected sizes go through the formatter directly, so the tests check where a size appears and
// not how it is written.
QString size(std::int64_t bytes) { return ui::qs(Files::byteFormatter(bytes)); }

// What makes a process an application is that `app` holds a value, even an empty one. Without it
// the panel must not name the process, whatever its memory.
monitor::ProcInfo process(const std::string& name, std::uint64_t memory, bool app) {
  monitor::ProcInfo p;
  p.name = name;
  p.memory = memory;
  if (app) p.app = platform::RunningApp{};
  return p;
}

// A state object whose samples and quick clean answer from the test, and a
// preview that does too (each optionally held).
struct Panel {
  // Declared first, so it is destroyed last: the throw-away home outlasts the store and the work
  // that uses its defaults.
  testsupport::TestEnv env;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  std::shared_ptr<perftest::FakePerformance> perf = std::make_shared<perftest::FakePerformance>(rec);
  // Taken by the fakes below whenever they read or record the test's data, since they may be
  // called from a worker thread while the test looks on.
  std::mutex mutex;
  monitor::SystemSnapshot snapshot;
  ProcessList processes;
  std::int64_t previewBytes = 0;
  // A null gate means the fake answers at once. A gate that is set holds the fake until the test
  // opens it, which freezes the state in between for checking.
  std::shared_ptr<Gate> previewGate, runGate;
  Safety::Result outcome;
  std::atomic<int> previews{0};
  // One entry for each quick clean that began: its reason and the thread it ran on. It is recorded
  // before the gate, so a run that is still held already counts.
  std::vector<std::pair<std::string, std::thread::id>> runs;
  std::unique_ptr<Store> store;
  std::unique_ptr<MenuBarView> view;
  int published = 0, opens = 0, quits = 0;

  Panel() {
    // Order matters: the general fakes come first, the performance fakes are laid over them, then
    // single services are replaced. All of it must precede the move into the store.
    StoreServices s = statetest::fakeServices(rec, clock);
    perftest::addFakePerformance(s, perf);
    perf->snapshotFor = [this](int) {
      std::lock_guard lock(mutex);
      return snapshot;
    };
    s.sampleProcesses = [this] {
      std::lock_guard lock(mutex);
      return processes;
    };
    // The quick clean as the state object runs it.
    s.quickClean = [this](const std::string& reason) {
      // The gate and the result are copied under the lock and the wait happens outside it. Waiting
      // with the mutex held would block a test that locks it to look at `runs`.
      std::shared_ptr<Gate> gate;
      Safety::Result result;
      {
        std::lock_guard lock(mutex);
        runs.emplace_back(reason, std::this_thread::get_id());
        gate = runGate;
        result = outcome;
      }
      if (gate) gate->wait();
      // What the real quick clean does with the freed bytes.
      const std::int64_t before = platform::defaults::getInt("totalFreed").value_or(0);
      // The fake writes the total to the defaults only, so a store showing the new total must have
      // read it again after the run.
      platform::defaults::set("totalFreed", before + result.freed);
      return result;
    };
    store = std::make_unique<Store>(std::move(s));
    // Counts publications, which gives the tests something definite to wait for instead of a
    // delay.
    QObject::connect(store.get(), &Store::snapshotChanged, store.get(), [this] { ++published; });
    menubar::Services quick;
    quick.preview = [this] {
      std::shared_ptr<Gate> gate;
      std::int64_t bytes = 0;
      {
        std::lock_guard lock(mutex);
        gate = previewGate;
        bytes = previewBytes;
      }
      // Raised after the gate and the bytes are copied but before the wait. A counted preview has
      // therefore fixed its answer, though it may not have delivered it yet.
      ++previews;
      if (gate) gate->wait();
      return bytes;
    };
    view = std::make_unique<MenuBarView>(*store, [this] { ++opens; }, [this] { ++quits; }, quick);
  }

  // Runs while the fields are still alive: the view goes first, since it works on the store, then
  // the shared work is drained. A test that sets a gate has to open it, or the drain would wait
  // for a held preview.
  ~Panel() {
    // A preview still running reads this panel's fields.
    view.reset();
    work::shared().waitForDone();
  }

  // One sample of these figures, published.
  void sample(const monitor::SystemSnapshot& s, ProcessList list = {}) {
    {
      // The lock ends with this block, before the refresh, because the fakes called by the refresh
      // take the same mutex.
      std::lock_guard lock(mutex);
      snapshot = s;
      processes = std::move(list);
    }
    // Read before the refresh is asked for. Read afterwards, it might already include the new
    // sample, and the wait would look for one more that never comes.
    const int before = published;
    store->refreshPerformance();
    waitFor([&] { return published > before; });
  }
};

// The arc is held between 0 and 1 while the number is not: 1.2 fills the arc and reads 120.
// Truncation goes toward zero, so 0.427 reads 42 and -0.001 reads 0, without a minus sign. A value
// that is not finite gives 0 for both, so infinity is an empty arc, not a full one.
TEST(MenuBarPanel, GaugesClampTheArcAndTruncateTheUnclampedNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value, arc;
    const char* number;
  } cases[] = {{0.427, 0.427, "42"}, {1.0, 1.0, "100"}, {1.2, 1.0, "120"},  {-0.1, 0.0, "-10"},
               {-0.001, 0.0, "0"},   {0.0, 0.0, "0"},   {nan, 0.0, "0"},    {inf, 0.0, "0"},
               {-inf, 0.0, "0"}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(menubar::gaugeFraction(c.value), c.arc) << c.value;
    EXPECT_EQ(menubar::gaugeLabel(c.value), QString::fromLatin1(c.number)) << c.value;
  }
}

// Memory shows used over total, the disk its used share: 250 free of 1000 is 0.75. With 1100 free
// of 1000 the share is -0.1, so the number is -10 and the arc 0, while 17 of 16 reads 106. A total
// of 0 must not divide by zero: 5 used then counts as 5 over 1, shown as 500 with a full arc.
TEST(MenuBarPanel, ShowsTheFiguresOfEachSample) {
  Panel panel;
  const struct {
    const char* what;
    double cpu;
    std::uint64_t memUsed, memTotal;
    std::int64_t diskFree, diskTotal;
    const char* numbers[3];
    double arcs[3];
    const char* free;  // "libre" agrees with the size as shown
  } cases[] = {
      {"ordinary", 0.427, 4, 16, 250, 1000, {"42", "25", "75"}, {0.427, 0.25, 0.75}, "250\u00A0octets libres"},
      {"full", 1.0, 16, 16, 0, 1000, {"100", "100", "100"}, {1, 1, 1}, "0\u00A0octet libre"},
      {"over and under", 1.2, 17, 16, 1100, 1000, {"120", "106", "-10"}, {1, 1, 0}, "1\u00A0ko libre"},
      {"no totals", 0, 5, 0, 0, 0, {"0", "500", "0"}, {0, 1, 0}, "0\u00A0octet libre"},
  };
  // One panel serves all the cases, so each sample also has to replace the figures left by the one
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    monitor::SystemSnapshot s;
    s.cpu = c.cpu;
    s.memUsed = c.memUsed;
    s.memTotal = c.memTotal;
    s.diskFree = c.diskFree;
    s.diskTotal = c.diskTotal;
    panel.sample(s);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(panel.view->gauge(i)->number(), QString::fromLatin1(c.numbers[i])) << i;
      EXPECT_DOUBLE_EQ(panel.view->gauge(i)->fraction(), c.arcs[i]) << i;
    }
    EXPECT_EQ(panel.view->freeText(), QString::fromUtf8(c.free));
  }
  EXPECT_EQ(panel.view->gauge(0)->label(), QStringLiteral("Processeur"));
  EXPECT_EQ(panel.view->gauge(1)->label(), QStringLiteral("Mémoire"));
  EXPECT_EQ(panel.view->gauge(2)->label(), QStringLiteral("Disque"));
}

// Daemons are skipped even when they use far more: 9 GB without an application loses to 700 MB
// with one. On equal memory the first in the list stays, so Alpha is named and not Beta.
TEST(MenuBarPanel, NamesTheHeaviestApplicationOnly) {
  Panel panel;
  monitor::SystemSnapshot s;
  s.memTotal = 16;
  const struct {
    const char* what;
    ProcessList processes;
    QString line;
  } cases[] = {
      {"no process", {}, QString()},
      {"processes without an application are never named",
       {process("kernel-thing", 9'000'000'000, false), process("daemon", 8'000'000'000, false)},
       QString()},
      {"equal memories: the earlier one",
       {process("huge-daemon", 9'000'000'000, false), process("Alpha", 700'000'000, true),
        process("Beta & Co", 700'000'000, true), process("Gamma", 10, true)},
       QStringLiteral("Le plus gourmand : Alpha (") + size(700'000'000) + QStringLiteral(")")},
      {"the greatest memory wins",
       {process("Small", 1'000, true), process("<b>Big</b>", 2'000'000, true)},
       QStringLiteral("Le plus gourmand : <b>Big</b> (") + size(2'000'000) + QStringLiteral(")")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    panel.sample(s, c.processes);
    EXPECT_EQ(panel.view->heaviestText(), c.line);
  }
  // Names are shown as plain text.
  for (auto* label : panel.view->findChildren<QLabel*>()) {
    // A label left on automatic detection would take the name `<b>Big</b>` for markup and show it
    // in bold. Empty labels are passed over.
    if (!label->text().isEmpty()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
}

// The sizes go from 0 to 1.2 MB and back to 0, so the last opening proves that a size in brackets
// disappears again when there is nothing left to clean.
TEST(MenuBarPanel, TheButtonShowsThePreviewOfEachOpening) {
  Panel panel;
  EXPECT_EQ(panel.view->buttonText(), QStringLiteral("Nettoyage rapide"));  // no preview yet
  const struct {
    std::int64_t bytes;
    QString text;
  } cases[] = {{0, QStringLiteral("Nettoyage rapide")},
               {1'200'000, QStringLiteral("Nettoyage rapide (") + size(1'200'000) + QStringLiteral(")")},
               {0, QStringLiteral("Nettoyage rapide")}};
  int expected = 0;
  for (const auto& c : cases) {
    panel.previewBytes = c.bytes;
    panel.view->opened();
    ++expected;
    // Both conditions are needed: the count rises before the answer reaches the view, and the
    // value alone would not show that exactly one preview ran for each opening.
    waitFor([&] { return panel.view->preview() == c.bytes && panel.previews == expected; });
    EXPECT_EQ(panel.view->buttonText(), c.text) << c.bytes;
  }
}

// With the gates closed, the second opening happens while the work of the first is unfinished.
// Each opening gets its own preview, but they share one sample.
TEST(MenuBarPanel, TwoQuickOpeningsStartTwoPreviewsAndAtMostOneSample) {
  Panel panel;
  panel.perf->sampleGate = std::make_shared<Gate>();
  panel.previewGate = std::make_shared<Gate>();
  panel.previewBytes = 42'000;
  panel.view->opened();
  panel.view->opened();
  // Neither preview can return yet, so a count of two means that both are running at the same
  // time.
  waitFor([&] { return panel.previews == 2; });
  // At most one, not exactly one: the sample may not have begun at this moment. The exact count is
  // checked once the gates are open.
  EXPECT_LE(panel.rec->count("snapshot"), 1u);
  EXPECT_FALSE(panel.view->preview().has_value());  // kept while they run
  panel.perf->sampleGate->open();
  panel.previewGate->open();
  waitFor([&] { return panel.view->preview() == 42'000 && panel.published == 1; });
  EXPECT_EQ(panel.rec->count("snapshot"), 1u);
}

TEST(MenuBarPanel, QuickCleanShowsItsOutcomeAndResetsThePreview) {
  const struct {
    std::int64_t freed;
    QString line;
  } cases[] = {{0, QStringLiteral("Rien à nettoyer, ton Mac est propre.")},
               {3'460'000'000, size(3'460'000'000) + QStringLiteral(" libérés.")}};
  // A new panel for each case makes the publications, runs and samples count from zero again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freed);
    Panel panel;
    platform::defaults::set("totalFreed", std::int64_t{1'000});
    panel.previewBytes = 5'000'000;
    panel.view->opened();
    // Waiting for the opening's own sample as well makes sure that the second publication, awaited
    // further down, belongs to the clean.
    waitFor([&] { return panel.view->preview() == 5'000'000 && panel.published == 1; });
    panel.outcome.freed = c.freed;
    // Held so that the state during the clean can be checked. Without the gate the run could be
    // over before the first expectation.
    panel.runGate = std::make_shared<Gate>();

    panel.view->cleanButton()->click();
    EXPECT_TRUE(panel.view->cleaning());
    EXPECT_FALSE(panel.view->cleanButton()->isEnabled());
    EXPECT_EQ(panel.view->buttonText(), QStringLiteral("Nettoyage…"));
    EXPECT_FALSE(panel.view->result().has_value());
    panel.runGate->open();
    waitFor([&] { return !panel.view->cleaning() && panel.published == 2; });

    ASSERT_EQ(panel.runs.size(), 1u);
    EXPECT_EQ(panel.runs[0].first, "menubar");
    // The clean must leave the interface thread free, so the thread it recorded has to differ from
    // the test's.
    EXPECT_NE(panel.runs[0].second, std::this_thread::get_id());
    EXPECT_EQ(panel.view->result(), c.line);
    // For the second case this is 1,000 + 3,460,000,000 = 3,460,001,000.
    EXPECT_EQ(panel.store->totalFreed(), 1'000 + c.freed);  // read back from the defaults
    EXPECT_EQ(panel.view->preview(), std::int64_t{0});
    EXPECT_EQ(panel.view->buttonText(), QStringLiteral("Nettoyage rapide"));
    EXPECT_TRUE(panel.view->cleanButton()->isEnabled());
    EXPECT_EQ(panel.rec->count("snapshot"), 2u);  // a new sample after the clean
  }
}

// The quick clean is a removal like the others: while one runs, its own or
// another started elsewhere (an assistant's proposal), the button waits in
// the busy look of every removal button (the spinner beside its text,
// disabled), and a click then starts nothing.
TEST(MenuBarPanel, TheQuickCleanWaitsInTheBusyLookOfEveryRemovalButton) {
  const struct {
    const char* name;
    bool own;
    QString text;
  } cases[] = {{"its own quick clean", true, QStringLiteral("Nettoyage…")},
               {"another removal", false, QStringLiteral("Nettoyage rapide (") + size(5'000'000) + QStringLiteral(")")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel;
    panel.previewBytes = 5'000'000;
    panel.view->opened();
    waitFor([&] { return panel.view->preview() == 5'000'000 && panel.published == 1; });
    panel.runGate = std::make_shared<Gate>();
    QPushButton* button = panel.view->cleanButton();
    ASSERT_TRUE(button->isEnabled());

    std::optional<QFuture<Safety::Result>> other;
    if (c.own) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      // Goes straight to the store, so the panel learns of this removal from the store's state and
      // not from its own button.
      other = panel.store->quickClean("assistant");
    }
    // From here the run is recorded and held at its gate, so the busy look can be examined without
    // racing against its end.
    waitFor([&] {
      std::lock_guard lock(panel.mutex);
      return panel.runs.size() == 1u;
    });
    const ui::RemovalBusy* busy = ui::RemovalBusy::of(button);
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->busy());
    EXPECT_FALSE(button->isEnabled());
    // Only the panel's own clean changes the words. During another removal the button keeps its
    // preview text with the size and just adds the busy look.
    EXPECT_EQ(busy->shownText(), c.text);
    EXPECT_EQ(panel.view->buttonText(), c.text);
    QTest::mouseClick(button, Qt::LeftButton);
    uitest::settle();
    {
      std::lock_guard lock(panel.mutex);
      EXPECT_EQ(panel.runs.size(), 1u) << "a click while it runs starts nothing";
    }
    if (c.own) {
      // The window takes the panel as its child and would delete it at the end of this block.
      // Detaching it first leaves `panel.view` as the only owner.
      auto window = uitest::window(panel.view.get());
      EXPECT_TRUE(uitest::pictures(window.get(), "menubar", "cleaning").empty());
      panel.view->setParent(nullptr);  // the panel stays the test's
    }

    panel.runGate->open();
    if (other) waitFor([&] { return other->isFinished(); });
    // The store's removal and the view's own flag are awaited together, since the checks below
    // depend on both having ended.
    waitFor([&] { return !panel.store->removing() && !panel.view->cleaning(); });
    EXPECT_FALSE(busy->busy());
    EXPECT_TRUE(button->isEnabled());
    // An outcome line appears only for a clean started from the panel; another removal leaves the
    // result empty.
    EXPECT_EQ(panel.view->result().has_value(), c.own);
  }
}

TEST(MenuBarPanel, OpenAndQuitButtonsCallTheApplication) {
  Panel panel;
  for (QPushButton* b : panel.view->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Ouvrir Zelvan Clean")) b->click();
    if (b->text() == QStringLiteral("Quitter Zelvan Clean")) b->click();
  }
  EXPECT_EQ(panel.opens, 1);
  EXPECT_EQ(panel.quits, 1);
}

TEST(MenuBarPanel, PicturesOfThePanel) {
  Panel panel;
  monitor::SystemSnapshot s;
  s.cpu = 0.31;
  s.memUsed = 11'000'000'000;
  s.memTotal = 16'000'000'000;
  s.diskFree = 182'400'000'000;
  s.diskTotal = 500'000'000'000;
  panel.sample(s, {process("Navigateur Web Très Long Nom De Démonstration", 1'800'000'000, true)});
  panel.previewBytes = 734'000'000;
  panel.view->opened();
  waitFor([&] { return panel.view->preview().has_value(); });
  // Ownership passes from the fixture to the window, so the fixture's destructor has no view left
  // to delete. That is why the window must be reset by hand before the panel, and its store, goes.
  MenuBarView* view = panel.view.release();
  auto window = uitest::window(view);
  EXPECT_TRUE(uitest::pictures(window.get(), "menubar", "panel").empty());
  panel.outcome.freed = 734'000'000;
  view->quickClean();
  waitFor([&] { return view->result().has_value(); });
  uitest::settle();
  EXPECT_TRUE(uitest::pictures(window.get(), "menubar", "cleaned").empty());
  // The window owns the panel now; it goes before the state object.
  window.reset();
}

// The panel is centred on the icon, or on the cursor when the icon has no geometry, with a gap of
// 4: the icon at 1000, 24 wide, has its centre at 1011, and 1011 - 150 = 861. The result is then
// kept inside the available area: 1909 - 150 = 1759 would pass the right edge, so x becomes 1920 -
// 300 = 1620. Where the panel does not fit below, it goes above: 1000 - 4 - 400 = 596.
TEST(MenuBarPanel, PlacementStaysInsideTheScreen) {
  const QRect available(0, 32, 1920, 1048);
  const QSize panel(300, 400);
  const struct {
    const char* what;
    QRect icon;
    QPoint cursor;
    QPoint at;
  } cases[] = {
      {"under an icon of a top bar", QRect(1000, 4, 24, 24), {}, QPoint(861, 32)},
      {"above an icon of a bottom bar", QRect(1000, 1050, 24, 24), {}, QPoint(861, 1050 - 4 - 400)},
      {"pushed in from the right edge", QRect(1900, 4, 20, 24), {}, QPoint(1620, 32)},
      {"pushed in from the left edge", QRect(0, 4, 20, 24), {}, QPoint(0, 32)},
      {"at the cursor without geometry", QRect(), QPoint(700, 40), QPoint(550, 44)},
      {"cursor low on the screen", QRect(), QPoint(700, 1000), QPoint(550, 596)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menubar::panelPosition(c.icon, c.cursor, panel, available), c.at) << c.what;
  }
}

TEST(MenuBarPanel, TheTrayIconIsADrawnDrop) {
  // Asked of the class and not of an object, so the drawing can be checked where there is no tray.
  const QIcon icon = MenuBarExtra::icon();
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(32, 32).toImage();
  // A threshold instead of full opacity, so the test does not depend on the exact alpha of the
  // drawing.
  EXPECT_GT(qAlpha(image.pixel(16, 20)), 200);  // the filled body
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);       // nothing in the corner
}

}  // namespace
