// Every road that removes goes through the state object and is awaited by
// waitForIdle; scans take the pools' token, quitting cancels them (never a
// removal batch) and a cancelled scan (junk, storage, clutter, applications,
// protection) publishes nothing.
#include "FakeCleaning.hpp"
#include "FakeSpace.hpp"
#include "FakeServices.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using statetest::Gate;

// A scan that runs until its token is cancelled, then tells it saw it. The
// deadline only turns a scan nobody cancels into a failure instead of a hang.
struct HeldScan {
  // Both flags are written on the scan's thread and read by the test thread, hence atomics.
  std::atomic<bool> started{false};
  std::atomic<bool> sawCancel{false};

  void run(const platform::Cancel& cancel) {
    started = true;
    QDeadlineTimer guard(120'000);
    while (!cancel.cancelled() && !guard.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read back from the token instead of being set to true, so a loop that ended on the deadline
    // leaves it false and the test fails.
    sawCancel = cancel.cancelled();
  }
};

class RemovalRoads : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  statetest::ManualClock clock;
  // Shared, because the fake services hold their own copies of the pointer and note their calls
  // from other threads.
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
};

// Each engine call notes itself and then blocks on a gate, which gives the test a stable moment
// where the work has begun but cannot end. waitForIdle must stay unfinished during that moment and
// finish once the gate opens.
TEST_F(RemovalRoads, APrivacyEraseAndAQuickCleanHeldInTheEngineAreAwaited) {
  struct Road {
    const char* name;
    std::function<QFuture<Safety::Result>(Store&)> start;
    std::string call;  // what the engine saw
    // No value means the road must leave the store without a toast.
    std::optional<std::string> toast;
  };
  PrivacyItem trace;
  trace.title = "Historique du Terminal";
  trace.files = {"/home/x/.bash_history"};
  const Road roads[] = {
      {"privacy", [trace](Store& s) { return s.cleanPrivacy({trace}); }, "cleanPrivacy Historique du Terminal",
       "Traces effacées, 1 fichier ignoré."},
      {"quick clean", [](Store& s) { return s.quickClean("menubar"); }, "quickClean menubar", std::nullopt},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // Set again for each road and before its Store exists, so the 1'500 expected after the quick
    // clean is this 1'000 plus the 500 freed.
    platform::defaults::set("totalFreed", std::int64_t{1'000});
    auto gate = std::make_shared<Gate>();
    StoreServices s = statetest::fakeServices(rec, clock);
    s.cleanPrivacy = [rec = rec, gate](const std::vector<PrivacyItem>& items) {
      rec->note("cleanPrivacy " + (items.empty() ? std::string() : items.front().title));
      gate->wait();
      Safety::Result result;
      // One error and nothing removed: this is what the expected toast counts as one ignored file.
      result.errors = {"refusé"};
      return result;
    };
    s.quickClean = [rec = rec, gate](const std::string& reason) {
      rec->note("quickClean " + reason);
      gate->wait();
      // What the real quick clean does with the freed bytes.
      platform::defaults::set("totalFreed", std::int64_t{1'500});
      Safety::Result result;
      result.freed = 500;
      return result;
    };
    Store store(s);
    const QFuture<Safety::Result> done = road.start(store);
    // The note comes before the gate, so a count of 1 proves the call is inside the engine. Asking
    // for idle any earlier would not prove that running work is awaited.
    ASSERT_TRUE(statetest::waitFor([&] { return rec->count(road.call) == 1; }));
    const QFuture<void> idle = store.waitForIdle();
    EXPECT_FALSE(idle.isFinished());  // the quit road would wait here
    gate->open();
    statetest::await(idle);
    // Idle must not finish ahead of the road's own future; the result is read below without
    // another wait.
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(store.toast(), road.toast);
    if (road.call.starts_with("quickClean")) {
      EXPECT_EQ(done.result().freed, 500);
      EXPECT_EQ(store.totalFreed(), 1'500);  // read back from the defaults
    }
    // With nothing left running, waitForIdle hands back a future that is already finished.
    EXPECT_TRUE(store.waitForIdle().isFinished());
  }
}

// The held scan returns on a cancel or after two minutes, so seeing the cancel once the store is
// gone shows that destruction both cancels the scan and waits for it.
TEST_F(RemovalRoads, DestroyingTheStoreCancelsARunningJunkScan) {
  auto held = std::make_shared<HeldScan>();
  StoreServices s = statetest::fakeServices(rec, clock);
  s.scanJunk = [held](const platform::Cancel& cancel) {
    held->run(cancel);
    // A non-empty list even after the cancel, so an empty journal means the result was dropped and
    // not that there was nothing to tell.
    return JunkList{JunkCategory{"caches", "Caches", "archivebox", "", {}}};
  };
  auto store = std::make_unique<Store>(s);
  store->scanJunk();
  // Without this wait the store could be destroyed before the scan's body runs, and the cancel of
  // a running scan would go untested.
  ASSERT_TRUE(statetest::waitFor([&] { return held->started.load(); }));
  store.reset();  // returns once the scan has seen the cancel
  EXPECT_TRUE(held->sawCancel);
  EXPECT_TRUE(testsupport::journalEvents("scan_junk").empty());
}

// Takes the fakes from the space fixture, but the test builds its Store itself because it replaces
// several services first.
class CancelledScans : public statetest::SpaceStoreTest {};

// Runs one scan and one removal side by side, both held, then cancels the scans. The scan must end
// without a trace in the store or the journal, while the removal still waits for its gate and
// finishes normally.
TEST_F(CancelledScans, PublishNothingWhileARemovalBatchRunsToItsEnd) {
  struct Scan {
    const char* name;
    std::function<QFuture<void>(Store&)> start;
    // True as soon as any part of that scan's result has reached the store.
    std::function<bool(const Store&)> published;
    // Null where the case has no journal event to check.
    const char* journal;
  };
  const Scan scans[] = {
      {"junk", [](Store& s) { return s.scanJunk(); }, [](const Store& s) { return !s.junk().empty(); }, "scan_junk"},
      {"storage", [](Store& s) { return s.loadStorage(); },
       [](const Store& s) { return !s.spaceMap().empty() || s.storageDate().has_value(); }, nullptr},
      {"clutter", [](Store& s) { return s.scanClutter(); },
       [](const Store& s) { return !s.bigFiles().empty() || !s.duplicates().empty(); }, "scan_clutter"},
      {"applications", [](Store& s) { return s.loadApps(); }, [](const Store& s) { return !s.apps().empty(); },
       "scan_apps"},
      {"protection", [](Store& s) { return s.scanProtection(); },
       [](const Store& s) { return !s.launchItems().empty() || !s.appTrust().empty(); }, "scan_protection"},
  };
  for (const Scan& scan : scans) {
    SCOPED_TRACE(scan.name);
    auto held = std::make_shared<HeldScan>();
    auto removal = std::make_shared<Gate>();
    SpaceEntry entry;
    entry.url = env.inHome("Movies/big.mov");
    entry.size = 9;
    // The map and the file list are filled so that a leaked result would show; at 200'000'000
    // bytes the film is above the 100 MiB (104'857'600 bytes) a big file needs.
    fakes->map = {entry};
    ClutterScanner::FoundFile file;
    file.url = env.inHome("Downloads/film.mkv");
    file.size = 200'000'000;
    fakes->files = {file};

    StoreServices s = statetest::fakeServices(rec, clock);
    // Must come before the overrides below, which replace some of these fakes, and before the copy
    // of collectFiles.
    statetest::addSpaceFakes(s, rec, fakes);
    const JunkCategory partial{"caches", "Caches", "archivebox", "", {statetest::junkItem(env.inHome("c"), 5, true)}};
    s.scanJunk = [held, partial](const platform::Cancel& cancel) {
      held->run(cancel);
      return JunkList{partial};
    };
    s.buildDiskIndex = [held](const platform::Cancel& cancel) {
      held->run(cancel);
      DiskIndex index;
      index.sizes["/partial"] = 1;
      return index;
    };
    // Copied before the service is replaced, so the new function calls the earlier fake and not
    // itself.
    auto collect = s.collectFiles;
    s.collectFiles = [held, collect](std::int64_t minSize, const platform::Cancel& cancel) {
      held->run(cancel);
      return collect(minSize);
    };
    s.listApps = [held](const platform::Cancel& cancel) {
      held->run(cancel);
      InstalledApp app;
      app.name = "Partielle";
      return AppList{app};
    };
    // The verdicts come at once; the launch items are what the quit finds running.
    s.scanTrust = [] { return AppTrustList{AppTrust{}}; };
    s.scanLaunchItems = [held](const platform::Cancel& cancel) {
      held->run(cancel);
      return LaunchItemList{LaunchItem{}};
    };
    s.trash = [rec = rec, removal](const std::vector<Safety::Item>& items) {
      rec->note("trash");
      removal->wait();
      Safety::Result result;
      result.moved = static_cast<int>(items.size());
      return result;
    };
    Store store(s);
    const QFuture<void> scanned = scan.start(store);
    ASSERT_TRUE(statetest::waitFor([&] { return held->started.load(); }));
    Safety::Item item;
    item.path = env.inHome("cache/file");
    item.size = 10;
    // The recorder and the journal live through all five cases, so the removal is checked by the
    // increase and not by the total.
    const std::size_t trashBefore = rec->count("trash");
    const std::size_t endsBefore = testsupport::journalEvents("clean_done").size();
    const QFuture<void> cleaned = store.clean({item}, "test");
    // The batch has to be inside the engine before the cancel, or the test would not show that a
    // running batch is left alone.
    ASSERT_TRUE(statetest::waitFor([&] { return rec->count("trash") == trashBefore + 1; }));

    store.cancelScans();
    // A cancelled scan still finishes its future, so callers waiting on it are released.
    statetest::await(scanned);
    EXPECT_TRUE(held->sawCancel);
    EXPECT_FALSE(scan.published(store));
    if (scan.journal) {
      EXPECT_TRUE(testsupport::journalEvents(scan.journal).empty());
    }

    // The batch was never cancelled: it ends and is told.
    EXPECT_FALSE(store.waitForIdle().isFinished());
    removal->open();
    statetest::await(cleaned);
    EXPECT_EQ(testsupport::journalEvents("clean_done").size(), endsBefore + 1);
    ASSERT_TRUE(store.toast().has_value());
    // The 1 comes from the fake's moved count, which is the number of items it was given.
    EXPECT_NE(store.toast()->find("(1 élément)"), std::string::npos);
  }
}

}  // namespace
