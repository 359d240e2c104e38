// A cancelled token reaches the junk scan's finders: each one that walks or
// measures gives nothing, the tool survey starts no tool, and a tool already
// running is stopped.
#include "engine/DeepScanner.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Leftovers.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Cancel.hpp"

#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "support/Cancelled.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::cancelled;

TEST(CancelledFinders, EveryFinderGivesNothingOnceCancelled) {
  testsupport::TestEnv env;
  fixtures::JunkHomeOptions options;
  options.tools = false;
  fixtures::makeJunkHome(env, options);

  // How many entries each finder gives with the token it is handed.
  const struct {
    const char* name;
    std::function<std::size_t(const platform::Cancel&)> find;
  } finders[] = {
      {"hidden caches", [](const platform::Cancel& c) { return DeepScanner::hiddenCaches(c).size(); }},
      {"container caches", [](const platform::Cancel& c) { return DeepScanner::containerCaches(c).size(); }},
      {"developer caches", [](const platform::Cancel& c) { return DeepScanner::devCaches(c).size(); }},
      {"device backups", [](const platform::Cancel& c) { return DeepScanner::deviceBackups(c).size(); }},
      {"leftovers", [](const platform::Cancel& c) { return Leftovers::orphans(c).size(); }},
      {"big Library folders", [](const platform::Cancel& c) { return Leftovers::bigLibraryOrphans(c).size(); }},
  };
  for (const auto& finder : finders) {
    SCOPED_TRACE(finder.name);
    EXPECT_GT(finder.find({}), 0u);                         // the fixture has something for each
    EXPECT_GT(finder.find(platform::Cancel::make()), 0u);   // a live token changes nothing
    EXPECT_EQ(finder.find(cancelled()), 0u);
  }
}

TEST(CancelledFinders, ACancelledJunkScanStartsNoTool) {
  testsupport::TestEnv env;
  const fixtures::JunkHome home = fixtures::makeJunkHome(env);
  const std::string calls = home.toolState + "/calls";

  EXPECT_TRUE(JunkScanner::scan(cancelled()).empty());
  EXPECT_TRUE(ToolActions::scan(cancelled()).empty());
  EXPECT_FALSE(fs::exists(calls));  // neither brew nor xcrun was run

  // The same home, not cancelled: both tools run and their actions come.
  EXPECT_FALSE(ToolActions::scan().empty());
  EXPECT_TRUE(fs::exists(calls));
}

TEST(CancelledFinders, CancellingTheSurveyStopsTheToolThatRuns) {
  testsupport::TestEnv env;
  const std::string started = env.base() + "/brew-started";
  const std::string finished = env.base() + "/brew-finished";
  // A brew whose dry run would outlast any test unless it is stopped.
  const std::string brew = env.inRoot("/opt/homebrew/bin/brew");
  fixtures::writeFile(brew, "#!/bin/sh\ntouch '" + started + "'\nsleep 600\ntouch '" + finished + "'\n");
  ::chmod(brew.c_str(), 0755);

  const platform::Cancel token = platform::Cancel::make();
  auto survey = std::async(std::launch::async, [token] { return ToolActions::scan(token); });
  while (!fs::exists(started)) std::this_thread::yield();
  token.cancel();
  EXPECT_TRUE(survey.get().empty());
  EXPECT_FALSE(fs::exists(finished));
}

}  // namespace
