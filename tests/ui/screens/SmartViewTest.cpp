// The home screen: the orb until a scan started here ends, the three result
// cards, the busy flag of scans started anywhere, and the confirmation that
// comes before the cleaning.
#include "FakeCleaning.hpp"
#include "FakePerformance.hpp"
#include "FakeServices.hpp"

#include "engine/Files.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/screens/ScanOrb.hpp"
#include "ui/screens/SmartView.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using statetest::Gate;
using statetest::junkItem;
using statetest::waitFor;

// Checks the home screen on a state object whose scans, sampler and removals are faked, then the
// orb's motion by itself. A test fills the junk script, the launch items and the memory snapshot
// first, and then scans through the screen, since the fakes hand out what they hold when they are
// called. The results are read back as card texts, button titles and message boxes. A gate can
// hold the protection scan, which lets a test look at the screen while a scan is running.
const QString kOn = QStringLiteral("Rien n'est supprimé sans ton accord : tu vois et choisis chaque élément.");
// "On" and "off" in these two names refer to permanent deletion: only with it off may the sentence
// promise the Trash.
const QString kOff = QStringLiteral("Rien n'est supprimé sans ton accord, et tout passe par la Corbeille.");

// The plist path is only text made from the label; no such file is written, because the scan that
// would read it is faked.
LaunchItem launchItem(const std::string& label, LaunchItem::Risk risk) {
  LaunchItem item;
  item.label = label;
  item.plist = "/Library/LaunchAgents/" + label + ".plist";
  item.risk = risk;
  return item;
}

// Formats with the application's own formatter, so the expected texts follow its units and
// separators instead of repeating them.
QString size(std::int64_t bytes) { return ui::qs(Files::byteFormatter(bytes)); }

// A state object on fakes: a junk scan, a protection scan (held at its gate
// when the test sets one) and a sampler that answer what the test says.
struct Home {
  // First member, so it is destroyed last: the home and its defaults outlive the state object that
  // uses them.
  testsupport::TestEnv env;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  std::shared_ptr<statetest::CleaningScript> script = std::make_shared<statetest::CleaningScript>();
  // Shares rec, which therefore has to be declared above it.
  std::shared_ptr<perftest::FakePerformance> perf = std::make_shared<perftest::FakePerformance>(rec);
  LaunchItemList launchItems;
  monitor::SystemSnapshot snapshot;
  std::shared_ptr<Gate> protectionGate;
  // Declared after the data that the fake services reach through `this`, so it is destroyed before
  // that data.
  std::unique_ptr<Store> store;
  int samplesPublished = 0;

  explicit Home(bool permanentDelete) {
    // Written before the state object is built, so that the object starts in this deletion mode.
    platform::defaults::set("permanentDelete", permanentDelete);
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addCleaningFakes(s, rec, script);
    perftest::addFakePerformance(s, perf);
    // Returns the snapshot as it stands at the time of the call, so a test may fill it in after
    // building Home but before it scans.
    perf->snapshotFor = [this](int) { return snapshot; };
    s.scanLaunchItems = [this] {
      // Noted before the gate, so a scan that is being held already counts as started.
      rec->note("scanLaunchItems");
      if (protectionGate) protectionGate->wait();
      return launchItems;
    };
    s.scanTrust = [this] { rec->note("scanTrust"); return AppTrustList{}; };
    store = std::make_unique<Store>(std::move(s));
    // The state object is also the context of the connection, which therefore ends with it.
    QObject::connect(store.get(), &Store::snapshotChanged, store.get(), [this] { ++samplesPublished; });
  }
};

// Clicks "Analyser" and waits for the result row and the sample.
void analyse(Home& home, ui::SmartView& view) {
  view.analyseButton()->click();
  // Both conditions are needed: the end of the scan shows the result row, while the performance
  // card needs a sample, which is published separately. The counter is never reset, so it proves a
  // new sample only for the first analysis of a Home. A timeout is not reported here; it shows in
  // the checks that follow.
  waitFor([&] { return view.scanned() && home.samplesPublished > 0; });
  uitest::settle();
}

TEST(SmartView, BeforeAScanItShowsTheOrbAndStartsNothing) {
  Home home(false);
  auto* screen = new ui::SmartView(*home.store);
  ui::SmartView& view = *screen;
  view.appeared();
  auto window = uitest::screenWindow(screen);
  // The function returns the layout problems it found, so an empty list is the good outcome.
  // Drawing also comes before the counts below, which must stay at zero in spite of it.
  EXPECT_TRUE(uitest::pictures(window.get(), "smart", "before").empty());
  uitest::settle();

  EXPECT_FALSE(view.scanned());
  EXPECT_TRUE(view.orb()->isVisible());
  EXPECT_FALSE(view.resultRow()->isVisible());
  EXPECT_EQ(view.status(), QStringLiteral("Prêt pour l'analyse"));
  EXPECT_EQ(view.analyseButton()->title(), QStringLiteral("Analyser"));
  EXPECT_FALSE(view.analyseButton()->busy());
  EXPECT_FALSE(view.cleanButton()->isVisible());
  // Neither showing the screen nor drawing it scans or samples.
  EXPECT_EQ(home.rec->count("scanJunk"), 0u);
  EXPECT_EQ(home.rec->count("scanLaunchItems"), 0u);
  EXPECT_EQ(home.rec->count("snapshot"), 0u);
}

TEST(SmartView, ResultCardsAndWordingFollowTheStore) {
  // The percentage is used times 100 over total, cut to a whole number: 339 of 1000 is 33.9 and
  // shows 33, 8 of 16 shows 50. A total of 0 is taken as 1, so 0 used gives 0 % and 1 used gives
  // 100 % with no division by zero. The wording changes between none, one and several suspicious
  // items.
  const struct {
    const char* what;
    std::int64_t checked;  // bytes of checked junk (an unchecked item is added beside it)
    int suspicious;        // suspicious launch items (an ordinary one is added beside them)
    std::uint64_t memUsed, memTotal;
    bool permanent;
    QString protectionDetail, percent;
  } cases[] = {
      {"nothing found, memory total 0 counts as 1", 0, 0, 0, 0, true,
       QStringLiteral("élément douteux : tout semble normal"), QStringLiteral("0 %")},
      {"a used byte of a total of 0", 1'200'000, 0, 1, 0, false,
       QStringLiteral("élément douteux : tout semble normal"), QStringLiteral("100 %")},
      {"33.9 % is truncated, one suspicious item takes the singular", 3'460'000'000, 1, 339, 1000, true,
       QStringLiteral("élément à vérifier au démarrage"), QStringLiteral("33 %")},
      {"half of the memory, three suspicious items", 999, 3, 8, 16, false,
       QStringLiteral("éléments à vérifier au démarrage"), QStringLiteral("50 %")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home(c.permanent);
    JunkCategory caches;
    caches.id = "caches";
    caches.title = "Caches";
    // With 0 the category holds only the unchecked item below, so junk is found but nothing is
    // offered for cleaning.
    if (c.checked > 0) caches.items.push_back(junkItem(home.env.inHome("Library/Caches/a"), c.checked, true));
    // These 777 bytes must stay out of the figure and of the button's title, which count checked
    // items only.
    caches.items.push_back(junkItem(home.env.inHome("Library/Caches/b"), 777, false));
    home.script->junk = {caches};
    home.launchItems.push_back(launchItem("com.example.fine", LaunchItem::Risk::ok));
    // The ordinary item added above must not be counted either: three suspicious ones give 3, not
    // 4.
    for (int i = 0; i < c.suspicious; ++i) {
      home.launchItems.push_back(launchItem("com.example.odd" + std::to_string(i), LaunchItem::Risk::suspicious));
    }
    home.snapshot.memUsed = c.memUsed;
    home.snapshot.memTotal = c.memTotal;
    home.snapshot.diskFree = 12'340'000'000;

    auto* screen = new ui::SmartView(*home.store);  // the window owns it
    ui::SmartView& view = *screen;
    auto window = uitest::screenWindow(screen);
    // Shows and lays out the window, so that isVisible() means something and the confirmation has
    // a shown window to open on.
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    EXPECT_EQ(view.reassurance(), c.permanent ? kOn : kOff);
    analyse(home, view);

    EXPECT_FALSE(view.orb()->isVisible());
    EXPECT_TRUE(view.resultRow()->isVisible());
    EXPECT_EQ(view.analyseButton()->title(), QStringLiteral("Analyser à nouveau"));
    const ui::SmartView::CardText junk = view.card(0), protection = view.card(1), performance = view.card(2);
    EXPECT_EQ(junk.label, QStringLiteral("Nettoyage"));
    EXPECT_EQ(junk.figure, size(c.checked));
    EXPECT_EQ(junk.detail, QStringLiteral("de fichiers inutiles sûrs à retirer"));
    EXPECT_EQ(protection.label, QStringLiteral("Protection"));
    EXPECT_EQ(protection.figure, QString::number(c.suspicious));
    EXPECT_EQ(protection.detail, c.protectionDetail);
    EXPECT_EQ(performance.label, QStringLiteral("Performances"));
    EXPECT_EQ(performance.figure, c.percent);
    EXPECT_EQ(performance.detail, QStringLiteral("de mémoire utilisée, ") + size(12'340'000'000) +
                                      QStringLiteral(" libres sur le disque"));

    // The clean button only with checked junk; its confirmation follows the
    // deletion mode.
    ASSERT_EQ(view.cleanButton()->isVisible(), c.checked > 0);
    // Nothing is checked, so there is no button to click and no confirmation to look at. Each
    // round has its own Home, so leaving early carries nothing over.
    if (c.checked == 0) continue;
    EXPECT_EQ(view.cleanButton()->title(), QStringLiteral("Nettoyer ") + size(c.checked));
    view.cleanButton()->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), c.permanent ? QStringLiteral("Supprimer définitivement ?")
                                       : QStringLiteral("Envoyer à la Corbeille ?"));
    EXPECT_EQ(box->informativeText(),
              ui::confirmWording(ui::SmartView::kCleanMessage, c.permanent).message);
    // Closes the box before the window and the state object are destroyed at the end of the round.
    ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  }
}

TEST(SmartView, ScansStartedElsewhereMakeItBusyAndTheOrbMovesOnlyOnAChange) {
  Home home(false);
  // Set before the scan starts, because the fake looks at the pointer when it is called and does
  // not wait if it is null.
  home.protectionGate = std::make_shared<Gate>();
  QFuture<void> elsewhere = home.store->scanProtection();
  // Built while the scan is held, so it has to take the busy state from the state object; no
  // change signal will come to tell it.
  ui::SmartView view(*home.store);

  EXPECT_TRUE(view.busy());
  EXPECT_EQ(view.status(), QStringLiteral("Analyse en cours…"));
  EXPECT_TRUE(view.analyseButton()->busy());
  EXPECT_FALSE(view.analyseButton()->isEnabled());
  EXPECT_TRUE(view.orb()->scanning());
  EXPECT_FALSE(view.orb()->pulse());  // shown during the scan: still

  home.protectionGate->open();
  statetest::await(elsewhere);
  EXPECT_FALSE(view.busy());
  EXPECT_EQ(view.status(), QStringLiteral("Prêt pour l'analyse"));
  EXPECT_TRUE(view.analyseButton()->isEnabled());
  EXPECT_FALSE(view.orb()->scanning());
  // The row of results belongs to scans begun with this screen's own button; the end of another
  // scan only clears the busy state.
  EXPECT_FALSE(view.scanned());  // not started here

  // Another scan started elsewhere while the orb shows: now it pulses, but
  // never under reduced motion.
  home.protectionGate = std::make_shared<Gate>();
  // The first gate is already open and would let this scan through, hence the new one. It is
  // replaced only after the earlier scan was awaited.
  QFuture<void> again = home.store->scanProtection();
  EXPECT_TRUE(view.orb()->pulse());
  // The test main sets reduced motion, so the orb knows it should pulse but draws no frames, and
  // its pose stays at full scale.
  EXPECT_FALSE(view.orb()->animating());
  const ui::ScanOrb::Pose still = view.orb()->pose();
  EXPECT_EQ(still.discScale, 1.0);
  EXPECT_EQ(still.ringScale[2], 1.0);
  home.protectionGate->open();
  statetest::await(again);
  EXPECT_FALSE(view.orb()->pulse());
}

TEST(SmartView, TheConfirmationComesBeforeTheCleaning) {
  Home home(false);
  JunkCategory caches;
  caches.id = "caches";
  caches.title = "Caches";
  caches.items = {junkItem(home.env.inHome("Library/Caches/big"), 5'000'000, true)};
  home.script->junk = {caches};
  home.snapshot.memUsed = 6;
  home.snapshot.memTotal = 16;
  home.snapshot.diskFree = 80'000'000'000;
  Safety::Result removed;
  removed.moved = 1;
  removed.freed = 5'000'000;
  // The answer the fake gives to the first removal: one item moved, 5,000,000 bytes freed.
  home.script->batches = {removed};

  auto* screen = new ui::SmartView(*home.store);  // the window owns it
  ui::SmartView& view = *screen;
  auto window = uitest::screenWindow(screen);
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  analyse(home, view);
  EXPECT_TRUE(uitest::pictures(window.get(), "smart", "after").empty());

  // Takes the script's lock because the removal may count its call on another thread while the
  // test polls.
  auto trashCalls = [&] {
    std::lock_guard lock(home.script->mutex);
    return home.script->batchCalls;
  };
  // Cancelled: nothing removed.
  view.cleanButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  // Gives a removal started by mistake the time to show up before the count is checked.
  uitest::settle();
  EXPECT_EQ(trashCalls(), 0u);

  // Asked first, removed once confirmed.
  view.cleanButton()->click();
  box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  // Opening the box must not remove anything by itself; the count is still that of the cancelled
  // attempt.
  EXPECT_EQ(trashCalls(), 0u);
  EXPECT_TRUE(uitest::pictures(window.get(), "smart", "confirm").empty());
  // Changed while the box is still open: once the answer is given, the cleaning and its rescan may
  // run at any moment.
  home.script->junk = {};  // what the rescan after the cleaning finds
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  // Waits for the whole chain: one removal, then the second junk scan (the first was the
  // analysis), then the end of that scan. The count of scans alone would not show that the new
  // result has been published.
  waitFor([&] { return trashCalls() == 1 && home.rec->count("scanJunk") == 2 && !home.store->scanningJunk(); });
  uitest::settle();
  // The recorder notes paths with the home shortened, so the expected name goes through the same
  // shortening.
  EXPECT_EQ(home.rec->count("trash " + Files::tilde(home.env.inHome("Library/Caches/big"))), 1u);
  // The result row stays; the junk card and the button follow the rescan.
  EXPECT_TRUE(view.scanned());
  EXPECT_TRUE(view.resultRow()->isVisible());
  // The category is gone after the rescan, so the card falls back to a size of zero and the button
  // has nothing left to offer.
  EXPECT_EQ(view.card(0).figure, size(0));
  EXPECT_FALSE(view.cleanButton()->isVisible());
}

TEST(SmartView, DetailLinksOpenTheirSectionsAndANewScreenForgetsTheScan) {
  Home home(false);
  {
    auto* screen = new ui::SmartView(*home.store);  // the window owns it
    ui::SmartView& view = *screen;
    auto window = uitest::screenWindow(screen);
    uitest::render(window.get(), uitest::kWindowSizes[1]);
    analyse(home, view);
    // The three links carry the same text and are told apart only by their order, which is taken
    // to be that of the cards: cleanup, protection, performance.
    QList<QPushButton*> links;
    for (QPushButton* b : view.resultRow()->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("Voir le détail")) links.push_back(b);
    }
    ASSERT_EQ(links.size(), 3);
    const Section expected[] = {Section::cleanup, Section::protection, Section::performance};
    // A click only changes the section in the state object. This window keeps its one screen, so
    // the remaining links are still there to be clicked.
    for (int i = 0; i < 3; ++i) {
      links[i]->click();
      uitest::settle();
      EXPECT_EQ(home.store->section(), expected[i]) << i;
    }
  }
  // The same state object still holds the results of the scan; the new screen starts over because
  // having scanned is remembered by the screen alone.
  ui::SmartView again(*home.store);
  EXPECT_FALSE(again.scanned());
  // This screen is never shown, so isVisible() would be false for both parts. isHidden() tells
  // whether a part was hidden explicitly.
  EXPECT_FALSE(again.orb()->isHidden());
  EXPECT_TRUE(again.resultRow()->isHidden());
  EXPECT_EQ(again.analyseButton()->title(), QStringLiteral("Analyser"));
}

TEST(SmartView, TheReassuranceFollowsAChangeOfTheDeletionMode) {
  Home home(true);
  ui::SmartView view(*home.store);
  EXPECT_EQ(view.reassurance(), kOn);
  // Changed through the state object and not in the defaults, so that an existing screen is told
  // of it.
  home.store->setPermanentDelete(false);
  uitest::settle();
  EXPECT_EQ(view.reassurance(), kOff);
}

}  // namespace

namespace {

// Motion back to what the test main set, whatever happens in the test.
struct MotionOn {
  MotionOn() { ui::motion::setReduced(false); }
  // Runs even when a fatal check leaves the test early, so the tests that follow find motion
  // reduced again.
  ~MotionOn() { ui::motion::setReduced(true); }
};

TEST(ScanOrb, PulsesOnlyWhileShownAndScanningWithMotionAllowed) {
  MotionOn motion;
  ui::ScanOrb orb(false);
  // Lets show() make the widget visible as far as Qt is concerned without putting a window on the
  // desktop.
  orb.setAttribute(Qt::WA_DontShowOnScreen);
  orb.show();
  EXPECT_FALSE(orb.animating());  // at rest: no frames
  orb.setScanning(true);
  // pulse() says that the orb has a reason to move, animating() that frames are really being
  // produced. They differ when the orb is hidden or motion is reduced.
  EXPECT_TRUE(orb.pulse());
  EXPECT_TRUE(orb.animating());
  orb.hide();
  EXPECT_FALSE(orb.animating());  // no frames while hidden
  // The scan was never switched off, so showing the orb again is enough to resume the frames.
  orb.show();
  EXPECT_TRUE(orb.animating());
  ui::motion::setReduced(true);
  // Switched off and on again so that the orb goes through a fresh start of a scan with motion
  // already reduced.
  orb.setScanning(false);
  orb.setScanning(true);
  EXPECT_FALSE(orb.animating());
  const ui::ScanOrb::Pose still = orb.pose();
  // At rest each of the three rings is at full scale and fully opaque, so the still picture is
  // complete and not a frame stopped halfway.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(still.ringScale[i], 1.0);
    EXPECT_EQ(still.ringOpacity[i], 1.0);
  }
  EXPECT_EQ(still.discScale, 1.0);
}

}  // namespace
