// One removal at a time: while a batch runs, and until the scan that follows
// it is published, the state object is removing and refuses every other
// removal; the batch's progress reaches it paced and only once the batch
// has run for a second.
#include "FakeCleaning.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using statetest::Gate;

SpaceEntry safeEntry(const std::string& url) {
  SpaceEntry e;
  e.id = url;
  e.url = url;
  e.size = 5;
  e.risk.level = SpaceRisk::Level::safe;
  return e;
}

CleanedItem inTrash(const std::string& path) { return {path, path, "~/.Trash/x", 10, true}; }

// Builds on the cleaning fakes, whose answers come from script: junk lists, batch results and the
// gates that hold a batch. A test that needs them fills script before make(), then looks at
// removing() at chosen moments, while the recorder and the journal show what reached the engine.
class RemovalBusy : public statetest::CleaningFixture {
 protected:
  // The cleaning fakes plus quiet space, privacy and quick-clean fakes that
  // note their calls.
  std::unique_ptr<Store> make(const std::function<void(StoreServices&)>& adjust = {}) {
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addCleaningFakes(s, rec, script);
    // The closures below take this copy, so they share ownership of the recorder and do not
    // capture the fixture.
    auto r = rec;
    s.cleanPrivacy = [r](const std::vector<PrivacyItem>&) { r->note("cleanPrivacy"); return Safety::Result{}; };
    s.quickClean = [r](const std::string&) { r->note("quickClean"); return Safety::Result{}; };
    s.pathExists = [r](const std::string& path) { r->note("exists " + Files::tilde(path)); return false; };
    s.collectFiles = [r](std::int64_t) { r->note("collectFiles"); return std::vector<ClutterScanner::FoundFile>{}; };
    s.largeFiles = [](const std::vector<ClutterScanner::FoundFile>&, std::int64_t) {
      return std::vector<ClutterScanner::BigFile>{};
    };
    s.findDuplicates = [r](const std::vector<ClutterScanner::FoundFile>&) {
      r->note("findDuplicates");
      return DuplicateList{};
    };
    s.buildDiskIndex = [] { return DiskIndex{}; };
    s.spaceMapTop = [](const DiskIndex&, std::size_t) { return SpaceList{}; };
    s.runningApp = [r](const InstalledApp&) { r->note("runningApp"); return std::optional<platform::RunningApp>{}; };
    s.listApps = [] { return AppList{}; };
    s.scanLaunchItems = [] { return LaunchItemList{}; };
    s.scanTrust = [] { return AppTrustList{}; };
    // Runs last, so a test can replace or wrap any fake set above.
    if (adjust) adjust(s);
    return std::make_unique<Store>(s);
  }

  std::size_t callCount() {
    std::lock_guard lock(rec->mutex);
    return rec->calls.size();
  }
};

// ---- One at a time ----

TEST_F(RemovalBusy, EveryOtherRemovalIsRefusedWhileABatchRuns) {
  // Each case starts one kind of removal and reports whether its future is finished on return. A
  // refused removal has nothing to wait for, so it must be; one queued behind the first batch
  // would still be open.
  struct Case {
    const char* road;
    std::function<bool(Store&)> start;  // whether its future is over at once
  };
  const std::string b = env.inHome("b");
  InstalledApp app;
  app.url = env.inHome("Applications/B.app");
  app.name = "B";
  LaunchItem launch;
  launch.plist = env.inHome("Library/LaunchAgents/b.plist");
  launch.label = "b";
  Advice advice;
  advice.title = "Dossier";
  advice.action = SpaceList{safeEntry(b)};
  const Case cases[] = {
      {"cleaning", [](Store& s) { return s.cleanSelectedJunk().isFinished(); }},
      {"clean", [&](Store& s) { return s.clean({{b, 5}}, "clean").isFinished(); }},
      {"clutter", [&](Store& s) { return s.cleanClutter({{b, 5}}).isFinished(); }},
      {"space map", [&](Store& s) { return s.deleteSpaceEntries({safeEntry(b)}).isFinished(); }},
      {"uninstall", [&](Store& s) { return s.uninstall(app, {}).isFinished(); }},
      {"launch item", [&](Store& s) { return s.disable(launch).isFinished(); }},
      {"privacy", [](Store& s) { return s.cleanPrivacy({PrivacyItem{}}).isFinished(); }},
      {"quick clean", [](Store& s) { return s.quickClean("menubar").isFinished(); }},
      {"empty Trash", [](Store& s) { return s.emptyTrash().isFinished(); }},
      {"put back", [](Store& s) { return s.restore({inTrash("~/b")}).isFinished(); }},
      {"advice", [&](Store& s) { return s.apply(advice).isFinished(); }},
      {"proposal", [](Store& s) { return s.perform(Proposal{Proposal::CleanSafe{}}).isFinished(); }},
  };

  auto gate = std::make_shared<Gate>();
  // A scanned junk item gives cleanSelectedJunk something to clean, so its refusal cannot be put
  // down to an empty list.
  script->junk = {JunkCategory{"caches", "Caches", "", "", {statetest::junkItem(env.inHome("c"), 3, true)}}};
  script->batches = {{1, 5, {}}};
  script->batchGates = {gate};
  auto store = make();
  statetest::await(store->scanJunk());
  QFuture<void> first = store->clean({{env.inHome("a"), 5}}, "clean");
  // Already true when clean() returns, with no event run in between, so a second removal asked for
  // in the same turn is refused too.
  EXPECT_TRUE(store->removing());
  // The first batch must be inside the engine before calls are counted, or its own call would be
  // taken for one of a refused removal.
  statetest::awaitUntil([&] { return rec->count("trash ~/a") == 1; });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const std::size_t calls = callCount();
    const std::size_t records = testsupport::journalRecords().size();
    EXPECT_TRUE(c.start(*store));
    // Lets anything the refused call may have posted run before the counts are compared.
    statetest::spinEvents();
    EXPECT_EQ(callCount(), calls);  // no engine call at all
    EXPECT_EQ(testsupport::journalRecords().size(), records);  // nothing journaled or told
    EXPECT_TRUE(store->removing());
  }

  gate->open();
  statetest::await(first);
  EXPECT_FALSE(store->removing());
  // Once over, the next removal goes through.
  statetest::await(store->clean({{b, 5}}, "clean"));
  // Several refused removals named ~/b as well, so a count of one shows that none of them reached
  // the trash later.
  EXPECT_EQ(rec->count("trash ~/b"), 1u);
  EXPECT_EQ(testsupport::journalEvents("clean_start").size(), 2u);
}

// ---- Until the following scan is published ----

TEST_F(RemovalBusy, RemovingLastsUntilWhatFollowsTheBatchIsPublished) {
  struct Case {
    const char* road;
    void (Store::*published)();
    std::function<QFuture<void>(Store&)> start;
  };
  const std::string a = env.inHome("a");
  const Case cases[] = {
      {"cleaning: the junk scan", &Store::junkChanged, [](Store& s) { return s.cleanSelectedJunk(); }},
      {"clutter: the clutter scan", &Store::duplicatesChanged,
       [&](Store& s) { return s.cleanClutter({{a, 5}}); }},
      {"space map: the map without the folder", &Store::spaceMapChanged,
       [&](Store& s) { return s.deleteSpaceEntries({safeEntry(a)}); }},
      {"empty Trash: the history", &Store::sessionsChanged, [](Store& s) { return s.emptyTrash(); }},
      {"put back: the history", &Store::sessionsChanged, [](Store& s) { return s.restore({inTrash("~/a")}); }},
      {"uninstall: the applications", &Store::appsChanged, [&](Store& s) {
         InstalledApp app;
         app.url = a;
         return s.uninstall(app, {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    // A new script for each case, set before make() hands it to the fakes, so no batch or junk
    // list is left over from the case before.
    script = std::make_shared<statetest::CleaningScript>();
    script->junk = {JunkCategory{"caches", "Caches", "", "", {statetest::junkItem(a, 5, true)}}};
    script->batches = {{1, 5, {}}};
    auto store = make();
    statetest::await(store->scanJunk());
    std::vector<bool> removingWhenPublished;
    std::vector<bool> removingChanges;
    // Connected after the first scan, so that publication is not recorded. The lambda reads
    // removing() at the very moment of the signal, which a check after the await could not do.
    QObject::connect(store.get(), c.published, store.get(),
                     [&] { removingWhenPublished.push_back(store->removing()); });
    QObject::connect(store.get(), &Store::removingChanged, store.get(),
                     [&] { removingChanges.push_back(store->removing()); });

    statetest::await(c.start(*store));

    EXPECT_FALSE(store->removing());
    // One change to true and one to false: the state must not drop between the batch and the scan
    // and then come back.
    EXPECT_EQ(removingChanges, (std::vector<bool>{true, false}));
    ASSERT_FALSE(removingWhenPublished.empty());
    EXPECT_EQ(removingWhenPublished.back(), true);  // published, then the removal is over
  }
}

TEST_F(RemovalBusy, AScanRunningWhenTheBatchEndsIsFollowedByAFreshOne) {
  // A scan started before the batch may publish what the batch removed:
  // the removal lasts until a scan started after the batch is in.
  auto held = std::make_shared<Gate>();
  // Numbers the scans: 1 is the first list, 2 the one held over the batch, 3 the fresh one after
  // it.
  auto scans = std::make_shared<std::atomic<int>>(0);
  script->junk = {JunkCategory{"caches", "Caches", "", "", {statetest::junkItem(env.inHome("a"), 5, true)}}};
  script->batches = {{1, 5, {}}};
  auto store = make([&](StoreServices& s) {
    // Keeps the fake's own scan, so the wrapper adds the count and the hold and still gives the
    // scripted list.
    auto plain = s.scanJunk;
    s.scanJunk = [plain, held, scans] {
      if (++*scans == 2) held->wait();  // the one started by hand below
      return plain();
    };
  });
  statetest::await(store->scanJunk());
  QFuture<void> byHand = store->scanJunk();
  statetest::awaitUntil([&] { return *scans == 2; });
  QFuture<void> cleaning = store->cleanSelectedJunk();
  // The batch is journaled as done while the scan is still held, so from here on removing() stays
  // true just for what has to follow.
  statetest::awaitUntil([&] { return !testsupport::journalEvents("clean_done").empty(); });
  statetest::spinEvents();
  EXPECT_TRUE(store->removing());
  EXPECT_EQ(*scans, 2);

  int publishedWhileRemoving = 0;
  QObject::connect(store.get(), &Store::junkChanged, store.get(), [&] {
    if (store->removing()) ++publishedWhileRemoving;
  });
  held->open();
  statetest::await(cleaning);
  EXPECT_TRUE(byHand.isFinished());
  EXPECT_EQ(*scans, 3);  // a fresh scan after the batch
  // The held scan's list and the fresh one are both published before the removal ends.
  EXPECT_EQ(publishedWhileRemoving, 2);
  EXPECT_FALSE(store->removing());
}

// ---- Progress ----

TEST_F(RemovalBusy, ProgressShowsAfterASecondPacedAndReachesTheTotal) {
  // The road handles one item per millisecond of the test's clock.
  constexpr std::int64_t kItems = 3000;
  // The worker and the test move in step through these: target is how many items the worker may
  // handle, reported how many it has handled, and finish keeps the batch open after the last one.
  // They are shared pointers so that the closure has its own hold on them.
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto target = std::make_shared<std::atomic<std::int64_t>>(0);
  auto reported = std::make_shared<std::atomic<std::int64_t>>(0);
  auto finish = std::make_shared<Gate>();
  auto store = make([&](StoreServices& s) {
    s.trash = [=](const std::vector<Safety::Item>&, const Safety::Progress& progress) {
      // Reported before started is set, so the reading after one second is sure to find 0 of 3000.
      progress(0, kItems);
      *started = true;
      for (std::int64_t i = 1; i <= kItems; ++i) {
        while (target->load() < i) std::this_thread::yield();
        // The count goes out before reported is raised, so it is already in place when the test
        // advances the clock.
        progress(static_cast<std::size_t>(i), kItems);
        *reported = i;
      }
      // Without this hold the batch could end before the test has looked at the final count, and
      // the progress is empty again once a batch is over.
      finish->wait();
      return Safety::Result{static_cast<int>(kItems), 1, {}};
    };
  });
  std::vector<RemovalProgress> published;
  std::vector<QThread*> threads;
  QObject::connect(store.get(), &Store::removalProgressChanged, store.get(), [&] {
    published.push_back(store->removalProgress());
    threads.push_back(QThread::currentThread());
  });

  QFuture<void> done = store->clean({{env.inHome("a"), 1}}, "clean");
  statetest::awaitUntil([&] { return started->load(); });
  clock.advance(999);
  EXPECT_TRUE(published.empty());  // the removal has not run a second
  clock.advance(1);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published.back(), (RemovalProgress{0, kItems}));

  // For each millisecond the worker is let through one item, the test waits until it is reported,
  // and then the clock moves on. In that order a reading 100 ms later finds 100 items, whatever
  // the speed of the threads.
  for (std::int64_t ms = 1; ms <= kItems; ++ms) {
    *target = ms;
    while (reported->load() < ms) std::this_thread::yield();
    clock.advance(1);
  }
  // Three seconds of a count that changes every millisecond: one reading a
  // tenth of a second, plus the first.
  EXPECT_LE(published.size(), static_cast<std::size_t>(kItems / 100 + 1));
  // 3000 / 100 is 30, so 29 to 31 publications are accepted.
  EXPECT_GE(published.size(), static_cast<std::size_t>(kItems / 100 - 1));
  for (std::size_t i = 1; i < published.size(); ++i) {
    EXPECT_LT(published[i - 1].done, published[i].done);
    EXPECT_EQ(published[i].total, kItems);
  }
  EXPECT_EQ(published.back(), (RemovalProgress{kItems, kItems}));
  for (QThread* thread : threads) EXPECT_EQ(thread, store->thread());

  finish->open();
  statetest::await(done);
  EXPECT_EQ(store->removalProgress(), RemovalProgress{});  // nothing to show between batches
  EXPECT_FALSE(store->removing());
}

TEST_F(RemovalBusy, ABatchShorterThanASecondShowsNoProgress) {
  auto store = make([&](StoreServices& s) {
    s.trash = [](const std::vector<Safety::Item>& items, const Safety::Progress& progress) {
      // For two items this reports 0, 1 and 2 of 2 without the clock moving, so by the test's
      // clock the batch takes no time.
      for (std::size_t i = 0; i <= items.size(); ++i) progress(i, items.size());
      return Safety::Result{static_cast<int>(items.size()), 0, {}};
    };
  });
  int changes = 0;
  QObject::connect(store.get(), &Store::removalProgressChanged, store.get(), [&] { ++changes; });
  statetest::await(store->clean({{env.inHome("a"), 1}, {env.inHome("b"), 1}}, "clean"));
  clock.advance(5000);  // the second comes after the batch: nothing to show
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(store->removalProgress(), RemovalProgress{});
}

}  // namespace
