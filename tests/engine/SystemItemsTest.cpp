/*
 * These tests pin how third-party entries in the system's shared library folders are judged
 * removable, matched to an application, and moved to the Trash by an administrator script. Paths
 * are written as on a real machine and mapped through `platform::systemPath` into a test root, so
 * a `TestEnv` is built before any path is mapped. The removal tests put a callback in place of the
 * administrator runner, then compare three views of one pass: the script text, the returned
 * `Safety::Result` and the journal records. Two of them run the script for real and skip
 * themselves unless the process is root.
 */
#include "engine/SystemItems.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::journalEvents;

// Replaces the administrator runner for one test and records each script.
struct FakeRunner {
  std::vector<std::string> scripts;
  // The second value is the failure text that the tests expect after an item's name, and the third
  // is not expected there. The default reports success while moving nothing, which is how a test
  // gets a script that claims to have worked although the items remain.
  platform::admin::RunResult answer{true, "", ""};
  bool runForReal = false;  // run the script with /bin/sh as well

  FakeRunner() {
    // The callback captures `this`, so the object must stay at one address until its destructor
    // installs an empty function. A copy or a move would leave the callback pointing at the old
    // object.
    platform::admin::setRunnerForTests([this](const std::string& script) {
      // Recording comes before the choice of answer, so a script is kept even when the run is
      // refused or fails.
      scripts.push_back(script);
      if (runForReal) return platform::admin::runReal(script);
      return answer;
    });
  }
  ~FakeRunner() { platform::admin::setRunnerForTests({}); }
};

TEST(SystemItems, FoldersAreTheNineSystemLibraryFolders) {
  const std::vector<std::string> expected = {
      "/Library/LaunchAgents",        "/Library/LaunchDaemons", "/Library/PrivilegedHelperTools",
      "/Library/Application Support", "/Library/Preferences",   "/Library/Caches",
      "/Library/Logs",                "/Library/Extensions",    "/Library/Internet Plug-Ins"};
  // A length mismatch has to end the test here, because the loop indexes both lists by the same
  // `i`. The order is checked too, since related items are returned in folder order.
  ASSERT_EQ(SystemItems::folders.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SystemItems::folders[i], expected[i]);
}

TEST(SystemItems, CanRemoveOnlyThirdPartyDirectChildren) {
  testsupport::TestEnv env;
  // The rows use logical paths and are mapped in the loop. The test creates none of these entries,
  // so the `true` rows also show that `canRemove` can accept a path with nothing on disk.
  const std::pair<const char*, bool> table[] = {
      {"/Library/LaunchDaemons/com.example.helper.plist", true},
      {"/Library/LaunchAgents/com.example.agent.plist", true},
      {"/Library/PrivilegedHelperTools/com.example.helper", true},
      {"/Library/Application Support/Example", true},
      {"/Library/Preferences/com.example.plist", true},
      {"/Library/Caches/com.example.cache", true},
      {"/Library/Logs/Example", true},
      {"/Library/Extensions/Example.kext", true},
      {"/Library/Internet Plug-Ins/Example.plugin", true},
      {"/Library/Application Support/Éditeur", true},
      {"/Library/Application Support/Applesoft", true},  // "apple" only as the whole name
      {"/Library/Application Support/apple-tools", true},
      {"/Library/LaunchDaemons/com.apple.x.plist", false},
      {"/Library/LaunchDaemons/COM.Apple.x.plist", false},   // compared lower-cased
      {"/Library/LaunchDaemons/com.applesauce.plist", false},  // "com.apple" with no dot
      {"/Library/LaunchDaemons", false},                      // the folder itself
      {"/Library/LaunchDaemons/com.example/sub.plist", false},  // two levels below
      {"/Library/LaunchDaemons/.hidden.plist", false},
      {"/Library/Application Support/Apple", false},
      {"/Library/Application Support/APPLE", false},
      {"/Library/Application Support/Apple Remote", false},
      {"/Library/Frameworks/Example.framework", false},
      {"/System/Library/LaunchDaemons/x.plist", false},
      {"/Library/LaunchDaemons/../Caches", false},
      {"/Library", false},
      {"/", false},
  };
  for (const auto& [path, allowed] : table) {
    EXPECT_EQ(SystemItems::canRemove(platform::systemPath(path)), allowed) << path;
  }
  // With a separate system root, the machine's own folders are never system items.
  EXPECT_FALSE(SystemItems::canRemove("/Library/LaunchDaemons/com.example.helper.plist"));
  // The end of this path looks like a valid agent, but it lies under the home folder and not under
  // the system root, so the tail of a path alone must not be enough.
  EXPECT_FALSE(SystemItems::canRemove(env.inHome("Library/LaunchAgents/com.example.plist")));
}

TEST(SystemItems, CanRemoveJudgesTheLinkTarget) {
  testsupport::TestEnv env;
  const std::string daemons = platform::systemPath("/Library/LaunchDaemons");
  fixtures::writeFile(platform::systemPath("/etc/passwd"), "root");
  fixtures::makeDir(daemons);
  // The first argument is the target and the second is where the link goes. The link itself would
  // pass as a direct child with a third-party name, so the refusal can come only from following it
  // to `/etc/passwd`.
  fixtures::makeLink(platform::systemPath("/etc/passwd"), daemons + "/com.example.link.plist");
  EXPECT_FALSE(SystemItems::canRemove(daemons + "/com.example.link.plist"));

  fixtures::writeFile(daemons + "/com.example.real.plist", "x");
  // The opposite case: the link sits in the home folder, which is not a system folder, yet it is
  // accepted because it resolves to a removable plist.
  fixtures::makeLink(daemons + "/com.example.real.plist", env.inHome("raccourci.plist"));
  EXPECT_TRUE(SystemItems::canRemove(env.inHome("raccourci.plist")));
}

// The system root filled with entries of a few applications.
class SystemItemsRelated : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the entries planted by `SetUp` go
  // into a new environment every time.
  testsupport::TestEnv env;

  std::string at(const std::string& logical) { return platform::systemPath(logical); }

  // Near misses are planted beside the real matches: a hidden file, a neighbour with another last
  // part, a longer name such as "Example App Helper", and the three-letter "abc". A rule that
  // becomes too wide then shows up as an extra path in the result.
  void SetUp() override {
    for (const char* f : {"/Library/LaunchAgents/com.example.app.plist",
                          "/Library/LaunchAgents/com.example.app.agent.plist",
                          "/Library/LaunchAgents/com.example.appagent.plist",
                          "/Library/LaunchAgents/com.example.other.plist",
                          "/Library/LaunchAgents/.com.example.app.plist",
                          "/Library/LaunchAgents/com.apple.example.app.plist",
                          "/Library/LaunchDaemons/COM.EXAMPLE.APP.helper.plist",
                          "/Library/LaunchDaemons/io.ab.app.plist",
                          "/Library/LaunchDaemons/io.ab.appagent.plist",
                          "/Library/Preferences/example app.plist",
                          "/Library/Caches/exampleapp",
                          "/Library/Caches/Example App Helper",
                          "/Library/Caches/abc",
                          "/Library/Caches/éditeurpro",
                          "/Library/Internet Plug-Ins/Example App.plugin"}) {
      fixtures::writeFile(at(f), "x");
    }
    // Matching works on the name without its last extension. Here ".app" is taken for that
    // extension, leaving "com.example", which neither equals nor begins with "com.example.app", so
    // the identifier test does not list this folder.
    fixtures::makeDir(at("/Library/Application Support/com.example.app"));  // stem "com.example"
    fixtures::makeDir(at("/Library/Application Support/Example App"));
    // Internet Plug-Ins comes after Logs in the folder order, so finding "Example App.plugin" by
    // name proves that one unlistable folder does not end the search.
    fixtures::writeFile(at("/Library/Logs"), "not a folder");  // cannot be listed
  }

  // The result must follow the folder order; inside one folder the listing
  // order is the system's, so compare it sorted.
  void expectRelated(const std::vector<std::string>& got, std::vector<std::string> logical) {
    std::vector<std::string> expected;
    for (const std::string& l : logical) expected.push_back(at(l));
    // Maps a real path back to its logical parent and returns that folder's position. A parent
    // outside the list gets `folders.size()`, one past the last valid index, and the comparison of
    // paths further down then reports it.
    auto folderIndex = [](const std::string& real) {
      const std::string parent = platform::parentPath(platform::logicalSystemPath(real));
      for (size_t i = 0; i < SystemItems::folders.size(); ++i) {
        if (SystemItems::folders[i] == parent) return i;
      }
      return SystemItems::folders.size();
    };
    // Starting at 1 compares neighbours, so an empty or one-item result needs no special case.
    // Equal positions are allowed because several items may share a folder.
    for (size_t i = 1; i < got.size(); ++i) {
      EXPECT_LE(folderIndex(got[i - 1]), folderIndex(got[i])) << "folder order";
    }
    // Sorting a copy removes the listing order but keeps duplicates, so an item returned twice
    // still fails the equality.
    std::vector<std::string> sortedGot = got;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedGot, expected);
  }
};

TEST_F(SystemItemsRelated, MatchesByIdentifierWithTheLooseRule) {
  // "Zz" is too short to match by name, which leaves the identifier alone at work. The loose rule
  // accepts a plain prefix: "com.example.appagent" begins with "com.example.app" although no dot
  // follows. Case is ignored, as the upper-case daemon shows.
  expectRelated(SystemItems::related("com.example.app", "Zz"),
                {"/Library/LaunchAgents/com.example.app.plist",
                 "/Library/LaunchAgents/com.example.app.agent.plist",
                 "/Library/LaunchAgents/com.example.appagent.plist",
                 "/Library/LaunchDaemons/COM.EXAMPLE.APP.helper.plist"});
}

TEST_F(SystemItemsRelated, ShortIdentifierHeadsTurnTheLooseRuleOff) {
  // With a head as short as "io.ab", a bare prefix is not enough: "io.ab.appagent" is left out and
  // the exact "io.ab.app" stays. The second call shows that upper case changes neither the match
  // nor the strictness.
  expectRelated(SystemItems::related("io.ab.app", ""), {"/Library/LaunchDaemons/io.ab.app.plist"});
  expectRelated(SystemItems::related("IO.AB.APP", ""), {"/Library/LaunchDaemons/io.ab.app.plist"});
}

TEST_F(SystemItemsRelated, MatchesByNameWithOrWithoutSpaces) {
  // The whole name is compared, lower-cased, with and without its blanks: "Example App" gives
  // "example app" and "exampleapp". "Example App Helper" is therefore left out although it begins
  // the same way.
  expectRelated(SystemItems::related("", "Example App"),
                {"/Library/Preferences/example app.plist", "/Library/Caches/exampleapp",
                 "/Library/Application Support/Example App",
                 "/Library/Internet Plug-Ins/Example App.plugin"});
  // Lower-casing has to cover accented letters as well: "ÉDITEUR Pro" becomes "éditeurpro" once
  // the blank is dropped.
  expectRelated(SystemItems::related("", "ÉDITEUR Pro"), {"/Library/Caches/éditeurpro"});
}

TEST_F(SystemItemsRelated, ShortNamesMatchNothing) {
  EXPECT_TRUE(SystemItems::related("", "ab").empty());
  // `/Library/Caches/abc` exists in the fixture, so the empty result comes from the length of the
  // name and not from a lack of candidates.
  EXPECT_TRUE(SystemItems::related("", "abc").empty());
  EXPECT_TRUE(SystemItems::related("", "").empty());
  // A name that is too short disables just the match by name; the identifier still finds its own
  // item.
  expectRelated(SystemItems::related("io.ab.app", "abc"), {"/Library/LaunchDaemons/io.ab.app.plist"});
}

// Other vendors' items and this program's own: an identifier the reader does
// not accept as it stands, or a name shaped like an identifier, takes none.
TEST(SystemItems, HostileIdentifiersProposeNothing) {
  testsupport::TestEnv env;
  for (const char* f : {"/Library/LaunchDaemons/com.other.helper.plist", "/Library/LaunchDaemons/org.vendor.daemon.plist",
                        "/Library/LaunchAgents/io.vendor.agent.plist", "/Library/PrivilegedHelperTools/com.other.helper",
                        "/Library/Preferences/com.tovarek.zelvanclean.plist",
                        "/Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist"}) {
    fixtures::writeFile(platform::systemPath(f), "x");
  }
  fixtures::makeDir(platform::systemPath("/Library/Application Support/com.other.app"));
  fixtures::makeDir(platform::systemPath("/Library/Application Support/Zelvan Clean"));
  // Some rows would match if they were taken at face value. "com" is a prefix of several planted
  // names, and the folder "com.other.app" has the stem "com.other", equal to the identifier in one
  // row and to the name in another.
  const std::pair<const char*, const char*> rows[] = {
      {"com", "Hostile"},  {"org", "Hostile"},        {"io", "Hostile"},        {"COM", "Hostile"},
      {"", "Hostile"},     {"com.", "Hostile"},       {".com", "Hostile"},      {"com..", "Hostile"},
      {"a b", "Hostile"},  {"com.other", "Hostile"},  {"COM.OTHER", "Hostile"}, {"org.vendor", "Hostile"},
      {"com.other.helper.plist.plist", "Hostile"},    {"ABCDE12345.com.other.helper", "Hostile"},
      {"", "com.other"},   {"com", "com.other.helper"},
  };
  // Both entry points are checked for every row, so neither can accept an identifier or name that
  // the other refuses. The trace prints the row, as the failing line would be the same for all of
  // them.
  for (const auto& [id, name] : rows) {
    SCOPED_TRACE(std::string("id \"") + id + "\", name \"" + name + "\"");
    EXPECT_TRUE(SystemItems::related(id, name).empty());
    EXPECT_TRUE(SystemItems::relatedItems(id, name, {}).empty());
  }
  // The program's own items, whoever asks.
  EXPECT_TRUE(SystemItems::related("com.tovarek.zelvanclean", "Zelvan Clean").empty());
  // This identifier is a bare prefix of the program's own, and the name equals its folder once
  // blanks are dropped. Both rules would match here, so the exclusion must look at the item found
  // and not just at who asks.
  EXPECT_TRUE(SystemItems::related("com.tovarek.zelvan", "ZelvanClean").empty());  // the loose rule
  // A sound identifier still finds its own items.
  EXPECT_EQ(SystemItems::related("com.other.helper", "Hostile"),
            (std::vector<std::string>{platform::systemPath("/Library/LaunchDaemons/com.other.helper.plist")}));
}

TEST(SystemItems, AnItemSharedByNameIsMarkedClaimed) {
  testsupport::TestEnv env;
  const std::string google = platform::systemPath("/Library/Application Support/Google");
  const std::string daemon = platform::systemPath("/Library/LaunchDaemons/com.google.keystone.daemon.plist");
  const std::string caches = platform::systemPath("/Library/Caches/googleupdater");
  fixtures::makeDir(google);
  fixtures::writeFile(daemon, "x");
  fixtures::writeFile(caches, "x");
  // Each entry is another application's name and identifier. In the expected matches, the first
  // flag means found by name and the second means that another application also has a claim on the
  // item.
  const std::vector<Leftovers::OtherApp> chrome = {{"Google Chrome", "com.google.Chrome"}};
  using Match = Leftovers::Match;
  // The cache "googleupdater" is absent although it begins with the name asked for, because names
  // are compared whole. The next check repeats the call without other applications, and only the
  // claimed flag changes.
  EXPECT_EQ(SystemItems::relatedItems("", "Google", chrome), (std::vector<Match>{{google, true, true}}));
  EXPECT_EQ(SystemItems::relatedItems("", "Google", {}), (std::vector<Match>{{google, true, false}}));
  // Without blanks the name still matches, and is still claimed by a name with them.
  EXPECT_EQ(SystemItems::relatedItems("", "Google Updater", {{"GoogleUpdater", ""}}),
            (std::vector<Match>{{caches, true, true}}));
  // What the identifier finds is never marked.
  EXPECT_EQ(SystemItems::relatedItems("com.google.keystone", "Google", chrome),
            (std::vector<Match>{{daemon, false, false}, {google, true, true}}));
}

TEST(SystemItems, RelatedWithoutAnySystemFolderIsEmpty) {
  testsupport::TestEnv env;
  // No folder has been planted, so missing folders must count as empty instead of raising an
  // error.
  EXPECT_TRUE(SystemItems::related("com.example.app", "Example App").empty());
}

// Helpers that rebuild the expected script independently of the pass, so that a test can compare
// the complete text and notice a dropped check or a changed order of steps.
class SystemItemsTrash : public ::testing::Test {
 protected:
  testsupport::TestEnv env;

  std::string at(const std::string& logical) { return platform::systemPath(logical); }
  // Expectations use the program's own quoting function, so a fault in it would appear on both
  // sides of a comparison. The test with a quote in a name therefore also checks the escaped form
  // literally.
  std::string q(const std::string& s) { return Safety::shellQuote(s); }

  // The move command of one item, as the script writes it.
  std::string moveCommand(const std::string& source, const std::string& trashName) {
    const std::string trash = env.home() + "/.local/share/Trash/files";
    // The leading "./" ties the destination to the directory that `cd` has just entered and
    // checked. An absolute path would be resolved again at the time of the move.
    const std::string dest = q("./" + trashName);
    // The steps are joined by `&&`, so the first failure ends the work on this item. `cd -P` and
    // `pwd -P` give the physical directory, which must equal the expected path, or a link is in
    // the way. `mv -n` does not overwrite, and `-T` stops it from moving into an existing folder
    // of that name. As `mv -n` may skip a move without failing, the source is tested afterwards;
    // `-L` is needed because `-e` is false for a dangling link. `chown -h` changes links
    // themselves, not their targets.
    return "cd -P " + q(trash) + " && [ \"$(pwd -P)\" = " + q(trash) + " ] && mv -n -T -- " + q(source) +
           " " + dest + " && [ ! -e " + q(source) + " ] && [ ! -L " + q(source) + " ] && chown -R -h -- " +
           q(platform::userName()) + " " + dest;
  }

  // The time suffix the pass used, read back from the script.
  static std::string secondsIn(const std::string& script, const std::string& name) {
    // The key starts with the opening shell quote, so `name` must hold no quote of its own. From
    // "'./x 1700000000'" the result is "1700000000". The first occurrence counts, so the plain
    // name has to come before a numbered one such as "x 2 1700000000", which would give "2".
    const std::string key = "'./" + name + " ";
    size_t p = script.find(key);
    if (p == std::string::npos) return "";
    p += key.size();
    size_t e = p;
    while (e < script.size() && script[e] >= '0' && script[e] <= '9') ++e;
    return script.substr(p, e - p);
  }
};

TEST_F(SystemItemsTrash, NothingRemovableAsksNothing) {
  FakeRunner runner;
  fixtures::writeFile(at("/Library/LaunchDaemons/com.apple.x.plist"), "x");
  // Covers an empty list and a list in which every path is refused. Both must end before the
  // runner is called, so the user gets no prompt and the journal no record.
  for (const std::vector<std::string>& items :
       {std::vector<std::string>{},
        std::vector<std::string>{at("/Library/LaunchDaemons/com.apple.x.plist"), at("/Library/LaunchDaemons"),
                                 env.inHome("Library/Caches/x")}}) {
    const Safety::Result r = SystemItems::trashAsAdmin(items);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(r.freed, 0);
    EXPECT_TRUE(r.errors.empty());
  }
  EXPECT_TRUE(runner.scripts.empty());
  EXPECT_TRUE(journalEvents("trash_item").empty());
  EXPECT_TRUE(journalEvents("admin_command").empty());
}

TEST_F(SystemItemsTrash, OneScriptStopsDaemonsThenMovesEachItemToAFreeName) {
  FakeRunner runner;
  const std::string daemon = at("/Library/LaunchDaemons/com.example.helper.plist");
  const std::string agent = at("/Library/LaunchAgents/com.example.helper.plist");  // same name
  const std::string cache = at("/Library/Caches/l'appli");                         // a quote
  const std::string apple = at("/Library/LaunchDaemons/com.apple.y.plist");
  for (const std::string& f : {daemon, agent, cache, apple}) fixtures::writeFile(f, "x");

  // The refused item stands between two accepted ones, so dropping it must leave no gap in the
  // script or in the order of the records.
  const Safety::Result r = SystemItems::trashAsAdmin({daemon, apple, agent, cache});
  ASSERT_EQ(runner.scripts.size(), 1u);
  const std::string& script = runner.scripts[0];
  const std::string secs = secondsIn(script, "com.example.helper.plist");
  ASSERT_FALSE(secs.empty());

  // The agent gets "2" because the daemon took the plain name earlier in the same pass, while
  // nothing was in the Trash yet: names given out must be remembered as well as looked up on disk.
  // Items are joined by "; " and a failed `bootout` is swallowed by `|| true`, so one failure does
  // not hold back the next item. The cache has no `bootout`, as it is not a launchd plist.
  const std::string expected =
      "launchctl bootout system " + q(daemon) + " 2>/dev/null || true; " +
      moveCommand(daemon, "com.example.helper.plist " + secs) + "; " + "launchctl bootout system " + q(agent) +
      " 2>/dev/null || true; " + moveCommand(agent, "com.example.helper.plist 2 " + secs) + "; " +
      moveCommand(cache, "l'appli " + secs);
  EXPECT_EQ(script, expected);
  EXPECT_NE(q(cache).find("l'\\''appli"), std::string::npos);

  // The runner moved nothing: every kept item is still there.
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.freed, 0);
  // The runner answered success, so these errors can come only from looking for the sources again
  // after the run.
  EXPECT_EQ(r.errors, (std::vector<std::string>{"com.example.helper.plist : toujours présent",
                                                "com.example.helper.plist : toujours présent",
                                                "l'appli : toujours présent"}));
  const auto items = journalEvents("trash_item");
  ASSERT_EQ(items.size(), 3u);  // the Apple item is dropped without a record
  EXPECT_EQ(items[0]["path"], daemon);
  EXPECT_EQ(items[1]["path"], agent);
  EXPECT_EQ(items[2]["path"], cache);
  for (const json& j : items) {
    EXPECT_EQ(j["result"], "error");
    EXPECT_EQ(j["error"], "toujours présent");
    EXPECT_EQ(j["admin"], true);
    EXPECT_GT(j["size"].get<std::int64_t>(), 0);
    EXPECT_FALSE(j.contains("trash_path"));
    EXPECT_FALSE(j.contains("code"));
  }
  const auto admin = journalEvents("admin_command");
  ASSERT_EQ(admin.size(), 1u);
  EXPECT_EQ(admin[0]["command"], script);
}

TEST_F(SystemItemsTrash, ANameAlreadyInTheTrashIsNeverReused) {
  FakeRunner runner;
  const std::string cache = at("/Library/Caches/com.example.cache");
  fixtures::writeFile(cache, "x");
  // Plant every name the pass could take for the next few seconds.
  const long long now = static_cast<long long>(std::time(nullptr));
  // The clock is read before the pass, so its suffix falls within the 120 planted seconds, from
  // `now` to `now + 119`, as long as the pass starts in that time. The plain name is then taken
  // and the pass must go on to "2".
  for (long long s = now; s < now + 120; ++s) {
    fixtures::makeDir(env.inHome(".local/share/Trash/files/com.example.cache " + std::to_string(s)));
  }
  SystemItems::trashAsAdmin({cache});
  ASSERT_EQ(runner.scripts.size(), 1u);
  EXPECT_NE(runner.scripts[0].find("'./com.example.cache 2 "), std::string::npos) << runner.scripts[0];
}

TEST_F(SystemItemsTrash, ARefusedPromptReportsEveryItemWithItsText) {
  FakeRunner runner;
  runner.answer = {false, platform::admin::kRefused, "annulé"};
  const std::string a = at("/Library/PrivilegedHelperTools/com.example.helper");
  const std::string b = at("/Library/Logs/Example");
  fixtures::writeFile(a, "x");
  fixtures::makeFile(b + "/log.txt", 10000);
  const Safety::Result r = SystemItems::trashAsAdmin({a, b});
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.freed, 0);
  // One refusal concerns the complete script, so both items carry its text, in place of the
  // "toujours présent" used when the script reports success.
  EXPECT_EQ(r.errors, (std::vector<std::string>{std::string("com.example.helper : ") + platform::admin::kRefused,
                                                std::string("Example : ") + platform::admin::kRefused}));
  const auto items = journalEvents("trash_item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["error"], platform::admin::kRefused);
  // The folder can be measured after the pass because the refusal left it in place. The record
  // must hold the size of the tree, not that of the directory entry alone.
  EXPECT_EQ(items[1]["size"], Files::size(b));
}

TEST_F(SystemItemsTrash, WhatIsGoneCountsAsTrashedEvenWhenTheScriptFailed) {
  FakeRunner runner;  // restores the real runner at the end
  const std::string a = at("/Library/Caches/com.example.a");
  const std::string b = at("/Library/Caches/com.example.b");
  fixtures::makeFile(a, 8192);
  fixtures::writeFile(b, "b");
  // Measured now because the callback below deletes the file, while the freed total must still
  // include its size.
  const std::int64_t sizeA = Files::size(a);
  // This replaces the callback that `FakeRunner` installed, so `runner.scripts` stays empty here.
  // The object is kept for its destructor.
  platform::admin::setRunnerForTests([&](const std::string&) {
    ::unlink(a.c_str());  // the script moved the first item, then failed
    return platform::admin::RunResult{false, "mv: erreur", "code 1"};
  });
  // Repeating the first item must not count it twice: one moved, its size freed once, and two
  // records for three inputs. The outcome is decided per item by what is still on disk, so the
  // script's error text goes to `b` alone.
  const Safety::Result r = SystemItems::trashAsAdmin({a, b, a});  // the same item twice
  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(r.freed, sizeA);
  EXPECT_EQ(r.errors, std::vector<std::string>{"com.example.b : mv: erreur"});
  const auto items = journalEvents("trash_item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["result"], "trashed");
  EXPECT_EQ(items[0]["error"], "");
  EXPECT_EQ(items[0]["size"], sizeA);
  EXPECT_FALSE(items[0].contains("trash_ino"));  // nothing to read at its place in the Trash
  EXPECT_FALSE(items[1].contains("trash_ino"));
  EXPECT_EQ(items[1]["result"], "error");
  EXPECT_EQ(items[1]["error"], "mv: erreur");
}

TEST_F(SystemItemsTrash, RunsForRealIntoTheThrowawayTrash) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the administrator script directly";
  FakeRunner runner;
  runner.runForReal = true;
  const std::string daemon = at("/Library/LaunchDaemons/com.example.helper.plist");
  const std::string agent = at("/Library/LaunchAgents/com.example.helper.plist");
  const std::string support = at("/Library/Application Support/Example App");
  // If quoting failed, the shell would run `touch pwned` and leave a file behind. The checks below
  // look for it in the Trash, where the script's `cd` leads, and in the home and root folders.
  const std::string quoted = at("/Library/Caches/l'appli \"$(touch pwned)\"");
  fixtures::writeFile(daemon, "daemon");
  fixtures::writeFile(agent, "agent");
  fixtures::writeFile(support + "/data/file.bin", "contenu");
  fixtures::writeFile(quoted, "q");

  const Safety::Result r = SystemItems::trashAsAdmin({daemon, agent, support, quoted});
  ASSERT_EQ(runner.scripts.size(), 1u);
  EXPECT_EQ(r.moved, 4) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_TRUE(r.errors.empty());
  for (const std::string& p : {daemon, agent, support, quoted}) EXPECT_FALSE(fixtures::exists(p)) << p;

  // One suffix serves the complete pass, so the value read from the first item also locates the
  // other three.
  const std::string secs = secondsIn(runner.scripts[0], "com.example.helper.plist");
  const std::string trash = env.home() + "/.local/share/Trash/files/";
  EXPECT_EQ(fixtures::readFile(trash + "com.example.helper.plist " + secs), "daemon");
  EXPECT_EQ(fixtures::readFile(trash + "com.example.helper.plist 2 " + secs), "agent");
  EXPECT_EQ(fixtures::readFile(trash + "Example App " + secs + "/data/file.bin"), "contenu");
  EXPECT_EQ(fixtures::readFile(trash + "l'appli \"$(touch pwned)\" " + secs), "q");
  EXPECT_FALSE(fixtures::exists(trash + "pwned"));
  EXPECT_FALSE(fixtures::exists(env.home() + "/pwned"));
  EXPECT_FALSE(fixtures::exists(env.root() + "/pwned"));

  const auto items = journalEvents("trash_item");
  ASSERT_EQ(items.size(), 4u);
  for (const json& j : items) {
    EXPECT_EQ(j["result"], "trashed");
    EXPECT_EQ(j["error"], "");
    EXPECT_FALSE(j.contains("trash_path"));
  }
  // Each record names the entry its item became in the Trash.
  const std::string moved[] = {"com.example.helper.plist " + secs, "com.example.helper.plist 2 " + secs,
                               "Example App " + secs, "l'appli \"$(touch pwned)\" " + secs};
  // Records follow the input order, so index `i` pairs a record with the name expected in the
  // Trash.
  for (int i = 0; i < 4; ++i) {
    const auto entry = platform::trash::identityOf(trash + moved[i]);
    ASSERT_TRUE(entry.has_value()) << moved[i];
    // The assertion must come before the reads below: `items` is const, and the const `operator[]`
    // of nlohmann's json requires the key to exist.
    ASSERT_TRUE(items[i].contains("trash_ino")) << moved[i];
    // An inode number is unique only within its device, so the two are compared together. Size and
    // modification time then tell the entry from a later one that reuses the inode.
    EXPECT_EQ(items[i]["trash_ino"].get<std::uint64_t>(), entry->inode) << moved[i];
    EXPECT_EQ(items[i]["trash_dev"].get<std::uint64_t>(), entry->device) << moved[i];
    EXPECT_EQ(items[i]["trash_entry_size"].get<std::int64_t>(), entry->size) << moved[i];
    EXPECT_EQ(items[i]["trash_mtime_ns"].get<std::int64_t>(), entry->mtimeNs) << moved[i];
  }
}

TEST_F(SystemItemsTrash, NeverMovesThroughALinkPlantedAsTheTrash) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the administrator script directly";
  FakeRunner runner;
  runner.runForReal = true;
  const std::string elsewhere = env.base() + "/ailleurs";
  fixtures::makeDir(elsewhere);
  // In the move command, `cd -P` would end up in `ailleurs`, and `pwd -P` would print that path
  // instead of the Trash path. The comparison fails, and the chain stops before `mv`.
  fixtures::makeLink(elsewhere, env.inHome(".local/share/Trash/files"));
  const std::string item = at("/Library/Caches/com.example.cache");
  fixtures::writeFile(item, "x");

  const Safety::Result r = SystemItems::trashAsAdmin({item});
  EXPECT_EQ(r.moved, 0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(fixtures::exists(item));
  std::error_code ec;
  // The overload with an error code returns false on failure, so a missing `ailleurs` fails the
  // check instead of throwing.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere, ec));
}

}  // namespace
