// The quick clean's road on the fixture home: scan, take the recommended
// items of the safe categories, move them to the Trash between the journal's
// "clean_start" and "clean_done", and find the cleaning in the history.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using fixtures::exists;

// The "trash_item" records of the journal.
std::vector<nlohmann::json> trashRecords() {
  std::vector<nlohmann::json> out;
  for (const auto& e : History::events()) {
    if (e.value("event", "") == "trash_item") out.push_back(e);
  }
  return out;
}

TEST(JunkEndToEnd, QuickCleanOfTheSafeCategoriesIsOneSessionOfTheHistory) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  Leftovers::resetCacheForTests();
  const fixtures::JunkHome home = fixtures::makeJunkHome(env);
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));  // Trash mode: items can be put back

  const std::vector<JunkCategory> categories = JunkScanner::scan();
  std::vector<Safety::Item> items;
  std::int64_t total = 0;
  std::set<std::string> expected;
  for (const std::string& id : fixtures::JunkHome::safeCategories()) {
    for (const std::string& p : home.recommendedPaths(id)) expected.insert(p);
  }
  for (const JunkCategory& c : categories) {
    const auto& safe = fixtures::JunkHome::safeCategories();
    if (std::find(safe.begin(), safe.end(), c.id) == safe.end()) continue;
    for (const CleanItem& i : c.items) {
      if (!i.recommended) continue;
      items.push_back({i.url, i.size});
      total += i.size;
    }
  }
  std::set<std::string> taken;
  for (const auto& i : items) taken.insert(i.path);
  ASSERT_EQ(taken, expected);
  ASSERT_EQ(taken.size(), items.size());  // nothing handed over twice

  Journal::log("clean_start", {{"reason", "menubar"}, {"count", static_cast<int>(items.size())}, {"total", total}});
  const Safety::Result result = Safety::trash(items);
  Journal::log("clean_done", {{"reason", "menubar"},
                              {"moved", result.moved},
                              {"freed", result.freed},
                              {"errors", static_cast<int>(result.errors.size())}});
  Journal::flush();

  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  EXPECT_EQ(result.moved, static_cast<int>(items.size()));
  EXPECT_EQ(result.freed, total);
  for (const auto& r : trashRecords()) EXPECT_EQ(r.value("result", ""), "trashed") << r.dump();

  const std::vector<CleanSession> sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  const CleanSession& s = sessions.front();
  EXPECT_EQ(s.reason, "menubar");
  ASSERT_EQ(s.items.size(), items.size());
  std::int64_t journaled = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const CleanedItem& c = s.items[k];
    EXPECT_EQ(c.path, Files::tilde(items[k].path));
    EXPECT_EQ(c.size, items[k].size) << c.path;
    EXPECT_TRUE(c.restorable) << c.path;
    EXPECT_FALSE(exists(items[k].path)) << items[k].path;
    EXPECT_TRUE(exists(Files::expandTilde(c.trashPath))) << c.trashPath;
    journaled += c.size;
  }
  EXPECT_EQ(journaled, total);

  // Everything the quick clean does not take is still in place: items to
  // review, unrecommended ones, the excluded cache; the caches inside a
  // leftover folder went with their own category, the leftover stays.
  for (const auto& e : home.proposed) {
    if (!expected.count(e.path)) {
      EXPECT_TRUE(exists(e.path)) << e.path;
    }
  }
  for (const auto& p : home.absent) EXPECT_TRUE(exists(p)) << p;
  for (const auto& p : home.nestedInLeftovers) {
    EXPECT_FALSE(exists(p)) << p;
    EXPECT_TRUE(exists(platform::parentPath(p))) << p;
  }

  // A fresh scan recommends nothing more in the safe categories.
  for (const JunkCategory& c : JunkScanner::scan()) {
    const auto& safe = fixtures::JunkHome::safeCategories();
    if (std::find(safe.begin(), safe.end(), c.id) == safe.end()) continue;
    for (const CleanItem& i : c.items) EXPECT_FALSE(i.recommended) << c.id << ": " << i.url;
  }
  Leftovers::resetCacheForTests();
}

}  // namespace
