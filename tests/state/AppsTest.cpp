/*
 * Runs a store on fake engines through the application listing, the protection scan, the update
 * check and the smart scan that combines two scans. A test prepares the fakes, closes gates on
 * chosen engines by name, builds the store and starts an action. While a gate is closed it looks
 * at flags and partial results; the gate has to be opened before the future is awaited, or the
 * wait would not end. Engine calls run in workers and their results come back on the store's
 * thread, so waiting loops must process events. The outcome is read from the store's lists, its
 * signals and the journal.
 */
#include "FakeApps.hpp"
#include "FakeServices.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace {

using statetest::AppsFakes;
using statetest::Gate;
using statetest::Recorder;

InstalledApp app(const std::string& name, const std::string& url) {
  InstalledApp a;
  a.name = name;
  a.url = url;
  return a;
}

// Program, signer and reasons stay empty unless a test fills them in; the journal then shows empty
// strings and an empty array.
LaunchItem launchItem(const std::string& label, const std::string& plist, LaunchItem::Risk risk) {
  LaunchItem item;
  item.label = label;
  item.plist = plist;
  item.risk = risk;
  return item;
}

// The version numbers are fixed because the tests vary only what ordering depends on, the name and
// the source.
UpdateItem update(const std::string& name, UpdateItem::Source source) {
  UpdateItem item;
  item.name = name;
  item.installed = "1";
  item.latest = "2";
  item.source = source;
  return item;
}

std::vector<std::string> names(const UpdateList& list) {
  std::vector<std::string> out;
  for (const UpdateItem& item : list) out.push_back(item.name);
  return out;
}

using Apps = statetest::AppsTest;

// Both guarded scans have the same shape, so one body drives them through member pointers: start,
// try again while held, release, then count.
TEST_F(Apps, GuardedScansRunOnceWhileTheirFlagIsSet) {
  struct Case {
    const char* name;
    QFuture<void> (Store::*action)();
    bool (Store::*flag)() const;
    // Each scan appears twice with the roles swapped. Whichever half is blocked, the other must
    // still start, so neither can be waiting for its partner.
    const char* held;   // the engine held by a gate
    const char* other;  // the half that runs beside it
    const char* event;
  };
  const Case cases[] = {
      {"protection", &Store::scanProtection, &Store::scanningProtection, "scanTrust", "scanLaunchItems",
       "scan_protection"},
      {"protection, launch items held", &Store::scanProtection, &Store::scanningProtection, "scanLaunchItems",
       "scanTrust", "scan_protection"},
      {"updates", &Store::checkUpdates, &Store::checkingUpdates, "brewUpdates", "feedUpdates", "check_updates"},
      {"updates, feeds held", &Store::checkUpdates, &Store::checkingUpdates, "feedUpdates", "brewUpdates",
       "check_updates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New recorder and fakes for each case, replaced before the store is made, so that counts
    // start at zero and no earlier gate remains.
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<AppsFakes>();
    auto gate = statetest::hold(fakes, c.held);
    auto store = makeStore();
    // The journal carries on between cases and each event name occurs in two of them, so lines are
    // counted relative to this figure.
    const std::size_t linesBefore = testsupport::journalEvents(c.event).size();

    // The outer parentheses are needed: a call binds more tightly than the member pointer
    // operator.
    QFuture<void> first = ((*store).*c.action)();
    EXPECT_TRUE(((*store).*c.flag)());
    statetest::awaitCalls(rec, c.held);
    statetest::awaitCalls(rec, c.other);  // both halves run at once
    QFuture<void> second = ((*store).*c.action)();
    // The refused call ends at once, and the flag checked next must stay set for the first one.
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(((*store).*c.flag)());
    // The journal line is written at the end of a scan, so nothing may have been added yet.
    EXPECT_EQ(testsupport::journalEvents(c.event).size(), linesBefore);

    gate->open();
    statetest::await(first);
    EXPECT_FALSE(((*store).*c.flag)());
    EXPECT_EQ(rec->count(c.held), 1u);
    EXPECT_EQ(rec->count(c.other), 1u);
    EXPECT_EQ(testsupport::journalEvents(c.event).size(), linesBefore + 1);
    expectEngineCallsOffTheStoreThread();
  }
}

// Unlike the guarded scans, loading applications starts a new listing each time. The flag is
// shared by both and not counted, so the listing that ends first clears it.
TEST_F(Apps, LoadingTwiceRunsTwoListingsAndTheFirstEndClearsTheFlag) {
  // One answer per call, in call order. The lengths differ, 1 and 2, so the list and the journal
  // show which listing they come from.
  fakes->apps = {AppList{app("Un", "/a/Un.app")}, AppList{app("Deux", "/a/Deux.app"), app("Trois", "/a/Trois.app")}};
  // Separate gates for each call let the test decide the order in which the listings end.
  auto gate0 = statetest::hold(fakes, "listApps 0");
  auto gate1 = statetest::hold(fakes, "listApps 1");
  auto store = makeStore();
  std::vector<QThread*> threads;
  QObject::connect(store.get(), &Store::loadingAppsChanged, store.get(),
                   [&] { threads.push_back(QThread::currentThread()); }, Qt::DirectConnection);

  QFuture<void> first = store->loadApps();
  statetest::awaitCalls(rec, "listApps 0");
  QFuture<void> second = store->loadApps();
  statetest::awaitCalls(rec, "listApps 1");
  EXPECT_FALSE(second.isFinished());
  EXPECT_TRUE(store->loadingApps());

  gate0->open();
  statetest::await(first);
  EXPECT_FALSE(store->loadingApps());  // cleared while the second listing still runs
  EXPECT_FALSE(second.isFinished());
  ASSERT_EQ(store->apps().size(), 1u);

  gate1->open();
  statetest::await(second);
  // The later result replaces the earlier list and is not added to it: two entries, not three.
  ASSERT_EQ(store->apps().size(), 2u);
  EXPECT_EQ(store->apps()[0].name, "Deux");
  const auto lines = testsupport::journalEvents("scan_apps");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["count"], 1);
  EXPECT_EQ(lines[1]["count"], 2);
  // Two calls, each setting and clearing the flag, make four notifications. The second set and the
  // second clear are announced although the value stays the same.
  EXPECT_EQ(threads.size(), 4u);
  for (QThread* t : threads) EXPECT_EQ(t, store->thread());
  expectEngineCallsOffTheStoreThread();
}

// The launch items are published as soon as they are known, without waiting for the slower trust
// half, which the gate holds here.
TEST_F(Apps, ProtectionShowsLaunchItemsFirstAndJournalsThem) {
  LaunchItem odd = launchItem("com.odd.agent", env.inHome("Library/LaunchAgents/com.odd.agent.plist"),
                              LaunchItem::Risk::suspicious);
  odd.reasons = {"Programme caché", "Signature absente"};
  LaunchItem plain = launchItem("org.plain", "/Library/LaunchDaemons/org.plain.plist", LaunchItem::Risk::ok);
  plain.program = "/usr/local/bin/plain";
  plain.signer = "Plain Inc";
  fakes->launchItems = {odd, plain};
  AppTrust trust;
  trust.name = "Alpha";
  fakes->trust = {trust};
  auto gate = statetest::hold(fakes, "scanTrust");
  auto store = makeStore();
  EXPECT_TRUE(store->suspicious().empty());  // before any scan

  std::vector<std::string> order;
  std::vector<QThread*> threads;
  // The name is captured by value because the inner lambda outlives this call; the two lists
  // belong to the test and can be captured by reference.
  auto watch = [&](auto signal, const char* name) {
    QObject::connect(store.get(), signal, store.get(), [&, name] {
      order.push_back(name);
      threads.push_back(QThread::currentThread());
    }, Qt::DirectConnection);
  };
  watch(&Store::launchItemsChanged, "launchItems");
  watch(&Store::appTrustChanged, "appTrust");
  watch(&Store::scanningProtectionChanged, "scanningProtection");

  QFuture<void> done = store->scanProtection();
  while (store->launchItems().empty()) QCoreApplication::processEvents();
  EXPECT_TRUE(store->scanningProtection());  // the trust half is still held
  EXPECT_TRUE(store->appTrust().empty());
  gate->open();
  statetest::await(done);

  EXPECT_EQ(order, (std::vector<std::string>{"scanningProtection", "launchItems", "appTrust", "scanningProtection"}));
  for (QThread* t : threads) EXPECT_EQ(t, store->thread());
  // Only the item with the suspicious risk is returned, although both are in the list of launch
  // items.
  ASSERT_EQ(store->suspicious().size(), 1u);
  EXPECT_EQ(store->suspicious()[0].label, "com.odd.agent");
  ASSERT_EQ(store->appTrust().size(), 1u);

  const auto lines = testsupport::journalEvents("scan_protection");
  ASSERT_EQ(lines.size(), 1u);
  // The home folder is shortened to a tilde in the journal, while a system path stays whole. The
  // empty reasons need array() spelled out, because bare braces would not give a JSON array.
  const nlohmann::json expected = {
      {{"label", "com.odd.agent"},
       {"plist", "~/Library/LaunchAgents/com.odd.agent.plist"},
       {"program", ""},
       {"signer", ""},
       {"risk", "suspicious"},
       {"reasons", {"Programme caché", "Signature absente"}}},
      {{"label", "org.plain"},
       {"plist", "/Library/LaunchDaemons/org.plain.plist"},
       {"program", "/usr/local/bin/plain"},
       {"signer", "Plain Inc"},
       {"risk", "ok"},
       {"reasons", nlohmann::json::array()}}};
  EXPECT_EQ(lines[0]["items"], expected);
  EXPECT_EQ(lines[0].size(), 4u);  // items, event, time, version

  // The same store scans again with the suspicious item gone, so its list of suspicious items has
  // to empty.
  fakes->launchItems = {plain};
  statetest::await(store->scanProtection());
  EXPECT_TRUE(store->suspicious().empty());  // follows the new list
}

// Applications, whether from casks or feeds, come before formulas. Within each group the
// lower-cased names decide, and equal names keep the order of the merged lists, Homebrew first.
TEST_F(Apps, UpdatesAreOrderedApplicationsFirstThenByLowerCasedName) {
  using S = UpdateItem::Source;
  // The letter E followed by a combining acute accent, two code points that must compare equal to
  // the single composed letter.
  const std::string decomposed = "E\u0301lan";
  struct Case {
    const char* name;
    UpdateList brew;
    UpdateList feeds;
    std::vector<std::string> order;
    std::vector<std::string> apps;  // journaled
  };
  // After lower-casing, é is U+00E9 and z is U+007A, so Élan sorts after Zeta. This is code point
  // order, not the order of a French dictionary.
  const Case cases[] = {
      {"formula last, equal names keep their merged order",
       {update("Atlas", S::cask), update("aardvark", S::formula)},
       {update("atlas", S::sparkle)},
       {"Atlas", "atlas", "aardvark"},
       {"Atlas", "atlas"}},
      {"code point order after lower-casing",
       {},
       {update("Élan", S::sparkle), update("Zeta", S::sparkle), update("alpha", S::sparkle)},
       {"alpha", "Zeta", "Élan"},
       {"alpha", "Zeta", "Élan"}},
      {"decomposed and composed names are equal",
       {update(decomposed, S::cask), update("zsh", S::formula), update("bash", S::formula)},
       {update("Élan", S::sparkle), update("émile", S::sparkle)},
       {decomposed, "Élan", "émile", "bash", "zsh"},
       {decomposed, "Élan", "émile"}},
      {"without Homebrew only the feeds", {}, {update("B", S::sparkle), update("a", S::sparkle)}, {"a", "B"}, {"a", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes = std::make_shared<AppsFakes>();
    fakes->brew = c.brew;
    fakes->feeds = c.feeds;
    auto store = makeStore();
    int notified = 0;
    QObject::connect(store.get(), &Store::updatesChanged, store.get(), [&] { ++notified; });
    statetest::await(store->checkUpdates());
    EXPECT_EQ(names(store->updates()), c.order);
    // One notification for the merged and sorted list; publishing each half by itself would give
    // two.
    EXPECT_EQ(notified, 1);
    const auto lines = testsupport::journalEvents("check_updates");
    ASSERT_FALSE(lines.empty());
    // The count includes formulas, the list of names does not: in the first case 3 against 2.
    EXPECT_EQ(lines.back()["count"], c.order.size());
    EXPECT_EQ(lines.back()["apps"], c.apps);
  }
}

// The smart scan starts the junk and protection scans together and ends only with the slower one.
// Two gates let the test finish them one after the other.
TEST_F(Apps, SmartScanRunsBothScansAtOnceAndWaitsForBoth) {
  auto junkGate = std::make_shared<Gate>();
  auto protectionGate = statetest::hold(fakes, "scanLaunchItems");
  // The junk scan is replaced in the services before the store is built. The lambda holds its own
  // shared pointers to the recorder and the gate because a worker runs it, and it notes the call
  // before blocking so that the test can see it started.
  auto made = makeStore([this, junkGate](StoreServices& s) {
    s.scanJunk = [rec = rec, junkGate] {
      rec->note("scanJunk");
      junkGate->wait();
      return JunkList{};
    };
  });
  Store& store = *made;

  QFuture<void> first = store.smartScan();
  statetest::awaitCalls(rec, "scanJunk");
  statetest::awaitCalls(rec, "scanLaunchItems");  // both held at once
  EXPECT_TRUE(store.scanningJunk());
  EXPECT_TRUE(store.scanningProtection());

  // Pressed again: both children find their flags set and end at once.
  statetest::await(store.smartScan());
  // The second press ended by itself and must not have completed the first.
  EXPECT_FALSE(first.isFinished());

  junkGate->open();
  while (store.scanningJunk()) QCoreApplication::processEvents();
  // One more round of events gives a smart scan that ended too early the chance to show it before
  // the next check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(first.isFinished());  // the protection scan still runs

  protectionGate->open();
  statetest::await(first);
  EXPECT_FALSE(store.scanningProtection());
  // Single calls and single journal lines show that the second press started neither scan.
  EXPECT_EQ(rec->count("scanJunk"), 1u);
  EXPECT_EQ(rec->count("scanLaunchItems"), 1u);
  EXPECT_EQ(rec->count("scanTrust"), 1u);
  EXPECT_EQ(testsupport::journalEvents("scan_junk").size(), 1u);
  EXPECT_EQ(testsupport::journalEvents("scan_protection").size(), 1u);
}

}  // namespace
