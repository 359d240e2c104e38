// Homebrew: where it is found, its report of outdated packages, and upgrades
// (Homebrew packages through fake brew scripts under the system root, feed
// applications through the workspace hooks).
#include "apps/UpdateScanner.hpp"
#include "platform/Workspace.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Source = UpdateItem::Source;

namespace {

// Drives the update scanner against shell scripts that pose as brew, and against a hook that
// stands in for opening applications. A script appends its arguments to a log in the test home and
// prints a canned report, so a test can check both what the scanner asked for and what it made of
// the answer. Upgrades are checked three ways: the returned pair, the logged command and the
// journal. The fixture, with its environment, is built afresh for each test, so no script, log or
// journal carries over.
class HomebrewTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;

  // A brew script at `where` that records its arguments and environment
  // switch, prints `output` and exits with `status`.
  std::string brew(const std::string& where, const std::string& output, int status = 0) {
    const std::string path = env.inRoot(where);
    // A call is logged as, for example, "upgrade wget|1", the part after the bar being the
    // environment switch. Quoting 'EOF' keeps the shell from expanding anything in the output, and
    // cat ends it with a newline.
    fixtures::writeFile(path, "#!/bin/sh\necho \"$@|$HOMEBREW_NO_AUTO_UPDATE\" >> '" + env.inHome("brew.log") +
                                  "'\ncat <<'EOF'\n" + output + "\nEOF\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The log grows with each call, so a test that wants a single call's arguments has to remove it
  // first. It reads as empty when no script ran.
  std::string calls() { return fixtures::readFile(env.inHome("brew.log")); }
};

TEST_F(HomebrewTest, PrefersOptHomebrewThenUsrLocal) {
  EXPECT_EQ(UpdateScanner::brew(), std::nullopt);
  // The preferred path exists but cannot be executed, so it does not count as an installation.
  fixtures::writeFile(env.inRoot("/opt/homebrew/bin/brew"), "not executable");
  EXPECT_EQ(UpdateScanner::brew(), std::nullopt);
  const std::string local = brew("/usr/local/bin/brew", "");
  EXPECT_EQ(UpdateScanner::brew(), local);
  // The script in /usr/local is still there, so this shows precedence and not mere presence.
  const std::string opt = brew("/opt/homebrew/bin/brew", "");
  EXPECT_EQ(UpdateScanner::brew(), opt);
}

TEST_F(HomebrewTest, ReadsTheReport) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<UpdateItem> expected;
  };
  // The last installed version is taken: "1.1" from ["1.0","1.1"]. A missing or ill-typed field
  // becomes "?", and one number among the versions spoils that whole field. An element that is not
  // an object empties the entire list, even the valid entry before it.
  const std::vector<Case> cases = {
      {"fields", R"({"casks":[{"name":"firefox","installed_versions":["1.0","1.1"],"current_version":"2.0"}]})",
       {{"firefox", "1.1", "2.0", Source::cask, std::nullopt}}},
      {"missing and empty versions", R"({"casks":[{"name":"a","current_version":"3"},{"name":"b","installed_versions":[]}]})",
       {{"a", "?", "3", Source::cask, std::nullopt}, {"b", "?", "?", Source::cask, std::nullopt}}},
      {"values of other types", R"({"casks":[{"name":7,"installed_versions":["1",2],"current_version":null}]})",
       {{"?", "?", "?", Source::cask, std::nullopt}}},
      {"not a list of objects", R"({"casks":[{"name":"a"}, 3]})", {}},
      {"not a list", R"({"casks":{"name":"a"}})", {}},
      {"missing key", R"({"formulae":[]})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateScanner::items(nlohmann::json::parse(c.json), "casks", Source::cask), c.expected) << c.what;
  }
}

TEST_F(HomebrewTest, CheckGivesCasksThenFormulae) {
  EXPECT_TRUE(UpdateScanner::homebrew().empty());  // no Homebrew
  brew("/opt/homebrew/bin/brew",
       R"({"formulae":[{"name":"wget","installed_versions":["1.20"],"current_version":"1.21"}],)"
       R"("casks":[{"name":"firefox","installed_versions":["120"],"current_version":"121"}]})");
  // Casks come first although the script's report lists the formulae first.
  const std::vector<UpdateItem> expected = {{"firefox", "120", "121", Source::cask, std::nullopt},
                                            {"wget", "1.20", "1.21", Source::formula, std::nullopt}};
  EXPECT_EQ(UpdateScanner::homebrew(), expected);
  // A single call supplies both lists, and it runs with Homebrew's automatic update switched off.
  EXPECT_EQ(calls(), "outdated --json=v2|1\n");

  // The output is a usable report, but exit status 1 discards it.
  brew("/opt/homebrew/bin/brew", R"({"casks":[{"name":"x"}]})", 1);
  EXPECT_TRUE(UpdateScanner::homebrew().empty());
  // Valid JSON of the wrong shape is treated like no report at all.
  brew("/opt/homebrew/bin/brew", "[1, 2]");
  EXPECT_TRUE(UpdateScanner::homebrew().empty());
  brew("/opt/homebrew/bin/brew", "Warning: not JSON");
  EXPECT_TRUE(UpdateScanner::homebrew().empty());
}

TEST_F(HomebrewTest, UpgradesPackagesAndJournalsThem) {
  const UpdateItem wget{"wget", "1.20", "1.21", Source::formula, std::nullopt};
  const UpdateItem firefox{"firefox", "120", "121", Source::cask, std::nullopt};
  // With no brew found the upgrade fails before any command, and the next line checks that nothing
  // was journalled.
  EXPECT_EQ(UpdateScanner::upgrade(wget), std::make_pair(false, std::string("Homebrew introuvable")));
  EXPECT_TRUE(testsupport::journalEvents("update").empty());

  struct Case {
    const char* what;
    std::string script;  // "" = a brew that cannot be started
    UpdateItem item;
    bool ok;
    std::string message;
    std::string args;
  };
  // 7 + 400 = 407 characters, 408 with the newline cat adds. The message keeps the last 160, so
  // the expected text starts at 408 - 160 = 248. The script exits with 0: the "Error" in its
  // output is what makes the upgrade fail.
  const std::string longError = "Error: " + std::string(400, 'e');
  const std::vector<Case> cases = {
      {"silent exit 1", "exit1", wget, false, "La commande s'est terminée avec le code 1.", "upgrade wget|1\n"},
      {"cannot start", "", wget, false, "Impossible de lancer « /opt/homebrew/bin/brew ».", ""},
      {"Error with a capital", longError, firefox, false, (longError + "\n").substr(longError.size() + 1 - 160),
       "upgrade --cask firefox|1\n"},
      {"success", "==> Upgrading wget", wget, true, "« wget » mis à jour en 1.21.", "upgrade wget|1\n"},
  };
  for (const Case& c : cases) {
    ::unlink(env.inHome("brew.log").c_str());
    const std::string path = env.inRoot("/opt/homebrew/bin/brew");
    if (c.script.empty()) {
      // The file is executable, so it is found as brew, but its interpreter does not exist and
      // starting it fails. The expected message names the path without the test root, and the log
      // stays empty.
      fixtures::writeFile(path, "#!/nonexistent/interpreter\n");
      ::chmod(path.c_str(), 0755);
    } else if (c.script == "exit1") {
      fixtures::writeFile(path, "#!/bin/sh\necho \"$@|$HOMEBREW_NO_AUTO_UPDATE\" >> '" + env.inHome("brew.log") +
                                    "'\nexit 1\n");
      ::chmod(path.c_str(), 0755);
    } else {
      brew("/opt/homebrew/bin/brew", c.script);
    }
    auto [ok, message] = UpdateScanner::upgrade(c.item);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(calls(), c.args) << c.what;
  }
  const auto lines = testsupport::journalEvents("update");
  // One entry per case in the table's order, including the brew that could not be started; the
  // indexes below rely on that.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["name"], "wget");
  EXPECT_EQ(lines[0]["source"], "Outil Homebrew");
  EXPECT_EQ(lines[0]["ok"], false);
  EXPECT_EQ(lines[0]["output"], "La commande s'est terminée avec le code 1.");
  EXPECT_EQ(lines[2]["source"], "Appli Homebrew");
  // The journal keeps 300 of the 408 characters, more than the 160 shown to the user.
  EXPECT_EQ(lines[2]["output"].get<std::string>().size(), 300u);
  EXPECT_EQ(lines[3]["ok"], true);
  // The raw output is journalled with its final newline, whereas the message for the user is a
  // sentence of its own.
  EXPECT_EQ(lines[3]["output"], "==> Upgrading wget\n");
}

TEST_F(HomebrewTest, FeedUpdateOpensTheApplication) {
  std::vector<std::pair<std::string, long long>> opened;
  platform::workspace::Hooks hooks;
  hooks.openApplication = [&](const std::string& bundle, std::chrono::milliseconds delay) {
    opened.emplace_back(bundle, delay.count());
    return true;
  };
  // The hooks are installed through a pointer to a local variable, so they must be removed before
  // the test ends. The checks wait until after the removal.
  platform::workspace::setHooksForTests(&hooks);
  const std::string bundle = env.inRoot("/Applications/Paint.app");
  auto withApp = UpdateScanner::upgrade({"Paint", "1.0", "2.0", Source::sparkle, bundle});
  // No bundle path is given, so the hook is not called: opened holds one entry after the two
  // upgrades.
  auto without = UpdateScanner::upgrade({"Draw", "1.0", "2.0", Source::sparkle, std::nullopt});
  platform::workspace::setHooksForTests(nullptr);

  EXPECT_EQ(withApp, std::make_pair(true, std::string("« Paint » ouverte : accepte sa proposition de mise à jour.")));
  EXPECT_EQ(without, std::make_pair(true, std::string("« Draw » ouverte : accepte sa proposition de mise à jour.")));
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, long long>>{{bundle, 0}}));
  const auto lines = testsupport::journalEvents("update");
  ASSERT_EQ(lines.size(), 2u);
  // The time and version vary from run to run, so they are copied from the entry itself. The
  // equality still fixes the other values and rules out any extra key.
  EXPECT_EQ(lines[0], (nlohmann::json{{"name", "Paint"}, {"source", "sparkle"}, {"opened", true},
                                      {"event", "update"}, {"time", lines[0]["time"]}, {"version", lines[0]["version"]}}));
  EXPECT_EQ(lines[1]["name"], "Draw");
}

}  // namespace
