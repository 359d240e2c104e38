/*
 * Checks that what was stored under an earlier identity (preferences, a data folder, leftovers, an
 * autostart agent) reaches the current one, and that a move which fails or does not apply leaves
 * the earlier state in place. Each test starts with its own TestEnv; the migration tests then add
 * a Seams, which takes its paths from that environment, lay down the earlier files, and call
 * RenameMigration::identity() or run(). Outcomes are read back from the file system, the defaults
 * domain, file modes and the names and order of journal events. The seams replace process-wide
 * hooks, so they last exactly as long as the test's scope.
 */
#include "shell/RenameMigration.hpp"

#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Launchctl.hpp"
#include "platform/MainBundle.hpp"
#include "shell/Automation.hpp"
#include "support/Guards.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace defaults = platform::defaults;
namespace launchctl = platform::launchctl;
using testsupport::TestEnv;

// systemd and notifications answered by fakes; the bundle path chosen by the
// test; the autostart folder inside the throw-away home.
class Seams {
 public:
  // Without a second argument the bundle is an empty string, the value the agent test labels "not
  // from a bundle". That differs from std::nullopt, which the destructor passes to drop the
  // override altogether.
  explicit Seams(const TestEnv& env, std::optional<std::string> bundle = std::string())
      : config_("XDG_CONFIG_HOME", env.inHome(".config")) {
    // Whatever the arguments, systemctl requests get the same status 0 and empty output, so no
    // result depends on the service manager of the machine running the tests.
    launchctl::setSystemctlForTests([](const std::vector<std::string>&) { return launchctl::Result{0, ""}; });
    Notifier::setPosterForTests([](const std::string&, const std::string&) {});
    platform::setMainBundleForTests(std::move(bundle));
  }
  // Also runs when an ASSERT leaves the test early, so no hook leaks into the next test. The body
  // runs before config_ is destroyed, so XDG_CONFIG_HOME is put back after the hooks. Declare a
  // Seams after its TestEnv: it is then torn down while the throw-away home still stands.
  ~Seams() {
    platform::setMainBundleForTests(std::nullopt);
    launchctl::setSystemctlForTests(nullptr);
    Notifier::setPosterForTests(nullptr);
  }
  // A copy would clear the process-wide hooks when it died, while the original was still relying
  // on them.
  Seams(const Seams&) = delete;
  Seams& operator=(const Seams&) = delete;

 private:
  testsupport::ScopedEnv config_;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's. A missing path gives
// 0, which fails a comparison with 0700 or 0600. The mask keeps the set-id and sticky bits as
// well, so an exact match also proves those are clear.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// An earlier preference file with a key of a kind the program never reads
// (a date) beside the ordinary ones.
void writeEarlierDomain(const TestEnv& env) {
  // The stored false matters: the getters return an optional, so a copied false can be told from a
  // key that never arrived.
  fixtures::writeFile(env.inHome("Library/Preferences/com.tovarek.pellor.plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>permanentDelete</key><false/>"
                      "<key>totalFreed</key><integer>1000</integer>"
                      "<key>lastRun</key><date>2024-05-01T10:00:00Z</date>"
                      "</dict></plist>\n");
}

TEST(DefaultsCopy, CopiesMissingKeysOfEveryKindAndKeepsTheCurrentOnes) {
  TestEnv env;
  writeEarlierDomain(env);
  // Sets up a conflict: the earlier domain says 1000, the current one 5000. The copy fills gaps
  // only, so 5000 must survive while permanentDelete, absent here, comes over.
  ASSERT_TRUE(defaults::set("totalFreed", std::int64_t{5000}));
  EXPECT_EQ(defaults::copyMissing("com.tovarek.pellor", defaults::kAppDomain), defaults::CopyOutcome::Stored);
  EXPECT_EQ(defaults::getBool("permanentDelete"), false);
  EXPECT_EQ(defaults::getInt("totalFreed"), 5000);
  // The date went over as the node it is.
  const std::string current = fixtures::readFile(defaults::domainFile());
  // Searches the raw file text because a date turned into a string would still hold the same
  // characters; only the element with its tags proves that the kind was kept.
  EXPECT_NE(current.find("<date>2024-05-01T10:00:00Z</date>"), std::string::npos) << current;
  // Copying again adds nothing and still counts as stored; a done key is
  // stored with the copy, also when there is nothing to copy.
  EXPECT_EQ(defaults::copyMissing("com.tovarek.pellor", defaults::kAppDomain, "done"), defaults::CopyOutcome::Stored);
  EXPECT_EQ(defaults::getBool("done"), true);
  EXPECT_EQ(defaults::copyMissing("com.example.none", defaults::kAppDomain, "none"), defaults::CopyOutcome::NoSource);
  EXPECT_EQ(defaults::getBool("none"), true);

  // A source that exists but cannot be used as a dictionary counts as no source, the same as a
  // missing file, and not as a failure.
  const struct {
    const char* what;
    const char* source;  // nullptr: no file
    defaults::CopyOutcome outcome;
  } cases[] = {
      {"no earlier domain", nullptr, defaults::CopyOutcome::NoSource},
      {"corrupt earlier domain", "<plist><dict><key>x", defaults::CopyOutcome::NoSource},
      {"earlier domain not a dictionary", "<plist version=\"1.0\"><array/></plist>", defaults::CopyOutcome::NoSource},
  };
  for (const auto& c : cases) {
    // The file is removed before each case, so the one without a source cannot pick up the content
    // of a neighbour if the table is reordered.
    const std::string file = defaults::domainFile("com.example.source");
    ::unlink(file.c_str());
    if (c.source != nullptr) fixtures::writeFile(file, c.source);
    EXPECT_EQ(defaults::copyMissing("com.example.source", defaults::kAppDomain), c.outcome) << c.what;
  }
}

TEST(DefaultsCopy, ATargetThatCannotBeWrittenFails) {
  TestEnv env;
  writeEarlierDomain(env);
  // A directory in the file's place blocks both writing and replacing it even for root, whom
  // permission bits would not stop.
  fixtures::makeDir(defaults::domainFile());  // the current domain cannot be read or replaced
  EXPECT_EQ(defaults::copyMissing("com.tovarek.pellor", defaults::kAppDomain), defaults::CopyOutcome::Failed);
  // The source is missing here too, yet the result is Failed and not NoSource, because the done
  // key itself has to be written to the target.
  EXPECT_EQ(defaults::copyMissing("com.example.none", defaults::kAppDomain, "done"), defaults::CopyOutcome::Failed);
}

TEST(RenameMigration, CarriesThePreferencesOverOnce) {
  TestEnv env;
  Seams seams(env);
  writeEarlierDomain(env);
  ASSERT_TRUE(defaults::set("totalFreed", std::int64_t{5000}));
  RenameMigration::identity();
  EXPECT_EQ(defaults::getBool("permanentDelete"), false);
  EXPECT_EQ(defaults::getInt("totalFreed"), 5000);
  EXPECT_EQ(defaults::getBool("identityMigrated"), true);
  // The earlier file may go only once its values are stored; the next test covers the opposite
  // outcome.
  EXPECT_FALSE(fixtures::exists(env.inHome("Library/Preferences/com.tovarek.pellor.plist")));

  // Once migrated, a domain that reappears is neither read nor removed.
  writeEarlierDomain(env);
  // Opens a gap that a second copy would fill with false. Reading std::nullopt afterwards
  // therefore shows that the reappeared domain was not consulted.
  ASSERT_TRUE(defaults::remove("permanentDelete"));
  RenameMigration::identity();
  EXPECT_EQ(defaults::getBool("permanentDelete"), std::nullopt);
  EXPECT_TRUE(fixtures::exists(env.inHome("Library/Preferences/com.tovarek.pellor.plist")));
}

TEST(RenameMigration, ACopyThatCannotBeStoredKeepsTheEarlierDomain) {
  TestEnv env;
  Seams seams(env);
  writeEarlierDomain(env);
  fixtures::makeDir(defaults::domainFile());
  RenameMigration::identity();
  EXPECT_TRUE(fixtures::exists(env.inHome("Library/Preferences/com.tovarek.pellor.plist")));
  // With the mark left unset the migration counts as not done, which is what lets the later call
  // try again.
  EXPECT_EQ(defaults::get("identityMigrated"), std::nullopt);

  // Once the current domain can be written, the next start finishes the move.
  ASSERT_EQ(::rmdir(defaults::domainFile().c_str()), 0);
  RenameMigration::identity();
  EXPECT_FALSE(fixtures::exists(env.inHome("Library/Preferences/com.tovarek.pellor.plist")));
  // Here the earlier 1000 arrives, since the current domain held no value of its own; compare the
  // 5000 kept in the test above.
  EXPECT_EQ(defaults::getInt("totalFreed"), 1000);
  EXPECT_EQ(defaults::getBool("identityMigrated"), true);
}

TEST(RenameMigration, MovesTheDataFolderOnlyWhenTheCurrentOneIsAbsent) {
  TestEnv env;
  Seams seams(env);
  const std::string earlier = env.inHome("Library/Application Support/Pellor");
  const std::string current = Journal::dir();
  fixtures::writeFile(earlier + "/journal.jsonl", "{\"event\":\"old\"}\n");
  fixtures::writeFile(earlier + "/memory.json", "{}");
  // Starts from looser modes, so the expected 0700 for the folder and 0600 for the journal can
  // only come from the migration tightening 0755 and 0644.
  ASSERT_EQ(::chmod(earlier.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((earlier + "/journal.jsonl").c_str(), 0644), 0);

  RenameMigration::identity();
  EXPECT_FALSE(fixtures::exists(earlier));
  EXPECT_EQ(fixtures::readFile(current + "/journal.jsonl"), "{\"event\":\"old\"}\n");
  EXPECT_TRUE(fixtures::exists(current + "/memory.json"));
  EXPECT_EQ(modeOf(current), 0700u);
  EXPECT_EQ(modeOf(current + "/journal.jsonl"), 0600u);

  // Both present: the earlier folder stays untouched.
  fixtures::writeFile(earlier + "/memory.json", "{\"earlier\":true}");
  RenameMigration::identity();
  EXPECT_EQ(fixtures::readFile(earlier + "/memory.json"), "{\"earlier\":true}");
  EXPECT_EQ(fixtures::readFile(current + "/memory.json"), "{}");
}

TEST(RenameMigration, RemovesTheLeftoversAtEveryStartWithoutFollowingLinks) {
  TestEnv env;
  Seams seams(env);
  // Marks the one-time move as done beforehand, so the removal below is shown not to depend on it.
  ASSERT_TRUE(defaults::set("identityMigrated", true));
  const std::string outside = env.base() + "/outside";
  fixtures::writeFile(outside + "/keep.txt", "keep");
  for (std::string_view rel : RenameMigration::kLeftovers) {
    // Makes each leftover a folder with a file inside, so removing it has to work on a non-empty
    // tree.
    fixtures::writeFile(env.inHome(std::string(rel) + "/inside.bin"), "x");
  }
  // The web data is a link to a folder elsewhere: the link goes, not what it names.
  fixtures::makeLink(outside, env.inHome("Library/WebKit/com.tovarek.pellor/link"));
  RenameMigration::identity();
  for (std::string_view rel : RenameMigration::kLeftovers) {
    EXPECT_FALSE(fixtures::exists(env.inHome(std::string(rel)))) << rel;
  }
  EXPECT_EQ(fixtures::readFile(outside + "/keep.txt"), "keep");
  // Only the listed entries may go; a shared parent such as Caches has to stay.
  EXPECT_TRUE(fixtures::exists(env.inHome("Library/Caches")));
}

TEST(RenameMigration, ReplacesTheEarlierAgentOnlyFromTheApplicationsFolder) {
  const struct {
    const char* what;
    const char* bundle;  // a design path, placed under the system root
    bool replaced;
  } cases[] = {
      {"from the Downloads folder", "/Users/x/Downloads/Zelvan Clean.app", false},
      {"not from a bundle", "", false},
      {"from /Applications", "/Applications/Zelvan Clean.app", true},
      {"from /Applications under another name", "/Applications/Outils/ZC.app", true},
  };
  // Each case gets a fresh environment, so agents and journal records of one case cannot satisfy
  // another.
  for (const auto& c : cases) {
    TestEnv env;
    // An empty path is passed on as it is: placed under the root it would become a real path, and
    // the "not from a bundle" case would be lost.
    const std::string bundle = *c.bundle ? env.inRoot(c.bundle) : std::string();
    Seams seams(env, bundle);
    const std::string earlierAgent = env.inHome("Library/LaunchAgents/com.tovarek.pellor.autoclean.plist");
    launchctl::Agent agent;
    agent.label = "com.tovarek.pellor.autoclean";
    agent.programArguments = {"/Applications/Pellor.app/Contents/MacOS/Pellor", "--autoclean"};
    fixtures::makeDir(env.inHome("Library/LaunchAgents"));
    ASSERT_TRUE(launchctl::writeAgent(earlierAgent, agent));
    // Loads the agent as well as writing its file, so that the failing list request further down
    // means it was unloaded and was not simply never known.
    ASSERT_TRUE(launchctl::run({"bootstrap", launchctl::guiDomain(), earlierAgent}).ok());

    RenameMigration::identity();
    const auto names = testsupport::eventNames(testsupport::journalRecords());
    if (c.replaced) {
      EXPECT_FALSE(fixtures::exists(earlierAgent)) << c.what;
      EXPECT_TRUE(fixtures::exists(AutoClean::agentFile())) << c.what;
      // The order counts: the new agent's registration is journaled first, then the migration that
      // caused it.
      EXPECT_EQ(names, (std::vector<std::string>{"setting_autoclean", "identity_migration"})) << c.what;
      const auto list = launchctl::run({"list", "com.tovarek.pellor.autoclean"});
      EXPECT_FALSE(list.ok()) << c.what;
      const auto migration = testsupport::journalEvents("identity_migration");
      ASSERT_EQ(migration.size(), 1u);
      EXPECT_EQ(migration[0]["autoclean"], true);
    } else {
      EXPECT_TRUE(fixtures::exists(earlierAgent)) << c.what;
      EXPECT_FALSE(fixtures::exists(AutoClean::agentFile())) << c.what;
      EXPECT_TRUE(names.empty()) << c.what;
    }
  }
}

// The last case sets the limit: from a subfolder of /Applications, run() leaves even a foreign
// program alone, whereas identity() in the test above accepts such a place.
TEST(RenameMigration, RunReRegistersAnAgentNamingAnotherProgram) {
  const struct {
    const char* what;
    const char* bundle;
    const char* firstArgument;  // nullptr: the running executable
    bool repaired;
  } cases[] = {
      {"another program", "/Applications/Zelvan Clean.app", "/Applications/Pellor.app/Contents/MacOS/Pellor", true},
      {"no arguments", "/Applications/Zelvan Clean.app", "", true},
      {"the same program", "/Applications/Zelvan Clean.app", nullptr, false},
      {"started elsewhere", "/Applications/Outils/Zelvan Clean.app", "/x/Pellor", false},
  };
  for (const auto& c : cases) {
    TestEnv env;
    Seams seams(env, env.inRoot(c.bundle));
    launchctl::Agent agent;
    agent.label = std::string(AutoClean::kLabel);
    // The null pointer has to be tested before the character it points to is read. An empty string
    // matches neither branch and leaves programArguments empty, which is the "no arguments" case.
    if (c.firstArgument == nullptr) {
      agent.programArguments = {platform::executablePath(), "--autoclean"};
    } else if (*c.firstArgument) {
      agent.programArguments = {c.firstArgument, "--autoclean"};
    }
    fixtures::makeDir(env.inHome("Library/LaunchAgents"));
    ASSERT_TRUE(launchctl::writeAgent(AutoClean::agentFile(), agent));

    RenameMigration::run();
    const auto names = testsupport::eventNames(testsupport::journalRecords());
    if (c.repaired) {
      // Repairing journals setting_autoclean twice before rename_migration, against once when
      // identity() replaces the earlier agent.
      EXPECT_EQ(names, (std::vector<std::string>{"setting_autoclean", "setting_autoclean", "rename_migration"}))
          << c.what;
      EXPECT_EQ(launchctl::readAgent(AutoClean::agentFile())->programArguments.at(0), platform::executablePath())
          << c.what;
    } else {
      EXPECT_TRUE(names.empty()) << c.what;
    }
  }
}

// Run from an install, a weekly agent that names another program (the
// build tree's, which `make clean` removes) is registered again with the
// installed launcher; one that names the launcher already is left alone.
TEST(RenameMigration, RunFromAnInstallPointsTheAgentAtTheLauncher) {
  for (const bool already : {false, true}) {
    TestEnv env;
    const std::string prefix = env.inRoot("/usr/local");
    // makeInstall builds the tree under the prefix, and its result serves as the main bundle, so
    // run() believes it was started from that install.
    Seams seams(env, fixtures::makeInstall(prefix));
    const std::string launcher = prefix + "/bin/zelvanclean";
    launchctl::Agent agent;
    agent.label = std::string(AutoClean::kLabel);
    agent.programArguments = {already ? launcher : env.inHome("src/build/Zelvan Clean.app/Contents/MacOS/ZelvanClean"),
                              "--autoclean"};
    fixtures::makeDir(env.inHome("Library/LaunchAgents"));
    ASSERT_TRUE(launchctl::writeAgent(AutoClean::agentFile(), agent));

    RenameMigration::run();
    // Holds in both passes: the whole argument list is compared, so --autoclean must survive the
    // repair and an agent that is already right must come out unchanged.
    EXPECT_EQ(launchctl::readAgent(AutoClean::agentFile())->programArguments,
              (std::vector<std::string>{launcher, "--autoclean"}))
        << already;
    const auto names = testsupport::eventNames(testsupport::journalRecords());
    if (already) {
      EXPECT_TRUE(names.empty());
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"setting_autoclean", "setting_autoclean", "rename_migration"}));
    }
  }
}

}  // namespace
