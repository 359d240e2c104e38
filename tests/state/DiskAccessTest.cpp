// The Full Disk Access watch: one activation source per store, a probe on
// each activation, and the rescans when access has just been granted.
#include "FakeSpace.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using statetest::Gate;
using statetest::Recorder;
using statetest::SpaceFakes;
using DiskAccessWatch = statetest::SpaceStoreTest;

// Expected word for word in the toast and in the journaled message.
const std::string kGranted = "Accès complet au disque activé : Zelvan Clean voit maintenant tout ton Mac.";

// The calls to the junk and clutter scans, in order.
std::vector<std::string> scans(Recorder& rec) {
  // Scans note their calls from other threads, hence the lock. Repeated scans are kept, so a scan
  // run twice shows up in the comparison.
  std::lock_guard lock(rec.mutex);
  std::vector<std::string> out;
  for (const std::string& call : rec.calls) {
    if (call == "scanJunk" || call == "collectFiles") out.push_back(call);
  }
  return out;
}

// Covers the changes that must not start a scan; access being granted has its own test below. A
// withdrawal is journaled but shows no toast.
TEST_F(DiskAccessWatch, AnActivationActsOnlyOnAChange) {
  struct Case {
    const char* name;
    bool before, after;
    std::vector<std::string> events;
    bool toast;
  };
  const Case cases[] = {
      {"unchanged, granted", true, true, {}, false},
      {"unchanged, not granted", false, false, {}, false},
      {"withdrawn", true, false, {"disk_access_changed"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<SpaceFakes>();
    // Set before the store is made, because the store asks for the access once at its creation and
    // compares later answers with that one.
    fakes->granted = c.before;
    auto store = makeStore();
    EXPECT_EQ(store->hasDiskAccess(), c.before);
    const auto journalBefore = testsupport::journalRecords().size();
    store->watchDiskAccess();
    ASSERT_EQ(fakes->activations.size(), 1u);

    fakes->granted = c.after;
    // Plays the part of the system: calls the function that the store registered, as if the app
    // had come to the front.
    fakes->activations[0]();
    // Lets queued work run first, so that an unwanted scan would have a chance to be noted before
    // its absence is checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(store->hasDiskAccess(), c.after);
    const auto records = testsupport::journalRecords();
    EXPECT_EQ(testsupport::eventNames({records.begin() + static_cast<long>(journalBefore), records.end()}),
              c.events);
    if (!c.events.empty()) EXPECT_EQ(records.back()["granted"], false);
    EXPECT_EQ(store->toast().has_value(), c.toast);
    EXPECT_TRUE(scans(*rec).empty());
  }
}

TEST_F(DiskAccessWatch, GrantedShowsTheMessageThenScansJunkThenClutter) {
  fakes->granted = false;
  // Holds the junk scan open, which makes it possible to see that the clutter scan doesn't start
  // beside it.
  fakes->holdJunk = std::make_shared<Gate>();
  auto store = makeStore();
  store->watchDiskAccess();
  QSignalSpy accessChanged(store.get(), &Store::hasDiskAccessChanged);

  fakes->granted = true;
  fakes->activations[0]();
  // Checked with no wait in between: the probe, the signal and the toast all happen within the
  // activation call, before any scan ends.
  EXPECT_TRUE(store->hasDiskAccess());
  EXPECT_EQ(accessChanged.count(), 1);
  EXPECT_EQ(store->toast(), kGranted);
  statetest::waitFor([&] { return rec->count("scanJunk") == 1; });
  QCoreApplication::processEvents();
  EXPECT_EQ(rec->count("collectFiles"), 0u);  // the clutter scan waits for the junk scan

  fakes->holdJunk->open();
  // Waits for the journal line and not for the call, since the line is the last of the four events
  // compared below.
  statetest::waitFor([&] { return !testsupport::journalEvents("scan_clutter").empty(); });
  EXPECT_EQ(scans(*rec), (std::vector<std::string>{"scanJunk", "collectFiles"}));
  const auto records = testsupport::journalRecords();
  EXPECT_EQ(testsupport::eventNames(records),
            (std::vector<std::string>{"disk_access_changed", "message", "scan_junk", "scan_clutter"}));
  EXPECT_EQ(records[0]["granted"], true);
  EXPECT_EQ(records[1]["text"], kGranted);
  expectEngineCallsOffTheStoreThread();
}

TEST_F(DiskAccessWatch, GrantedWhileAJunkScanRunsStillScansClutter) {
  fakes->granted = false;
  fakes->holdJunk = std::make_shared<Gate>();
  auto store = makeStore();
  QFuture<void> running = store->scanJunk();
  // The scan must be under way before access is granted, or the activation could start the junk
  // scan itself.
  statetest::waitFor([&] { return rec->count("scanJunk") == 1; });
  store->watchDiskAccess();

  fakes->granted = true;
  fakes->activations[0]();
  // The gate is still closed here, so the clutter scan doesn't wait for a junk scan that was
  // already running, unlike one that the activation started.
  statetest::waitFor([&] { return !testsupport::journalEvents("scan_clutter").empty(); });
  EXPECT_EQ(rec->count("scanJunk"), 1u);  // the running scan was not started again

  // Opened before the test ends so that the held scan can finish. The count is checked again to
  // show that no second junk scan was queued behind it.
  fakes->holdJunk->open();
  statetest::await(running);
  EXPECT_EQ(rec->count("scanJunk"), 1u);
}

TEST_F(DiskAccessWatch, OneObserverPerStore) {
  fakes->granted = true;
  auto store = makeStore();
  store->watchDiskAccess();
  // The second call must be ignored: two registrations would probe twice on each activation.
  store->watchDiskAccess();
  EXPECT_EQ(rec->count("watchActivation"), 1u);
  ASSERT_EQ(fakes->activations.size(), 1u);

  fakes->activations[0]();
  EXPECT_EQ(rec->count("diskAccessGranted"), 2u);  // creation, then one activation

  // An activation after the store is gone reaches nothing.
  auto activate = fakes->activations[0];
  // The callback was copied beforehand and outlives the store, so calling it must neither probe
  // nor touch the destroyed object.
  store.reset();
  activate();
  EXPECT_EQ(rec->count("diskAccessGranted"), 2u);
}

TEST_F(DiskAccessWatch, WithoutAnActivationSourceNothingIsWatched) {
  StoreServices none;
  // Just the clock is given; the probe and the activation source stay empty, and the store has to
  // check for them before calling.
  none.clock = clock.clock();
  Store bare(none);
  bare.watchDiskAccess();  // no source: nothing to register, nothing fails
  // Without a probe the access stays at false, and as nothing changed nothing is journaled.
  bare.refreshDiskAccess();
  EXPECT_FALSE(bare.hasDiskAccess());
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

}  // namespace
