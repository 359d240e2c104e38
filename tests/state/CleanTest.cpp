/*
 * Drives the Store's cleaning and Trash emptying with removal functions that return a fixed
 * result, then checks the toast, the errors kept, the freed total and the journal. Clean builds
 * such a Store from a throw-away home, a manual clock and a recorder; EmptyTrash reuses these and
 * adds a Trash whose size changes once it is emptied. The freed total lives in the stored
 * `totalFreed` value, which outlives a Store, so tests that depend on its start set it before they
 * build one.
 */
#include "FakeServices.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace {

using statetest::ManualClock;
using statetest::Recorder;

class Clean : public ::testing::Test {
 protected:
  // A store whose removal answers `result` and whose deletion mode is `permanent`.
  std::unique_ptr<Store> makeStore(Safety::Result result, bool permanent) {
    StoreServices s = statetest::fakeServices(rec, clock);
    // The removal below ignores this mode, so here it only decides the wording of the message.
    s.permanentDelete = [permanent] { return permanent; };
    // The lambda holds its own share of the recorder, and notes the batch size so that a test can
    // ask for a call with a given number of items.
    s.trash = [rec = rec, result](const std::vector<Safety::Item>& items) {
      rec->note("trash " + std::to_string(items.size()));
      return result;
    };
    return std::make_unique<Store>(s);
  }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(Clean, AnEmptyBatchDoesNothing) {
  platform::defaults::set("totalFreed", std::int64_t{10});
  auto store = makeStore({}, true);
  QFuture<void> done = store->clean({}, "clean");
  EXPECT_TRUE(done.isFinished());
  // An empty batch passed on to the removal would have been noted under exactly this name.
  EXPECT_EQ(rec->count("trash 0"), 0u);
  EXPECT_FALSE(store->toast().has_value());
  EXPECT_EQ(store->totalFreed(), 10);
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

TEST_F(Clean, MessagesJournalAndErrors) {
  struct Case {
    // In order: items moved, bytes freed and error texts, as the journal checks below read them
    // back.
    Safety::Result result;
    bool permanent;
    std::string message;
  };
  const Case cases[] = {
      {{0, 0, {"a", "b", "c"}}, true,
       "0\u00a0octet supprimé définitivement (0 élément). 3 éléments n'ont pas pu être déplacés."},
      {{1, 1200000, {}}, false,
       "1,2\u00a0Mo envoyé à la Corbeille (1 élément). Vide-la depuis l'Historique pour récupérer l'espace."},
  };
  for (const Case& c : cases) {
    auto store = makeStore(c.result, c.permanent);
    store->setSection(Section::clutter);
    // The same three items go in for both cases and their sizes give the journaled total, 5 + 6 +
    // 7 = 18. What was moved and freed comes from the fixed result instead.
    const std::vector<Safety::Item> items = {{env.inHome("a"), 5}, {env.inHome("b"), 6}, {env.inHome("c"), 7}};
    statetest::await(store->clean(items, "space_map"));
    EXPECT_EQ(store->toast(), std::optional<std::string>(c.message));
    EXPECT_EQ(store->lastErrors(), c.result.errors);
  }
  const auto records = testsupport::journalRecords();
  std::vector<nlohmann::json> lines;
  for (const auto& r : records) {
    // Other events, such as the message, are left out, so the lines alternate: start and done of
    // the first case at 0 and 1, of the second at 2 and 3.
    if (r["event"] == "clean_start" || r["event"] == "clean_done") lines.push_back(r);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["event"], "clean_start");
  EXPECT_EQ(lines[0]["reason"], "space_map");
  EXPECT_EQ(lines[0]["section"], "clutter");
  EXPECT_EQ(lines[0]["count"], 3);
  EXPECT_EQ(lines[0]["total"], 18);
  EXPECT_EQ(lines[1]["event"], "clean_done");
  EXPECT_EQ(lines[1]["moved"], 0);
  EXPECT_EQ(lines[1]["freed"], 0);
  EXPECT_EQ(lines[1]["errors"], 3);
  EXPECT_EQ(lines[3]["moved"], 1);
  EXPECT_EQ(lines[3]["freed"], 1200000);
  EXPECT_EQ(lines[3]["errors"], 0);
}

TEST_F(Clean, ABatchReplacesTheErrorsOfThePreviousOne) {
  auto failing = makeStore({0, 0, {"refusé"}}, true);
  statetest::await(failing->clean({{env.inHome("x"), 1}}, "clean"));
  EXPECT_EQ(failing->lastErrors(), (std::vector<std::string>{"refusé"}));
  // The early return for an empty batch comes before the errors are touched, so the last real
  // batch can still be looked up.
  statetest::await(failing->clean({}, "clean"));  // an empty batch leaves them
  EXPECT_EQ(failing->lastErrors(), (std::vector<std::string>{"refusé"}));
}

TEST_F(Clean, FreedBytesAddToTheStoredTotalKeepingOtherWriters) {
  platform::defaults::set("totalFreed", std::int64_t{1000});
  auto store = makeStore({1, 200, {}}, true);
  statetest::await(store->clean({{env.inHome("x"), 200}}, "clean"));
  EXPECT_EQ(store->totalFreed(), 1200);
  // Written behind the Store's back, whose own copy still says 1200. Adding 200 to that copy would
  // store 1400 and lose the 50; adding to the stored value gives 1450.
  platform::defaults::addInt("totalFreed", 50);  // the weekly job, in its own process
  statetest::await(store->clean({{env.inHome("y"), 200}}, "clean"));
  EXPECT_EQ(store->totalFreed(), 1450);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), 1450);
}

}  // namespace

namespace {

class EmptyTrash : public Clean {
 protected:
  std::unique_ptr<Store> makeTrashStore(std::optional<std::string> error, std::int64_t uncounted) {
    StoreServices s = statetest::fakeServices(rec, clock);
    s.scanJunk = [] { return JunkList{}; };
    s.fileSize = [rec = rec](const std::string&) {
      // The size follows the recorder: 1000 until emptyTrash has been noted, 40 afterwards. A
      // Store that did not measure again would keep showing 1000.
      return rec->count("emptyTrash") == 0 ? std::int64_t{1000} : std::int64_t{40};
    };
    s.emptyTrash = [rec = rec, error, uncounted] {
      // Noted inside the call, so every measure taken after the emptying sees the smaller size.
      rec->note("emptyTrash");
      return Safety::Emptied{error, uncounted};
    };
    return std::make_unique<Store>(s);
  }
};

// What emptying freed and no cleaning counted is the engine's answer (see
// the Trash situations of the engine tests); the state object adds it, even
// when the emptying stopped part way, and measures again.
TEST_F(EmptyTrash, AddsWhatTheEmptyingCountsAndMeasuresAgain) {
  struct Case {
    std::optional<std::string> error;
    std::int64_t uncounted;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, 700, "Corbeille vidée."},
      {std::nullopt, 0, "Corbeille vidée."},
      {std::string("un élément est verrouillé"), 300, "Corbeille non vidée : un élément est verrouillé"},
  };
  for (const Case& c : cases) {
    platform::defaults::set("totalFreed", std::int64_t{100});
    // Each case needs a new recorder, set before the Store is built. With the old one the emptying
    // would already be counted and the first measure would give 40 instead of 1000.
    rec = std::make_shared<Recorder>();
    auto store = makeTrashStore(c.error, c.uncounted);
    // The scan is what measures the Trash, so it has to run before the size is checked and the
    // Trash emptied.
    statetest::await(store->scanJunk());
    ASSERT_EQ(store->trashSize(), 1000);
    statetest::await(store->emptyTrash());
    // An error does not cancel the addition: the third case fails but still goes from 100 to 400.
    EXPECT_EQ(store->totalFreed(), 100 + c.uncounted) << c.message;
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), 100 + c.uncounted) << c.message;
    EXPECT_EQ(store->toast(), std::optional<std::string>(c.message));
    EXPECT_EQ(store->trashSize(), 40) << c.message;
  }
}

TEST_F(EmptyTrash, AnAdditionSurvivesANewStore) {
  {
    // The inner block destroys this Store before the next one is built, so the 900 can only reach
    // the second through the stored value.
    auto store = makeTrashStore(std::nullopt, 900);
    statetest::await(store->scanJunk());
    statetest::await(store->emptyTrash());
    EXPECT_EQ(store->totalFreed(), 900);
  }
  Store next(statetest::fakeServices(rec, clock));
  EXPECT_EQ(next.totalFreed(), 900);
}

}  // namespace
