// What the state object counts: the lifetime total when items come back from
// the Trash, a batch whose items another cleaning already took, and the
// checked junk as the removal road takes it (each path once).
#include "FakeCleaning.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using statetest::CleaningScript;
using statetest::junkItem;
using statetest::ManualClock;
using statetest::Recorder;

class Totals : public statetest::CleaningFixture {};

// The path must begin with "~/": substr(2) drops those two characters, so "~/a" is placed at
// "~/.Trash/a".
CleanedItem inTrash(const std::string& path, std::int64_t size) {
  return {path, path, "~/.Trash/" + path.substr(2), size, true};
}

// ---- putting back ---------------------------------------------------------------

TEST_F(Totals, WhatComesBackLeavesTheTotalNeverBelowZero) {
  struct Case {
    const char* name;
    // Empty means that the key is absent from the defaults, which is not the same case as a stored
    // zero.
    std::optional<std::int64_t> stored;
    std::vector<CleanedItem> items;
    std::vector<std::string> failing;
    std::int64_t left;
  };
  // Only what really came back is subtracted: 1000 - 300 = 700 while the refused 200 stays
  // counted. 100 - 500 stops at 0 instead of going negative.
  const Case cases[] = {
      {"one back, one refused", 1000, {inTrash("~/a", 300), inTrash("~/b", 200)}, {"~/b"}, 700},
      {"more than counted", 100, {inTrash("~/a", 500)}, {}, 0},
      {"nothing stored", std::nullopt, {inTrash("~/a", 50)}, {}, 0},
      {"all refused", 1000, {inTrash("~/a", 300)}, {"~/a"}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Defaults and script are shared by all the cases, so both are reset before the store is made;
    // it reads the total when it is created.
    platform::defaults::remove("totalFreed");
    if (c.stored) platform::defaults::set("totalFreed", *c.stored);
    script->restoreFailures.clear();
    for (const std::string& path : c.failing) script->restoreFailures[path] = "n'est plus dans la Corbeille";
    auto store = makeStore();
    statetest::await(store->restore(c.items));
    EXPECT_EQ(store->totalFreed(), c.left);
    // An absent key passes as zero here, since nothing requires a restore to write a total where
    // none was stored.
    EXPECT_EQ(platform::defaults::getInt("totalFreed").value_or(0), c.left);
  }
}

TEST_F(Totals, PutBackThenHistoryShowsItBackAndTheTotalDrops) {
  // Items have to go to the Trash, since a permanent deletion would leave nothing to put back.
  platform::defaults::set("permanentDelete", false);
  std::vector<Safety::Item> items;
  for (const char* name : {"a.txt", "b.txt"}) {
    const std::string path = env.inHome(std::string("Projects/") + name);
    fixtures::makeFile(path, 3000);
    // Measured rather than written as 3000, so the totals expected below follow whatever
    // Files::size reports for the file.
    items.push_back({path, Files::size(path)});
  }
  auto store = makeRealRoadStore();
  statetest::await(store->clean(items, "clean"));
  ASSERT_EQ(store->totalFreed(), items[0].size + items[1].size);
  store->loadHistory();
  statetest::awaitUntil([&] { return !store->sessions().empty(); });
  // A copy, so the item handed to restore does not depend on the store's own list, which is read
  // again afterwards.
  const CleanSession session = store->sessions().front();
  ASSERT_EQ(session.items.size(), 2u);

  statetest::await(store->restore({session.items[0]}));
  EXPECT_EQ(store->totalFreed(), items[1].size);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), std::optional<std::int64_t>(items[1].size));
  // The history can be read again after the future of restore has finished, so the test polls for
  // the mark. The check for an empty list keeps front() valid in the meantime.
  statetest::awaitUntil([&] { return !store->sessions().empty() && store->sessions().front().items[0].putBack; });
  const CleanSession after = store->sessions().front();
  EXPECT_TRUE(after.items[0].putBack);
  EXPECT_FALSE(after.items[0].restorable);
  EXPECT_FALSE(after.items[1].putBack);
  EXPECT_TRUE(after.items[1].restorable);
}

// ---- the weekly job between the scan and the cleaning ----------------------------

TEST_F(Totals, ABatchOverWhatTheWeeklyJobTookCountsNothing) {
  struct Case {
    bool permanent;
    std::string message;
  };
  const Case cases[] = {
      {true, "0\u00a0octet supprimé définitivement (0 élément)."},
      {false, "0\u00a0octet envoyé à la Corbeille (0 élément). Vide-la depuis l'Historique pour récupérer "
              "l'espace."},
  };
  for (const Case& c : cases) {
    const std::string mode = c.permanent ? "permanent" : "trash";
    SCOPED_TRACE(mode);
    platform::defaults::set("permanentDelete", c.permanent);
    platform::defaults::remove("totalFreed");
    // The journal keeps the lines of the previous case, so the check below compares with this
    // starting count.
    const std::size_t recordsBefore = testsupport::journalEvents("trash_item").size();
    std::vector<Safety::Item> scanned;
    for (int i = 0; i < 5; ++i) {
      // The mode is part of the folder name, which keeps the files of the two cases apart.
      const std::string path = env.inHome("Library/Caches/com.example." + mode + "/c" + std::to_string(i));
      fixtures::makeFile(path, 4096);
      // The stated size differs from the 4096 bytes written on purpose: the totals follow the
      // stated one, 5 x 100'000 = 500'000.
      scanned.push_back({path, 100'000});
    }
    // The weekly job, in its own process: one batch and its total.
    {
      // The lock lives only in this block, so the weekly batch is over before the store starts its
      // own cleaning.
      const Safety::BatchLock lock;
      const Safety::Result weekly = Safety::trash(scanned);
      ASSERT_EQ(weekly.moved, 5);
      ASSERT_TRUE(platform::defaults::addInt("totalFreed", weekly.freed).has_value());
    }
    auto store = makeRealRoadStore();
    ASSERT_EQ(store->totalFreed(), 500'000);

    // The store still holds the old list, whose five files are gone. They count neither as moved
    // nor as errors, so the total stays at 500'000.
    statetest::await(store->clean(scanned, "clean"));
    EXPECT_EQ(store->toast(), std::optional<std::string>(c.message));
    EXPECT_TRUE(store->lastErrors().empty());
    EXPECT_EQ(store->totalFreed(), 500'000);
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), std::optional<std::int64_t>(500'000));
    // The five new lines are those of the weekly batch; the store's cleaning adds none for files
    // that it did not find.
    EXPECT_EQ(testsupport::journalEvents("trash_item").size(), recordsBefore + 5);
    const auto done = testsupport::journalEvents("clean_done");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back()["moved"], 0);
    EXPECT_EQ(done.back()["freed"], 0);
    EXPECT_EQ(done.back()["errors"], 0);
  }
}

// ---- the checked junk, each path once ---------------------------------------------

JunkCategory categoryOf(const std::string& id, std::vector<CleanItem> items) {
  JunkCategory c;
  c.id = id;
  c.items = std::move(items);
  return c;
}

TEST_F(Totals, CheckedJunkCountsAFolderAndWhatIsInsideItOnce) {
  const std::string leftover = env.inHome("Library/Application Support/Ancienne Appli");
  // Lies inside the leftover folder, while the next path lies outside it. The whole test rests on
  // this nesting.
  const std::string cache = leftover + "/Caches";
  const std::string other = env.inHome("Library/Caches/com.example.other");
  fixtures::makeFile(cache + "/blob", 4096);
  fixtures::makeFile(other + "/blob", 4096);
  struct Case {
    const char* name;
    JunkList junk;
    std::int64_t selected;
  };
  // A ticked folder covers ticked items inside it, whichever category comes first: 329'300'000 +
  // 5'000, without the 700'000 of the cache. An unticked folder covers nothing, so the cache then
  // counts alone. The tool item is not inside any folder and adds its own 40'000 to 329'300'000.
  const Case cases[] = {
      {"folder then cache",
       {categoryOf("leftovers", {junkItem(leftover, 329'300'000, true)}),
        categoryOf("caches", {junkItem(cache, 700'000, true), junkItem(other, 5'000, true)})},
       329'305'000},
      {"cache then folder",
       {categoryOf("caches", {junkItem(cache, 700'000, true)}),
        categoryOf("leftovers", {junkItem(leftover, 329'300'000, true)})},
       329'300'000},
      {"folder not ticked",
       {categoryOf("leftovers", {junkItem(leftover, 329'300'000, false)}),
        categoryOf("caches", {junkItem(cache, 700'000, true)})},
       700'000},
      {"a tool item counts its estimate",
       {categoryOf("tools", {junkItem("zelvan-action://brew-cleanup", 40'000, true)}),
        categoryOf("caches", {junkItem(cache, 700'000, true)}),
        categoryOf("leftovers", {junkItem(leftover, 329'300'000, true)})},
       329'340'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore();
    store->setJunk(c.junk);
    EXPECT_EQ(store->junkSelected(), c.selected);
  }
}

}  // namespace

namespace {

// After a quick clean the state object reads the stored total again; when
// that reading gives no integer, what the window shows stays.
TEST_F(Totals, AQuickCleanKeepsTheShownTotalWhenTheStoredOneCannotBeRead) {
  struct Case {
    const char* name;
    std::function<void()> afterClean;
    std::int64_t shown;
  };
  const Case cases[] = {
      {"added to", [] { platform::defaults::addInt("totalFreed", 50); }, 1050},
      {"not an integer", [] { platform::defaults::set("totalFreed", std::string("beaucoup")); }, 1000},
      {"gone", [] { platform::defaults::remove("totalFreed"); }, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because the previous one left another value behind.
    platform::defaults::set("totalFreed", std::int64_t{1000});
    StoreServices s = statetest::fakeServices(rec, clock);
    // The stored total changes before the result is returned, so the store's next reading meets
    // it. The lambda may hold c by reference because the store is gone before the loop moves on.
    s.quickClean = [&c](const std::string&) {
      c.afterClean();
      return Safety::Result{1, 50, {}};
    };
    Store store(s);
    ASSERT_EQ(store.totalFreed(), 1000);
    const QFuture<Safety::Result> done = store.quickClean("menubar");
    statetest::waitFor([&] { return done.isFinished(); });
    // The 50 bytes in the result are not added by the store itself: the two unreadable cases stay
    // at 1000. This differs from creation, where an unreadable total shows as zero.
    EXPECT_EQ(store.totalFreed(), c.shown);
  }
}

}  // namespace
