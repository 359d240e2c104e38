/*
 * Pins the maintenance tasks as the user sees them, then sends each command through
 * Safety::runAsAdmin(). A guard replaces the administrator runner with one that records the
 * script, so no cache is really flushed.
 */
#include "monitor/MaintenanceTask.hpp"

#include "engine/Safety.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MaintenanceTasks, ThreeRowsInOrder) {
  const auto& all = monitor::MaintenanceTask::all();
  // The checks below index up to 2, so a shorter list must end the test here.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, "dns");
  EXPECT_EQ(all[0].title, "Vider le cache DNS");
  EXPECT_EQ(all[0].detail, "Utile si des sites ne se chargent plus correctement.");
  EXPECT_EQ(all[0].icon, "network");
  EXPECT_EQ(all[1].id, "ram");
  EXPECT_EQ(all[1].title, "Libérer la mémoire");
  EXPECT_EQ(all[1].detail, "Vide la mémoire inactive. Le Mac peut ralentir quelques secondes.");
  EXPECT_EQ(all[1].icon, "memorychip");
  EXPECT_EQ(all[2].id, "spotlight");
  EXPECT_EQ(all[2].title, "Réindexer Spotlight");
  EXPECT_EQ(all[2].detail, "Si la recherche ne trouve plus tes fichiers. L'indexation prend un moment.");
  EXPECT_EQ(all[2].icon, "magnifyingglass");
  std::set<std::string> ids;
  for (const auto& t : all) ids.insert(t.id);
  EXPECT_EQ(ids.size(), 3u);
}

TEST(MaintenanceTasks, EachCommandReachesTheAdministratorRunnerWhole) {
  testsupport::TestEnv env;
  std::vector<std::string> scripts;
  // The lambda writes to scripts by reference, so scripts is declared first and outlives the
  // guard.
  testsupport::RunnerGuard runner([&](const std::string& script) {
    scripts.push_back(script);
    return platform::admin::RunResult{true, "", ""};
  });
  // The runner reports success each time, and a false result from runAsAdmin() is what goes with
  // it.
  for (const auto& t : monitor::MaintenanceTask::all()) EXPECT_FALSE(Safety::runAsAdmin(t.command));
  // The second command holds a ";" and a redirection, so it must arrive as one string, neither
  // split nor quoted.
  EXPECT_EQ(scripts, (std::vector<std::string>{"resolvectl flush-caches", "sync; echo 3 > /proc/sys/vm/drop_caches",
                                               "updatedb"}));
}

}  // namespace
