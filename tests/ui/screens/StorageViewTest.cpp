/*
 * Runs the storage screen against a faked disk and checks its texts, slice bar, folder rows and
 * removal dialog. Tests fill `fakes` with a cached result, the report and map a measure yields,
 * and gates that hold a step, then put a view over the store. The view is driven by appeared(),
 * button clicks or calls on the store, and the outcome is read from its widgets and the recorded
 * calls. A measure finishes in the background, so tests wait for loadingStorage() to turn false
 * before reading its result. A closed gate makes the state in between last long enough to be
 * checked.
 */
#include "SpaceScreenTest.hpp"

#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/MinuteTicker.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/screens/FolderRows.hpp"
#include "ui/screens/StorageCard.hpp"
#include "ui/screens/StorageView.hpp"
#include "ui/screens/TypeBar.hpp"

#include <nlohmann/json.hpp>
#include <numeric>

namespace {

using spacetest::waitFor;

// Tests call makeStore() before open(), because the view is built over `*store`. Loading the cache
// before open() gives a screen that is already filled; leaving it out gives the empty first state.
class StorageViewTest : public spacetest::SpaceScreenTest {
 protected:
  // The view in a picture window, laid out at the larger size.
  ui::StorageView* open() {
    view = new ui::StorageView(*store);
    window = uitest::screenWindow(view);
    // Geometry and visibility are only meaningful after a layout, so one render is done before a
    // test reads anything from the view.
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    return view;
  }

  void expectPictures(const std::string& state) {
    // An empty list means that the pictures raised no complaint. Comparing with an empty vector,
    // rather than testing empty(), makes a failure print the entries.
    EXPECT_EQ(uitest::pictures(window.get(), "storage", state), std::vector<std::string>{});
  }

  // Plain pointer for access from the tests. It must not be used once `window` has been reset.
  ui::StorageView* view = nullptr;
  // A member of this derived class, so it is destroyed before the members inherited from the base.
  std::unique_ptr<QWidget> window;
};

// Building and rendering the view must cost nothing: the cache is read and the disk measured from
// appeared() on. With no cache to show, the card stands on zeros and has no date until the measure
// ends.
TEST_F(StorageViewTest, FirstOpeningWithoutCacheShowsTheMeasureThenItsResult) {
  makeStore();
  fakes->report = spacetest::volumeReport();
  fakes->map = {folder("Films", 40'000'000'000, SpaceRisk::Level::review)};
  // The closed gate keeps the measure unfinished, so that the spinner, the hint and the busy
  // button can be checked without racing it.
  fakes->holdIndex = std::make_shared<statetest::Gate>();
  open();
  // Rendering started nothing.
  EXPECT_EQ(calls("loadResultCache"), 0u);
  EXPECT_EQ(calls("buildDiskIndex"), 0u);

  view->appeared();
  EXPECT_EQ(calls("loadResultCache"), 1u);
  // An assertion that stops the test: the checks below describe a running measure and would mean
  // nothing without one.
  ASSERT_TRUE(store->loadingStorage());
  EXPECT_TRUE(view->card()->spinnerShown());
  EXPECT_EQ(view->card()->dateText(), QString());
  EXPECT_EQ(view->card()->capacityText(), QStringLiteral("0\u00A0octet libre sur 0\u00A0octet"));
  EXPECT_TRUE(view->measuringHintShown());
  EXPECT_TRUE(view->measureButton()->busy());
  expectPictures("first-measure");

  fakes->holdIndex->open();
  waitFor([&] { return !store->loadingStorage(); });
  EXPECT_FALSE(view->card()->spinnerShown());
  // The clock is the test's own and was not advanced, hence an age of exactly 0 seconds.
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 0 seconde"));
  EXPECT_EQ(view->card()->capacityText(), QStringLiteral("120\u00A0Go libres sur 500\u00A0Go"));
  EXPECT_FALSE(view->measuringHintShown());
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_FALSE(view->measureButton()->busy());
  expectPictures("measured-one-folder");
}

// Cached and fresh results differ on purpose, in free space (100 against 120 GB) and in folders
// (Old against New and Other), so the checks can tell which of the two is on screen.
TEST_F(StorageViewTest, OpeningWithCacheShowsItAtOnceWhileMeasuringAgain) {
  makeStore();
  // Cache dates are in whole seconds. Three hours is old enough that showing the age would be
  // noticed, yet the card has to say that it is updating instead.
  const auto cacheDate = std::chrono::time_point_cast<std::chrono::seconds>(clock.clock().now() - std::chrono::hours(3));
  StorageReport cachedReport = spacetest::volumeReport();
  cachedReport.free = 100'000'000'000;
  fakes->cached = ResultCache::Loaded{cachedReport, {folder("Old", 300'000'000, SpaceRisk::Level::safe)}, cacheDate};
  fakes->report = spacetest::volumeReport();
  fakes->map = {folder("New", 9'000'000'000, SpaceRisk::Level::review), folder("Other", 800'000'000, SpaceRisk::Level::keep)};
  fakes->holdIndex = std::make_shared<statetest::Gate>();
  open();
  view->appeared();

  EXPECT_TRUE(view->card()->spinnerShown());
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mise à jour…"));
  EXPECT_EQ(view->card()->capacityText(), QStringLiteral("100\u00A0Go libres sur 500\u00A0Go"));
  // The hint belongs to a first measure with nothing to show; here the cached rows fill its place.
  EXPECT_FALSE(view->measuringHintShown());
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_EQ(view->rows()[0]->entry().url, env.inHome("Old"));
  expectPictures("cached-updating");

  fakes->holdIndex->open();
  waitFor([&] { return !store->loadingStorage(); });
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 0 seconde"));
  EXPECT_EQ(view->card()->capacityText(), QStringLiteral("120\u00A0Go libres sur 500\u00A0Go"));
  // The new map replaces the cached rows and is not added to them: two rows, not three.
  ASSERT_EQ(view->rows().size(), 2u);
  EXPECT_EQ(view->rows()[0]->entry().url, env.inHome("New"));
}

TEST_F(StorageViewTest, PurgeableLineOnlyAboveOneGigabyte) {
  // The limit is strict: exactly 1,000,000,000 bytes shows no line, while one byte more shows it,
  // rounded to 1 GB.
  const struct {
    std::int64_t purgeable;
    QString line;
  } cases[] = {
      {1'000'000'000, QString()},
      {1'000'000'001,
       QStringLiteral("+ 1\u00A0Go que macOS peut libérer tout seul si besoin (caches système, fichiers iCloud).")},
      {0, QString()},
  };
  for (const auto& c : cases) {
    // A new store for each case, so nothing loaded by the previous one remains. The view of the
    // previous turn is a local of the loop body and is already gone when its store is reset.
    store.reset();
    makeStore();
    fakes->cached = cache(spacetest::volumeReport(c.purgeable), {});
    store->loadCachedResults();
    // The text is set while the view is built from the loaded store, so this check needs neither a
    // window nor a render.
    ui::StorageView storage(*store);
    EXPECT_EQ(storage.card()->purgeableText(), c.line) << c.purgeable;
  }
  fakes->cached = cache(spacetest::volumeReport(1'000'000'001), {});
  store.reset();
  makeStore();
  store->loadCachedResults();
  open();
  expectPictures("purgeable");
}

// A slice of 0 bytes would get a width of 0 and vanish. It is drawn at the minimum width instead
// and keeps its entry in the legend.
TEST_F(StorageViewTest, ZeroByteSliceIsDrawnTwoWideAndListed) {
  makeStore();
  StorageReport report = spacetest::volumeReport();
  report.slices.back().size = 0;
  fakes->cached = cache(report, {});
  store->loadCachedResults();
  open();
  for (QSize size : uitest::kWindowSizes) {
    uitest::render(window.get(), size);
    // Segments are read again after each render, since their rectangles depend on the width of the
    // bar.
    const auto segments = view->card()->bar()->segments();
    ASSERT_EQ(segments.size(), report.slices.size());
    EXPECT_DOUBLE_EQ(segments.back().rect.width(), 2.0);
    EXPECT_EQ(segments.back().tip, QStringLiteral("macOS et système : 0\u00A0octet"));
    // The widened last slice must be paid for inside the bar and not pushed past its right edge.
    EXPECT_LE(segments.back().rect.right(), view->card()->bar()->width());
  }
  const auto& cells = view->card()->legend()->cells();
  ASSERT_EQ(cells.size(), report.slices.size());
  const QStringList last = spacetest::textsUnder(cells.back());
  EXPECT_TRUE(last.contains(QStringLiteral("macOS et système"))) << last.join("|").toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("0\u00A0octet"))) << last.join("|").toStdString();
  // Cells never overlap, whatever the number of columns.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Each pair is compared once, with j starting after i; a cell compared with itself would count
    // as an overlap.
    for (std::size_t j = i + 1; j < cells.size(); ++j) EXPECT_FALSE(cells[i]->geometry().intersects(cells[j]->geometry()));
  }
  expectPictures("zero-slice");
}

// Checks the width computation alone, then the painted bar. A slice gets size / total * width,
// with a minimum of 2: 250 G of 1000 G on a track of 400 gives 100, and 0 gives 2. A total of 0 is
// taken as 1, which avoids a division by zero. When slices, minimums and gaps need more than the
// track, the widths are reduced: 900 G and 800 G of 1000 G would ask for 360 + 320 on 400.
TEST_F(StorageViewTest, TypeBarStaysOnItsTrack) {
  const std::int64_t G = 1'000'000'000;
  const struct {
    const char* what;
    std::vector<std::int64_t> sizes;
    std::int64_t total;
    double width;
    std::vector<double> expected;  // empty: only the bounds are checked
  } cases[] = {
      {"proportional", {250 * G, 100 * G}, 1000 * G, 400, {100, 40}},
      {"zero slice gets the minimum", {500 * G, 0}, 1000 * G, 400, {200, 2}},
      {"total 0 counts as 1 byte", {0, 0}, 0, 400, {2, 2}},
      {"slices above the total", {900 * G, 800 * G, 0}, 1000 * G, 400, {}},
      {"full disk with minimums and gaps", {1000 * G, 0, 0, 0, 0, 0, 0}, 1000 * G, 300, {}},
      {"a track too narrow for the minimums", {1, 1, 1, 1, 1, 1, 1}, 1000, 10, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> w = ui::TypeBar::widths(c.sizes, c.total, c.width);
    ASSERT_EQ(w.size(), c.sizes.size()) << c.what;
    // There is one gap fewer than there are slices, so the gaps take kSpacing * (n - 1) of the
    // track.
    const double used = std::accumulate(w.begin(), w.end(), 0.0) + ui::TypeBar::kSpacing * double(w.size() - 1);
    if (!c.expected.empty()) {
      // Exact widths are listed for the cases where everything fits and no reduction takes place.
      for (std::size_t i = 0; i < w.size(); ++i) EXPECT_DOUBLE_EQ(w[i], c.expected[i]) << c.what << " " << i;
    } else if (c.width >= ui::TypeBar::kMinimum * double(w.size()) + ui::TypeBar::kSpacing * double(w.size() - 1)) {
      EXPECT_NEAR(used, c.width, 1e-6) << c.what;
      for (double x : w) EXPECT_GE(x, ui::TypeBar::kMinimum - 1e-9) << c.what;
    }
    // The bar never leaves its track except where the gaps alone are wider.
    EXPECT_LE(std::accumulate(w.begin(), w.end(), 0.0),
              std::max(0.0, c.width - ui::TypeBar::kSpacing * double(w.size() - 1)) + 1e-6)
        << c.what;
  }

  // On screen, with slices summing above the volume's capacity.
  makeStore();
  StorageReport report = spacetest::volumeReport();
  // These two slices add up to 700 GB on a volume of 500 GB, so the bar has to reduce them.
  report.slices[0].size = 400'000'000'000;
  report.slices.back().size = 300'000'000'000;
  fakes->cached = cache(report, {});
  store->loadCachedResults();
  open();
  for (QSize size : uitest::kWindowSizes) {
    uitest::render(window.get(), size);
    ui::TypeBar* bar = view->card()->bar();
    const auto segments = bar->segments();
    EXPECT_LE(segments.back().rect.right(), bar->width() + 1e-6) << size.width();
  }
  expectPictures("slices-above-total");
}

// Thirty folders are given and fifteen rows are expected. Levels repeat in threes, so the first
// three rows cover the three of them.
TEST_F(StorageViewTest, ListsTheFirstFifteenFoldersWithTheirLevels) {
  makeStore();
  const SpaceRisk::Level levels[] = {SpaceRisk::Level::safe, SpaceRisk::Level::review, SpaceRisk::Level::keep};
  SpaceList map;
  for (int i = 0; i < 30; ++i) {
    // Sizes fall from 30 GB to 1 GB, so the map is already in descending order and row i matches
    // map[i].
    map.push_back(statetest::entry(env.inHome("Library/Dossier numéro " + std::to_string(i) +
                                              " avec un nom assez long pour être coupé au milieu/sous-dossier"),
                                   (30 - i) * 1'000'000'000LL, levels[i % 3]));
    map.back().risk.reason = "Une raison en français pour le niveau.";
  }
  fakes->cached = cache(spacetest::volumeReport(), map);
  store->loadCachedResults();
  open();
  ASSERT_EQ(view->rows().size(), 15u);
  const struct {
    SpaceRisk::Level level;
    QString label;
    QString tip;  // of the remove button; empty: no button
  } table[] = {
      {SpaceRisk::Level::safe, "Sans risque", "Supprimer (sans risque)"},
      {SpaceRisk::Level::review, "À vérifier", "Supprimer (vérifie avant)"},
      {SpaceRisk::Level::keep, "Ne pas supprimer", QString()},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    ui::StorageFolderRow* row = view->rows()[i];
    EXPECT_EQ(row->entry().risk.level, table[i].level);
    EXPECT_TRUE(spacetest::textsUnder(row).contains(table[i].label));
    // The home directory is shown as "~", while the entry itself keeps its full path, which the
    // reveal check below compares.
    EXPECT_TRUE(spacetest::textsUnder(row).contains(QStringLiteral("~/Library/Dossier numéro ") + QString::number(i) +
                                                  " avec un nom assez long pour être coupé au milieu/sous-dossier"));
    ASSERT_NE(row->revealButton(), nullptr);
    if (table[i].tip.isEmpty()) {
      // A folder to keep has no remove button at all, not a disabled one; code that walks the rows
      // must expect null here.
      EXPECT_EQ(row->removeButton(), nullptr);
    } else {
      ASSERT_NE(row->removeButton(), nullptr);
      EXPECT_EQ(row->removeButton()->toolTip(), table[i].tip);
    }
  }
  // Row 2 is the folder to keep: it can still be revealed although it cannot be removed.
  view->rows()[2]->revealButton()->click();
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], std::vector<std::string>{map[2].url});
  EXPECT_EQ(calls("trash 1"), 0u);
  expectPictures("fifteen-folders");

  view->clutterButton()->click();
  EXPECT_EQ(store->section(), Section::clutter);
}

// Goes through the dialog twice, first cancelling and then confirming, to show that the click
// alone moves nothing and that a cancelled request leaves the row usable.
TEST_F(StorageViewTest, FolderRemovalAsksFirstThenRemovesAndMeasuresAgain) {
  makeStore();
  const SpaceEntry old = folder("Old", 300'000'000, SpaceRisk::Level::review, "Des fichiers que tu as peut-être oubliés.");
  fakes->cached = cache(spacetest::volumeReport(), {old});
  fakes->report = spacetest::volumeReport();
  store->loadCachedResults();
  open();
  ASSERT_EQ(view->rows().size(), 1u);

  view->rows()[0]->removeButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(spacetest::message(box),
            QStringLiteral("« Old » (300\u00A0Mo) part à la Corbeille. Des fichiers que tu as peut-être oubliés."));
  // The request stays pending while the dialog is open and is cleared by either answer.
  ASSERT_TRUE(view->removal()->pending().has_value());
  expectPictures("confirm-folder");
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  uitest::settle();
  EXPECT_FALSE(view->removal()->pending().has_value());
  EXPECT_TRUE(trashedBatches().empty());

  view->rows()[0]->removeButton()->click();
  box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  uitest::settle();
  EXPECT_FALSE(view->removal()->pending().has_value());
  // The cache was loaded and appeared() was not called, so this one index build can only come from
  // the removal. Waiting for the count as well as the flag avoids passing before the measure has
  // begun.
  waitFor([&] { return calls("buildDiskIndex") == 1 && !store->loadingStorage(); });
  ASSERT_EQ(trashedBatches().size(), 1u);
  EXPECT_EQ(trashedBatches()[0], (std::vector<Safety::Item>{{old.url, old.size}}));
  const auto starts = testsupport::journalEvents("clean_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["reason"], "space_map");
}

// A removal started elsewhere in the application must block the folder buttons too, because they
// share the same store.
TEST_F(StorageViewTest, FolderButtonsWaitWhileARemovalRuns) {
  makeStore();
  fakes->cached = cache(spacetest::volumeReport(), {folder("Old", 300'000'000, SpaceRisk::Level::review),
                                                    folder("Caches", 90'000'000, SpaceRisk::Level::safe)});
  store->loadCachedResults();
  open();
  ASSERT_EQ(view->rows().size(), 2u);
  // A removal of big files elsewhere, whose clutter scan waits.
  auto gate = std::make_shared<statetest::Gate>();
  fakes->holdCollect = gate;
  // A measure during this test yields the same two folders as the cache, so the list stays
  // comparable.
  fakes->map = fakes->cached->map;
  // The file must exist and hold the 4 bytes announced to cleanClutter() below.
  std::ofstream(env.inHome("gros.mov")) << "film";
  QFuture<void> removal = store->cleanClutter({{env.inHome("gros.mov"), 4}});
  // Once the scan has been entered, the removal is known to be under way and is stopped at the
  // gate.
  waitFor([&] { return calls("collectFiles") == 1; });
  for (auto* row : view->rows()) {
    EXPECT_TRUE(ui::RemovalBusy::of(row->removeButton())->busy());
    EXPECT_FALSE(row->removeButton()->isEnabled());
  }
  // Qt ignores click() on a disabled button, so no dialog may open.
  view->rows()[0]->removeButton()->click();
  EXPECT_EQ(uitest::openMessageBox(), nullptr);
  expectPictures("removing");
  gate->open();
  spacetest::await(removal);
  // Rows are fetched again from the view, since pointers taken before the removal may belong to a
  // replaced list.
  for (auto* row : view->rows()) EXPECT_TRUE(row->removeButton()->isEnabled());
}

TEST_F(StorageViewTest, FolderMessageFollowsTheDeletionMode) {
  const struct {
    bool permanent;
    QString title, text;
  } cases[] = {
      {false, "Envoyer à la Corbeille ?", "« Caches » (1,2\u00A0Go) part à la Corbeille. Se recrée tout seul."},
      {true, "Supprimer définitivement ?",
       "« Caches » (1,2\u00A0Go) sera supprimé définitivement. Se recrée tout seul. Ce sera irréversible."},
  };
  makeStore();
  const SpaceEntry caches = folder("Library/Caches", 1'200'000'000, SpaceRisk::Level::safe, "Se recrée tout seul.");
  fakes->cached = cache(spacetest::volumeReport(), {caches});
  store->loadCachedResults();
  open();
  for (const auto& c : cases) {
    // The setting changes while the view is open, and the same row is clicked in both cases: the
    // mode has to be read at the click, not when the row is built.
    platform::defaults::set("permanentDelete", c.permanent);
    view->rows()[0]->removeButton()->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), c.title);
    EXPECT_EQ(spacetest::message(box), c.text);
    // Escape counts as a refusal. The dialog must be closed before the next turn looks for an open
    // one.
    uitest::pressEscape(box);
    uitest::settle();
  }
  EXPECT_TRUE(trashedBatches().empty());
}

TEST_F(StorageViewTest, MeasureAgainIsBusyWhileMeasuring) {
  makeStore();
  fakes->report = spacetest::volumeReport();
  fakes->holdIndex = std::make_shared<statetest::Gate>();
  open();
  view->measureButton()->click();
  EXPECT_TRUE(store->loadingStorage());
  EXPECT_TRUE(view->measureButton()->busy());
  // A second click during the measure must not queue another one; the count of 1 below is read
  // after the first has ended.
  view->measureButton()->click();
  fakes->holdIndex->open();
  waitFor([&] { return !store->loadingStorage(); });
  EXPECT_EQ(calls("buildDiskIndex"), 1u);
  EXPECT_FALSE(view->measureButton()->busy());
}

// Follows the age text through time passing, hiding, showing and destruction. The shared ticker
// has to stop when no view needs it, otherwise a timer would keep running for a hidden or deleted
// screen.
TEST_F(StorageViewTest, TheMeasureAgeFollowsTheClockOnlyWhileShown) {
  makeStore();
  fakes->cached = cache(spacetest::volumeReport(), {});
  store->loadCachedResults();
  open();
  ui::MinuteTicker& ticker = ui::MinuteTicker::shared();
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 2 heures"));
  EXPECT_TRUE(ticker.running());

  // A minute passes: the text catches up when the ticker ticks.
  clock.advance(61 * 60 * 1000);
  // Moving the clock does not change the label by itself; the text is computed again at a tick.
  // The cache is 2 hours old, and 61 minutes more make it 3.
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 2 heures"));
  ticker.tick();
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 3 heures"));

  // Hidden: no timer runs and a tick changes nothing; shown again, the text
  // is brought up to date at once.
  window->hide();
  uitest::settle();
  EXPECT_FALSE(ticker.running());
  // 3 hours and a day give 27 hours, shown as 1 day once the window is back.
  clock.advance(24 * 60 * 60 * 1000);
  ticker.tick();
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 3 heures"));
  window->show();
  uitest::settle();
  EXPECT_TRUE(ticker.running());
  EXPECT_EQ(view->card()->dateText(), QStringLiteral("mesuré il y a 1 jour"));

  // Gone: nothing follows.
  window.reset();
  uitest::settle();
  EXPECT_FALSE(ticker.running());
}

TEST_F(StorageViewTest, NoFolderLargeEnoughSaysSoInOneLine) {
  makeStore();
  fakes->cached = cache(spacetest::volumeReport(), {});
  store->loadCachedResults();
  open();
  EXPECT_TRUE(view->rows().empty());
  // The label is found by object name and kept for the end of the test, which relies on it being
  // hidden, not deleted, when rows arrive.
  const auto lines = view->findChildren<QLabel*>(QStringLiteral("emptyLine"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0]->isVisible());
  EXPECT_EQ(lines[0]->text(), QStringLiteral("Aucun dossier de plus de 209,7\u00A0Mo dans ton dossier personnel."));
  expectPictures("no-big-folder");

  // A measure finds a folder: the line gives way to the list.
  fakes->report = spacetest::volumeReport();
  fakes->map = {folder("Films", 40'000'000'000, SpaceRisk::Level::review)};
  // The measure is started on the store and not through the view, so the list has to follow the
  // store's changes.
  store->loadStorage();
  waitFor([&] { return !store->loadingStorage(); });
  EXPECT_EQ(view->rows().size(), 1u);
  EXPECT_FALSE(lines[0]->isVisible());
}

}  // namespace
