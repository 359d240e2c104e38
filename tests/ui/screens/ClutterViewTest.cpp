/*
 * Drives the clutter screen with real mouse clicks over a store whose disk work is faked, and
 * checks three ends of each path: what the screen shows, what the store holds and which service
 * calls were recorded. Data reaches the screen by three roads: records set straight on the store,
 * a cached map that the store loads, or a scan that reads the fakes. A test readies the fakes
 * first, then calls makeStore(), then open(), since the screen keeps a reference to the store.
 * Scans end later than the click that starts them, so tests wait on a recorded call or a store
 * flag before they compare.
 */
#include "SpaceScreenTest.hpp"

#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/screens/ClutterLists.hpp"
#include "ui/screens/ClutterView.hpp"
#include "ui/screens/FolderRows.hpp"
#include "ui/screens/Segmented.hpp"
#include "ui/screens/SpaceMapView.hpp"

#include <nlohmann/json.hpp>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

using spacetest::waitFor;
using ui::ClutterView;
// Decimal, as the screen's texts are: 300 * M reads "300 Mo". The 64-bit type keeps products of
// several thousand M from overflowing an int.
constexpr std::int64_t M = 1'000'000;

class ClutterViewTest : public spacetest::SpaceScreenTest {
 protected:
  // Needs makeStore() first, because it dereferences the store. Opening does not count as an
  // appearance: a test that wants the load and the automatic scan calls appeared() itself.
  ui::ClutterView* open() {
    view = new ui::ClutterView(*store);
    window = uitest::screenWindow(view);
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    return view;
  }

  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // strings that pictures() gave back.
  void expectPictures(const std::string& state) {
    EXPECT_EQ(uitest::pictures(window.get(), "clutter", state), std::vector<std::string>{});
  }

  // A file record under the home.
  ClutterScanner::BigFile file(const std::string& rel, std::int64_t size, bool checked = false,
                               std::optional<ClutterScanner::Date> opened = std::nullopt) {
    // A new id on each call makes two records of the same path distinct. No file is created on
    // disk, so a test that removes something writes the file itself.
    return {ClutterScanner::UUID::random(), env.inHome(rel), size, opened, checked};
  }

  // A group as the scan makes it: the first copy kept, the others ticked.
  ClutterScanner::DuplicateGroup group(const std::vector<std::string>& rels, std::int64_t size) {
    // The size is that of one copy, not of the group: three copies of 4 * M leave two ticked, so 8
    // * M to win back.
    ClutterScanner::DuplicateGroup g{ClutterScanner::UUID::random(), size, {}};
    for (std::size_t i = 0; i < rels.size(); ++i) g.files.push_back(file(rels[i], size, i != 0));
    return g;
  }

  // A click on a place of a painted list, as the mouse gives it.
  static void clickOn(ui::PaintedList* list, const QRect& place) {
    // The rows are painted on one widget, so the click goes to that widget with a point in its
    // coordinates. Take the place from parts() just before the click, as an earlier click may have
    // changed the layout.
    QTest::mouseClick(list->rows(), Qt::LeftButton, Qt::NoModifier, place.center());
  }

  // Not owned here: the view is handed to the window, and this pointer serves to reach it.
  ui::ClutterView* view = nullptr;
  // As a member of the derived fixture it is destroyed before the members of the base, so the view
  // goes away while the store it refers to still exists.
  std::unique_ptr<QWidget> window;
};

// The missing access wins over known results: a big file and a cached map are there, yet the panel
// takes the place of the content on the three tabs.
TEST_F(ClutterViewTest, WithoutAccessThePanelShowsOnEveryTab) {
  fakes->granted = false;
  makeStore();
  store->setBigFiles({file("Films/gros.mov", 300 * M)});
  fakes->cached = cache(spacetest::volumeReport(), {folder("Caches", 900 * M, SpaceRisk::Level::safe)});
  open();
  view->appeared();
  EXPECT_EQ(calls("loadResultCache"), 1u);
  // Appearing loads the cache but starts no scan. The Analyse button stays enabled, and the click
  // further down does start one.
  EXPECT_EQ(calls("collectFiles"), 0u);
  for (int tab : {ClutterView::kSpaceMap, ClutterView::kBigFiles, ClutterView::kDuplicates}) {
    view->setTab(tab);
    EXPECT_EQ(view->body(), ClutterView::Body::noAccess) << tab;
    EXPECT_TRUE(view->analyseButton()->isEnabled()) << tab;
  }
  view->setTab(ClutterView::kSpaceMap);
  expectPictures("no-access");
  view->accessButton()->click();
  EXPECT_EQ(accessRequests, 1);
  view->analyseButton()->click();
  // Both conditions count: the call shows that the scan reached the duplicates, the flag that the
  // store has finished with the result.
  waitFor([&] { return calls("findDuplicates") == 1 && !store->scanningClutter(); });
  EXPECT_EQ(calls("collectFiles"), 1u);
}

TEST_F(ClutterViewTest, WithoutAccessSettingsThePanelOffersNoButton) {
  fakes->granted = false;
  accessPane = false;
  makeStore();
  open();
  view->appeared();
  EXPECT_EQ(view->body(), ClutterView::Body::noAccess);
  // isVisibleTo() tells whether the button would show if the view did, so the answer does not
  // depend on the window being on the screen.
  EXPECT_FALSE(view->accessButton()->isVisibleTo(view));
}

// One kind of known result is enough to hold the scan back: big files alone or duplicates alone
// give 0 scans. The cache is loaded once in all four cases, even without access.
TEST_F(ClutterViewTest, ScansOnAppearingOnlyWithAccessAndNothingKnown) {
  const struct {
    const char* what;
    bool access;
    bool bigFile, duplicate;
    std::size_t scans;
  } cases[] = {
      {"access, nothing known", true, false, false, 1},
      {"access, big files known", true, true, false, 0},
      {"access, duplicates known", true, false, true, 0},
      {"no access", false, false, false, 0},
  };
  for (const auto& c : cases) {
    // New fakes and a new recorder let the counts of each case start at zero. They are replaced
    // before makeStore(), which builds the store for this case.
    fakes = std::make_shared<statetest::SpaceFakes>();
    rec = std::make_shared<statetest::Recorder>();
    fakes->granted = c.access;
    store.reset();
    makeStore();
    if (c.bigFile) store->setBigFiles({file("a.mov", 200 * M)});
    if (c.duplicate) store->setDuplicates({group({"a.jpg", "b/a.jpg"}, 3 * M)});
    // Local to the loop body, so it is destroyed before the next turn resets the store it refers
    // to.
    ClutterView screen(*store);
    EXPECT_EQ(calls("collectFiles"), 0u) << c.what;
    screen.appeared();
    // Waits only where a scan is expected; in the other cases the call would not come and the wait
    // could not succeed.
    if (c.scans != 0) waitFor([&] { return calls("findDuplicates") == 1; });
    EXPECT_EQ(calls("collectFiles"), c.scans) << c.what;
    EXPECT_EQ(calls("loadResultCache"), 1u) << c.what;
  }
}

TEST_F(ClutterViewTest, RemoveCountsOnlyTheTabShown) {
  makeStore();
  // Only the first file is ticked, so the big files tab offers 300 of the 500 Mo. The duplicates
  // tab offers one copy of 5 Mo, the first being kept.
  store->setBigFiles({file("Films/gros.mov", 300 * M, true), file("Films/autre.mov", 200 * M)});
  store->setDuplicates({group({"Images/a.jpg", "Images/copie/a.jpg"}, 5 * M)});
  open();
  const struct {
    int tab;
    QString title;
    bool enabled;
    double opacity;
  } cases[] = {
      {ClutterView::kSpaceMap, "Retirer 0\u00A0octet", false, 0.5},
      {ClutterView::kBigFiles, "Retirer 300\u00A0Mo", true, 1.0},
      {ClutterView::kDuplicates, "Retirer 5\u00A0Mo", true, 1.0},
  };
  for (const auto& c : cases) {
    view->setTab(c.tab);
    EXPECT_EQ(view->removeButton()->title(), c.title) << c.tab;
    EXPECT_EQ(view->removeButton()->isEnabled(), c.enabled) << c.tab;
    EXPECT_DOUBLE_EQ(view->removeOpacity(), c.opacity) << c.tab;
  }
  // The tab titles count what was found, ticked or not: two files, of which one is ticked.
  // Duplicates count by group, so two copies of one picture give 1.
  EXPECT_EQ(view->picker()->text(ClutterView::kBigFiles), QStringLiteral("Gros fichiers (2)"));
  EXPECT_EQ(view->picker()->text(ClutterView::kDuplicates), QStringLiteral("Doublons (1)"));
  EXPECT_EQ(view->picker()->text(ClutterView::kSpaceMap), QStringLiteral("Où est mon espace ?"));
  // Untick the big file: nothing left on that tab.
  view->setTab(ClutterView::kBigFiles);
  clickOn(view->bigFileList(), view->bigFileList()->parts(0).tick);
  // The tick lives in the store and the list shows it, so both are checked: a click that changed
  // the painted row alone would fail here.
  EXPECT_FALSE(store->bigFiles()[0].checked);
  EXPECT_FALSE(view->bigFileList()->checked(0));
  EXPECT_FALSE(view->removeButton()->isEnabled());
  EXPECT_DOUBLE_EQ(view->removeOpacity(), 0.5);
}

TEST_F(ClutterViewTest, DuplicatesAfterAScanKeepTheFirstCopy) {
  makeStore();
  // The fakes hand these groups to the scan. They are set before appeared(), which starts it as
  // nothing is known yet.
  fakes->groups = {group({"Images/vacances.jpg", "Images/copie/vacances.jpg", "Bureau/vieux/vacances.jpg"}, 4 * M),
                   group({"Documents/facture.pdf", "Téléchargements/facture.pdf"}, 2 * M)};
  open();
  view->appeared();
  // The call is recorded before the result has to be in the store, so the wait also asks for the
  // two groups.
  waitFor([&] { return calls("findDuplicates") == 1 && store->duplicates().size() == 2; });
  view->setTab(ClutterView::kDuplicates);
  EXPECT_EQ(view->body(), ClutterView::Body::duplicates);
  ui::DuplicatesView* list = view->duplicateList();
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(list->title(0), QStringLiteral("3 copies de vacances.jpg"));
  EXPECT_EQ(list->waste(0), QStringLiteral("8\u00A0Mo en trop"));
  ASSERT_EQ(list->copies(0), 3u);
  EXPECT_EQ(list->note(0, 0), QStringLiteral("gardé"));
  EXPECT_EQ(list->note(0, 1), QString());
  // Two ticked copies of 4 Mo and one of 2 Mo: 8 + 2 = 10.
  EXPECT_EQ(view->removeButton()->title(), QStringLiteral("Retirer 10\u00A0Mo"));
  expectPictures("duplicates");

  // Ticking the kept copy too: every copy goes; the card is updated in place.
  clickOn(list, list->parts(0, 0).tick);
  EXPECT_TRUE(store->duplicates()[0].files[0].checked);
  EXPECT_TRUE(list->checked(0, 0));
  // The note follows the tick, not the position: once ticked, the first copy loses "gardé", and an
  // unticked third copy gets it below.
  EXPECT_EQ(list->note(0, 0), QString());
  EXPECT_EQ(view->selected().size(), 4u);
  // The kept copy adds its 4 Mo: 10 + 4 = 14, for 3 + 1 = 4 files.
  EXPECT_EQ(view->removeButton()->title(), QStringLiteral("Retirer 14\u00A0Mo"));
  // Unticking another copy: it reads "gardé".
  clickOn(list, list->parts(0, 2).tick);
  EXPECT_FALSE(store->duplicates()[0].files[2].checked);
  EXPECT_EQ(list->note(0, 2), QStringLiteral("gardé"));
  EXPECT_EQ(view->selected().size(), 3u);
  // A click on a copy's magnifier shows that copy, and ticks nothing.
  clickOn(list, list->parts(1, 1).reveal);
  // One request with one path: the inner list would hold more if the whole group were shown.
  EXPECT_EQ(revealed, (std::vector<std::vector<std::string>>{{store->duplicates()[1].files[1].url}}));
  EXPECT_EQ(view->selected().size(), 3u);
}

TEST_F(ClutterViewTest, TheTotalReadsThePathsOnDiskOncePerScan) {
  // Three records of one file: the first unticked, two ticked in the folders
  // "hiver" and "ete". Once the list is shown, "ete" becomes a link to
  // "hiver": both ticked records now lead to one path.
  makeStore();
  // One window serves both cases. The duplicates of the first case stay in the store during the
  // second, which does no harm since the total covers the tab shown.
  open();
  const struct {
    const char* what;
    int tab;
    std::function<void(const std::string& dir)> scan;  // publishes the records, new ones each time
    // Looks the tick up when it is called, because the rows do not exist yet when the table is
    // built.
    std::function<void()> tickFirst;
  } cases[] = {
      {"duplicates", ClutterView::kDuplicates,
       [&](const std::string& dir) {
         store->setDuplicates({group({dir + "/a.jpg", dir + "/hiver/a.jpg", dir + "/ete/a.jpg"}, 5 * M)});
       },
       [&] { clickOn(view->duplicateList(), view->duplicateList()->parts(0, 0).tick); }},
      {"big files", ClutterView::kBigFiles,
       [&](const std::string& dir) {
         store->setBigFiles(
             {file(dir + "/a.mov", 5 * M), file(dir + "/hiver/a.mov", 5 * M, true), file(dir + "/ete/a.mov", 5 * M, true)});
       },
       [&] { clickOn(view->bigFileList(), view->bigFileList()->parts(0).tick); }},
  };
  for (const auto& c : cases) {
    const std::string dir = std::string("Images/") + c.what;
    // The folders must exist before the records are published, so that "hiver" and "ete" are read
    // as two separate places.
    std::filesystem::create_directories(env.inHome(dir + "/hiver"));
    std::filesystem::create_directories(env.inHome(dir + "/ete"));
    c.scan(dir);
    view->setTab(c.tab);
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    // Two ticked records on two paths: 2 × 5 = 10.
    EXPECT_EQ(view->removeButton()->title(), QStringLiteral("Retirer 10\u00A0Mo")) << c.what;

    // remove() takes a folder only if it is empty, which holds here because the records have no
    // files behind them.
    std::filesystem::remove(env.inHome(dir + "/ete"));
    // The target is relative to the folder that holds the link, so "ete" leads to the "hiver"
    // beside it.
    std::filesystem::create_directory_symlink("hiver", env.inHome(dir + "/ete"));
    // A tick counts the paths as the scan found them: three files.
    c.tickFirst();
    EXPECT_EQ(view->selected().size(), 3u) << c.what;
    // Three ticked records of 5 Mo make 15, although two of them now share a path: the tick did
    // not read the disk again.
    EXPECT_EQ(view->removeButton()->title(), QStringLiteral("Retirer 15\u00A0Mo")) << c.what;
    // The confirmation reads them as the removal will: two files.
    view->removeButton()->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr) << c.what;
    // Read again, "hiver/a" and "ete/a" are one path. With the first record that makes two files,
    // 2 × 5 = 10.
    EXPECT_EQ(spacetest::message(box), QStringLiteral("2 fichiers (10\u00A0Mo) partent à la Corbeille.")) << c.what;
    ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler"))) << c.what;
    // The next scan's records are read anew.
    c.scan(dir);
    // The new records have the first one unticked again, and the two ticked ones share a path, so
    // 5 Mo are counted once.
    EXPECT_EQ(view->removeButton()->title(), QStringLiteral("Retirer 5\u00A0Mo")) << c.what;
  }
  EXPECT_TRUE(trashedBatches().empty());
}

// Follows one file from the tick to the Trash: the click asks, the answer removes, and the removal
// is followed by a new scan.
TEST_F(ClutterViewTest, OneTickedFileIsConfirmedThenRemovedAndScannedAgain) {
  makeStore();
  const std::string path = env.inHome("Films/gros.mov");
  std::filesystem::create_directories(env.inHome("Films"));
  // The file holds four bytes while its record says 150 * M. The message and the batch below carry
  // the record's size, so the figure is not measured again on the way.
  std::ofstream(path) << "film";
  store->setBigFiles({{ClutterScanner::UUID::random(), path, 150 * M, std::nullopt, false}});
  open();
  view->setTab(ClutterView::kBigFiles);
  clickOn(view->bigFileList(), view->bigFileList()->parts(0).tick);
  view->removeButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(spacetest::message(box), QStringLiteral("1 fichier (150\u00A0Mo) part à la Corbeille."));
  expectPictures("confirm-files");
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  waitFor([&] { return calls("findDuplicates") == 1; });
  ASSERT_EQ(trashedBatches().size(), 1u);
  EXPECT_EQ(trashedBatches()[0], (std::vector<Safety::Item>{{path, 150 * M}}));
  EXPECT_EQ(testsupport::journalEvents("clean_start").at(0)["reason"], "clean");
  EXPECT_EQ(calls("collectFiles"), 1u);
}

// The removal is not over when the file has gone: the store stays in removing() until the scan
// that follows ends, and the removal buttons of the list and of the map stay disabled until then.
TEST_F(ClutterViewTest, RemovalButtonsWaitForTheClutterScanThatFollows) {
  makeStore();
  const std::string path = env.inHome("Films/gros.mov");
  std::filesystem::create_directories(env.inHome("Films"));
  std::ofstream(path) << "film";
  store->setBigFiles({{ClutterScanner::UUID::random(), path, 150 * M, std::nullopt, true}});
  // A safe and a review entry, because both kinds of row have a removal button; a row marked keep
  // has none.
  fakes->cached = cache(spacetest::volumeReport(), {folder("Caches", 900 * M, SpaceRisk::Level::safe),
                                                    folder("Documents/Vieux", 300 * M, SpaceRisk::Level::review)});
  store->loadCachedResults();
  open();
  ASSERT_EQ(view->spaceMapView()->rows().size(), 2u);
  auto gate = std::make_shared<statetest::Gate>();
  // Must be in place before the click, or the scan could run to its end before the buttons are
  // looked at.
  fakes->holdCollect = gate;  // the scan after the removal waits
  // Gives the new measure the same two folders. Without it the map would not have two rows left to
  // check after the scan.
  fakes->map = fakes->cached->map;  // what it measures again

  view->setTab(ClutterView::kBigFiles);
  view->removeButton()->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Envoyer à la Corbeille")));
  // Once this call is recorded the file removal is behind and the scan stands at the gate, so the
  // busy state holds still while it is checked.
  waitFor([&] { return calls("collectFiles") == 1; });
  std::vector<QAbstractButton*> buttons = {view->removeButton()};
  for (auto* row : view->spaceMapView()->rows()) buttons.push_back(row->removeButton());
  for (QAbstractButton* button : buttons) {
    ASSERT_NE(ui::RemovalBusy::of(button), nullptr);
    EXPECT_TRUE(ui::RemovalBusy::of(button)->busy());
    EXPECT_FALSE(button->isEnabled());
  }
  expectPictures("removing");

  gate->open();
  waitFor([&] { return !store->removing(); });
  // The rows are asked for again instead of taken from the earlier list, since the map was
  // measured anew in between.
  ASSERT_EQ(view->spaceMapView()->rows().size(), 2u);
  for (auto* row : view->spaceMapView()->rows()) EXPECT_TRUE(row->removeButton()->isEnabled());
  EXPECT_FALSE(view->removeButton()->isEnabled());  // the new scan found nothing to tick
}

TEST_F(ClutterViewTest, BigFileNotes) {
  makeStore();
  // Read from the fixture's clock, the one the elapsed time is told from, so "5 minutes" does not
  // depend on how long the test runs.
  const auto now = clock.clock().now();
  store->setBigFiles({file("Films/sans date.mov", 900 * M),
                      file("Téléchargements/image disque récente avec un nom très long pour voir la coupe.iso", 400 * M,
                           false, now - std::chrono::minutes(5))});
  open();
  view->setTab(ClutterView::kBigFiles);
  // A file without a date of opening gets an empty note, not a guess.
  EXPECT_EQ(view->bigFileList()->note(0), QString());
  EXPECT_EQ(view->bigFileList()->note(1), QStringLiteral("Ouvert il y a 5 minutes"));
  expectPictures("big-files");
}

// The two lists have a body of their own for "nothing found". The map keeps its usual body and
// shows a line of text in it instead.
TEST_F(ClutterViewTest, EmptyStates) {
  makeStore();
  open();
  const struct {
    int tab;
    ClutterView::Body body;
    const char* picture;
  } cases[] = {
      {ClutterView::kSpaceMap, ClutterView::Body::spaceMap, "space-map-empty"},
      {ClutterView::kBigFiles, ClutterView::Body::noBigFiles, "big-files-empty"},
      {ClutterView::kDuplicates, ClutterView::Body::noDuplicates, "duplicates-empty"},
  };
  for (const auto& c : cases) {
    view->setTab(c.tab);
    EXPECT_EQ(view->body(), c.body) << c.picture;
    expectPictures(c.picture);
  }
  for (SpaceRisk::Level level : {SpaceRisk::Level::safe, SpaceRisk::Level::review, SpaceRisk::Level::keep}) {
    EXPECT_EQ(view->spaceMapView()->legendTotal(level), QStringLiteral("0\u00A0octet"));
  }
  EXPECT_TRUE(view->spaceMapView()->rows().empty());
  // isHidden() asks about the widget's own state. That matters here: the loop ended on the
  // duplicates tab, so the map is not the tab shown.
  EXPECT_TRUE(view->spaceMapView()->cleanupButton()->isHidden());
  auto* none = view->spaceMapView()->findChild<QLabel*>(QStringLiteral("emptyLine"));
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->isHidden());
  EXPECT_EQ(none->text(), ui::noBigFolderText());
}

TEST_F(ClutterViewTest, SearchingHidesTheBodyOnEveryTab) {
  makeStore();
  // Holds the scan at its first step. Set before the click, it keeps the searching state in place
  // for the whole loop.
  fakes->holdCollect = std::make_shared<statetest::Gate>();
  store->setDuplicates({group({"Images/a.jpg", "Images/copie/a.jpg"}, 5 * M)});
  open();
  view->analyseButton()->click();
  // Checked without waiting: the flag is up as soon as the click returns.
  ASSERT_TRUE(store->scanningClutter());
  EXPECT_TRUE(view->analyseButton()->busy());
  for (int tab : {ClutterView::kBigFiles, ClutterView::kDuplicates, ClutterView::kSpaceMap}) {
    view->setTab(tab);
    EXPECT_EQ(view->body(), ClutterView::Body::searching) << tab;
  }
  expectPictures("searching");
  fakes->holdCollect->open();
  waitFor([&] { return calls("findDuplicates") == 1 && !store->scanningClutter(); });
  EXPECT_FALSE(view->analyseButton()->busy());
  // The loop ended on the map tab, so its body is the one that comes back.
  EXPECT_EQ(view->body(), ClutterView::Body::spaceMap);
}

TEST_F(ClutterViewTest, SpaceMapShowsLevelsRowsAndTheWayToCleaning) {
  makeStore();
  const SpaceList map = {
      folder("Library/Developer/Xcode/DerivedData", 12'000'000'000, SpaceRisk::Level::safe,
             "Des fichiers de compilation que Xcode refait tout seul à la prochaine ouverture du projet, sans rien perdre."),
      folder("Films", 8'000'000'000, SpaceRisk::Level::review, "Tes films : regarde ce que tu veux garder."),
      folder("Library/Mobile Documents", 3'000'000'000, SpaceRisk::Level::keep, "Tes documents iCloud."),
      folder("Library/Caches/petit", 20'000'000, SpaceRisk::Level::safe, "Un cache."),
  };
  fakes->cached = cache(spacetest::volumeReport(), map);
  store->loadCachedResults();
  open();
  ui::SpaceMapView* mapView = view->spaceMapView();
  // The total adds the entries of a level: 12 Go and 20 Mo make 12,02 Go.
  EXPECT_EQ(mapView->legendTotal(SpaceRisk::Level::safe), QStringLiteral("12,02\u00A0Go"));
  EXPECT_EQ(mapView->legendTotal(SpaceRisk::Level::review), QStringLiteral("8\u00A0Go"));
  EXPECT_EQ(mapView->legendTotal(SpaceRisk::Level::keep), QStringLiteral("3\u00A0Go"));
  ASSERT_EQ(mapView->rows().size(), 4u);
  // A folder to keep can be shown but not removed: the button is absent, not disabled, so callers
  // must expect null.
  EXPECT_EQ(mapView->rows()[2]->removeButton(), nullptr);
  EXPECT_NE(mapView->rows()[2]->revealButton(), nullptr);
  EXPECT_EQ(mapView->rows()[0]->removeButton()->toolTip(), QStringLiteral("Supprimer (sans risque)"));
  EXPECT_EQ(mapView->rows()[1]->removeButton()->toolTip(), QStringLiteral("Supprimer (vérifie avant)"));
  expectPictures("space-map");
  for (QSize size : uitest::kWindowSizes) {
    // The bars take their width from the layout, so the window is drawn at the new size before
    // they are read.
    uitest::render(window.get(), size);
    ui::ProportionBar* largest = mapView->rows()[0]->bar();
    ui::ProportionBar* small = mapView->rows()[3]->bar();
    EXPECT_DOUBLE_EQ(largest->fillWidth(), largest->width());
    // In proportion, 20 Mo of 12 Go would fill about 0.17 % of the bar, one pixel in 600. The
    // minimum keeps it visible.
    EXPECT_DOUBLE_EQ(small->fillWidth(), ui::ProportionBar::kMinimum);
  }
  EXPECT_DOUBLE_EQ(ui::ProportionBar::fillWidth(0, 1.0, 300), 6.0);
  // Half of the largest value fills half of the bar: 50 / 100 × 300 = 150. The zero above still
  // gets 6.
  EXPECT_DOUBLE_EQ(ui::ProportionBar::fillWidth(50, 100.0, 300), 150.0);

  mapView->rows()[1]->revealButton()->click();
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], std::vector<std::string>{map[1].url});
  ASSERT_FALSE(mapView->cleanupButton()->isHidden());
  mapView->cleanupButton()->click();
  EXPECT_EQ(store->section(), Section::cleanup);
  EXPECT_TRUE(trashedBatches().empty());
}

TEST_F(ClutterViewTest, SpaceMapWithoutSafeEntryHasNoCleaningButton) {
  makeStore();
  fakes->cached = cache(
      spacetest::volumeReport(),
      {folder("Films", 8'000'000'000, SpaceRisk::Level::review), folder("Musique", 3'000'000'000, SpaceRisk::Level::keep)});
  store->loadCachedResults();
  open();
  // The way to cleaning depends on there being a safe entry; review and keep entries do not bring
  // the button out.
  EXPECT_TRUE(view->spaceMapView()->cleanupButton()->isHidden());
  EXPECT_EQ(view->spaceMapView()->legendTotal(SpaceRisk::Level::safe), QStringLiteral("0\u00A0octet"));
  EXPECT_EQ(view->spaceMapView()->rows()[1]->removeButton(), nullptr);
  expectPictures("space-map-no-safe");
}

TEST_F(ClutterViewTest, FolderRemovalFromTheMapDropsItsRowOnly) {
  makeStore();
  const SpaceEntry films = folder("Films", 8'000'000'000, SpaceRisk::Level::review, "Tes films.");
  fakes->cached = cache(spacetest::volumeReport(), {films, folder("Musique", 3'000'000'000, SpaceRisk::Level::review)});
  store->loadCachedResults();
  open();
  view->spaceMapView()->rows()[0]->removeButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  // The entry's own explanation ends the message, after its name and size.
  EXPECT_EQ(spacetest::message(box), QStringLiteral("« Films » (8\u00A0Go) part à la Corbeille. Tes films."));
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  uitest::settle();
  // Cancelling must clear the waiting folder; the second click then asks again from the start.
  EXPECT_FALSE(view->folderRemoval()->pending().has_value());
  view->spaceMapView()->rows()[0]->removeButton()->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Envoyer à la Corbeille")));
  waitFor([&] { return store->spaceMap().size() == 1; });
  ASSERT_EQ(view->spaceMapView()->rows().size(), 1u);
  EXPECT_EQ(view->spaceMapView()->rows()[0]->entry().url, env.inHome("Musique"));
  ASSERT_EQ(trashedBatches().size(), 1u);
  EXPECT_EQ(trashedBatches()[0], (std::vector<Safety::Item>{{films.url, films.size}}));
  // The row goes because the entry is taken out of the known map; the disk is not measured again
  // for it.
  EXPECT_EQ(calls("buildDiskIndex"), 0u);
}

TEST_F(ClutterViewTest, LongListsPaintTheRowsInViewAndKeepThePlaceOnATick) {
  makeStore();
  DuplicateList groups;
  for (int i = 0; i < 400; ++i) {
    groups.push_back(group({"Images/photo " + std::to_string(i) + ".jpg", "Images/copie/photo " + std::to_string(i) + ".jpg"},
                           (i + 2) * M));
  }
  store->setDuplicates(groups);
  open();
  view->setTab(ClutterView::kDuplicates);
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  ui::DuplicatesView* list = view->duplicateList();
  EXPECT_EQ(list->count(), 400u);
  // The first cards only are drawn, and no row is a widget.
  const auto [top, bottom] = list->rows()->lastPainted();
  EXPECT_EQ(top, 0);
  EXPECT_GT(bottom, 0);
  EXPECT_LT(bottom, 10);
  // With a widget per row, 400 cards would weigh on each layout; this guards the painted approach.
  EXPECT_TRUE(list->rows()->findChildren<QWidget*>().empty());
  QScrollBar* bar = list->area()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // lastPainted() tells of the last drawing, so the window is drawn again after the scroll before
  // it is read.
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  const auto [last, end] = list->rows()->lastPainted();
  EXPECT_GT(last, 390);
  // The range includes its end: 399 is the last of 400 cards.
  EXPECT_EQ(end, 399);
  const int place = bar->value();
  clickOn(list, list->parts(398, 1).tick);
  uitest::settle();
  EXPECT_FALSE(store->duplicates()[398].files[1].checked);
  EXPECT_FALSE(list->checked(398, 1));
  // A tick updates the card in place. A list rebuilt from scratch could jump back to the top and
  // lose the reader's place.
  EXPECT_EQ(bar->value(), place);
  expectPictures("duplicates-scrolled");
}

}  // namespace
