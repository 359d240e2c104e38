/*
 * Checks how Library entries are tied to applications, first through tables of names and then
 * through bundles and Library folders created on disk for each test. The installed identifiers are
 * gathered once and kept in a process-wide cache, so a bundle created after the first query stays
 * unseen until the cache is reset or sixty seconds pass on the clock. Tests therefore build their
 * files first and query afterwards, or reset in between. Results are compared as exact sets of
 * paths, with size and folder-order checks beside them where duplicates and order matter.
 */
#include "engine/Leftovers.hpp"

#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/MainBundle.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Set = std::set<std::string>;

// 100 × 1,048,576 bytes. A folder has to exceed this in allocated space, not merely reach it,
// before bigLibraryOrphans reports it.
constexpr std::int64_t MiB100 = 104'857'600;

// Each test has its own home and system root: forget what an earlier test
// cached and use the real clock unless a test sets its own.
class LeftoversTest : public ::testing::Test {
 protected:
  // The env member is constructed before SetUp runs and destroyed after TearDown, so both resets
  // happen while this test's folders are the current ones.
  void SetUp() override {
    Leftovers::resetCacheForTests();
    Leftovers::setClockForTests(nullptr);
  }
  // Runs even when an ASSERT has ended the test early. Tests that install fakeClock rely on this
  // to put the real clock back.
  void TearDown() override {
    Leftovers::resetCacheForTests();
    Leftovers::setClockForTests(nullptr);
  }

  // The tests compare these strings directly with the reported paths, so the finder has to return
  // paths spelled from the same home prefix, without resolving or normalising them differently.
  std::string lib(const std::string& rel) const { return env.inHome("Library/" + rel); }

  testsupport::TestEnv env;
};

// The index in Leftovers::folders of the Library folder holding `path`.
size_t folderIndex(const std::string& home, const std::string& path) {
  // The path has to lie below this prefix. The prefix is only measured, not compared, and a path
  // shorter than it makes substr throw std::out_of_range.
  std::string prefix = home + "/Library/";
  std::string rest = path.substr(prefix.size());
  // "Preferences/a.plist" gives "Preferences". Without a slash, find returns npos and the whole
  // rest is taken as the folder.
  std::string folder = rest.substr(0, rest.find('/'));
  auto it = std::find(Leftovers::folders.begin(), Leftovers::folders.end(), folder);
  // An unknown folder gives folders.size(), one past the last valid index, so such a path sorts
  // behind those in known folders.
  return static_cast<size_t>(it - Leftovers::folders.begin());
}

// Compares neighbours with "less or equal", so entries of one folder may come in any order among
// themselves. Starting at 1 lets empty and single-element lists pass without computing size() - 1
// on an unsigned zero.
void expectFolderOrder(const std::string& home, const std::vector<std::string>& paths) {
  for (size_t k = 1; k < paths.size(); ++k) {
    EXPECT_LE(folderIndex(home, paths[k - 1]), folderIndex(home, paths[k])) << paths[k - 1] << " / " << paths[k];
  }
}

// Drops order and duplicates. A path reported twice is invisible in the set, which is why several
// tests also compare the sizes.
Set asSet(const std::vector<std::string>& v) { return Set(v.begin(), v.end()); }

// The test clock: a fixed point that tests move by hand.
std::chrono::steady_clock::time_point fakeNow;
// Reads the global at each call, so assigning fakeNow takes effect at once without installing the
// clock again.
std::chrono::steady_clock::time_point fakeClock() { return fakeNow; }

}  // namespace

// Pins how an entry name becomes a lowercase identifier, or nothing. At least three parts are
// needed, and the first has to be an accepted top-level domain: "group.com.example.shared" fails
// because "group" is not one.
TEST(LeftoversBundleID, NamesTable) {
  struct Row {
    const char* name;
    std::optional<std::string> id;
  };
  // ".plist" is tried before ".savedState". "com.example.app.savedState.plist" therefore loses
  // both, while "com.example.app.plist.savedState" does not end in ".plist" when that is tried,
  // and keeps it. A team prefix is exactly ten uppercase letters or digits, and what follows must
  // still have three parts. Removing it also drops empty parts: "A1B2C3D4E5.com..example.tool"
  // becomes "com.example.tool", whereas "com..example.tool" without a prefix keeps its double dot.
  const Row rows[] = {
      // stripped suffixes, in order, each once, case-sensitive
      {"com.example.App.plist", "com.example.app"},
      {"com.example.app.savedState", "com.example.app"},
      {"com.example.app.binarycookies", "com.example.app"},
      {"com.example.app.savedState.plist", "com.example.app"},
      {"com.example.app.plist.savedState", "com.example.app.plist"},
      {"com.example.tool.plist.plist", "com.example.tool.plist"},
      {"com.example.App.PLIST", "com.example.app.plist"},
      {".plist", std::nullopt},
      // developer team prefixes
      {"A1B2C3D4E5.com.example.Tool-setapp", "com.example.tool-setapp"},
      {"A1B2C3D4E5.com.example.MyApp", "com.example.myapp"},
      {"A1B2C3D4E5.com.example.tool.plist", "com.example.tool"},
      {"A1B2C3D4E5.com..example.tool", "com.example.tool"},
      {"A1B2C3D4E5..com.example.tool", "com.example.tool"},
      {"a1b2c3d4e5.com.example.tool", std::nullopt},
      {"A1B2C3D4E5.com.example", std::nullopt},
      {"A1B2C3D4E.com.example.tool", std::nullopt},
      {"A1B2C3D4E5F.com.example.tool", std::nullopt},
      {"A1B2-3D4E5.com.example.tool", std::nullopt},
      {"ABCDEFGHIJ.org.example.tool", "org.example.tool"},
      {"0123456789.io.example.tool", "io.example.tool"},
      {"A1B2C3D4E5.com.apple.Safari", std::nullopt},
      // Apple's own identifiers
      {"com.apple.Safari.plist", std::nullopt},
      {"COM.APPLE.Tool.x", std::nullopt},
      {"com.applesauce.tool", "com.applesauce.tool"},
      // too few parts, unknown top-level domains, plain names
      {"plain", std::nullopt},
      {"", std::nullopt},
      {"Old Tool Data", std::nullopt},
      {"com.example", std::nullopt},
      {"group.com.example.shared", std::nullopt},
      {"uk.co.example", std::nullopt},
      {"xyz.example.tool", std::nullopt},
      // case and dots as written
      {"Com.Example.Tool", "com.example.tool"},
      {"com..example.tool", "com..example.tool"},
      {"com.example.tool.", "com.example.tool."},
      {"com.example.My Tool", "com.example.my tool"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Leftovers::bundleID(row.name), row.id) << "name: " << row.name;
  }
  // Runs each accepted domain in two spellings. "com.Example.Tool" and "COM.EXAMPLE.TOOL" both
  // have to give "com.example.tool", so the domain check must ignore case too.
  for (const char* tld : {"com", "org", "io", "net", "de", "fr", "co", "app", "ai", "dev", "me"}) {
    std::string name = std::string(tld) + ".Example.Tool";
    EXPECT_EQ(Leftovers::bundleID(name), std::string(tld) + ".example.tool") << name;
    std::string upper = name;
    // std::toupper is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Leftovers::bundleID(upper), std::string(tld) + ".example.tool") << upper;
  }
}

// Pins when an identifier counts as part of an installed application: it is equal, one extends the
// other by a dot, both share their first two parts, or it continues an installed one with "-".
// Both sides are lowercase here, the form bundleID and installedBundleIDs deliver.
TEST(LeftoversBelongs, Table) {
  struct Row {
    const char* id;
    Set installed;
    bool belongs;
  };
  // Parts are compared whole: "com.examplex.tool" has the vendor "com.examplex", which differs
  // from "com.example" although the text begins alike. "org.other.tool" does not cover
  // "com.other.tool" either, because the domain belongs to the vendor. An empty installed set
  // matches nothing.
  const Row rows[] = {
      {"com.example.app", {"com.example.app"}, true},
      {"com.example.app.helper", {"com.example.app"}, true},    // sub-identifier of an installed one
      {"com.example", {"com.example.app"}, true},               // an installed one is its sub-identifier
      {"com.example.tool", {"com.example.other"}, true},        // same vendor
      {"com.exam.tool", {"com.example.other"}, false},
      {"com.examplex.tool", {"com.example.app"}, false},        // vendor only as a text prefix
      {"com.other.tool", {"com.example.app", "org.other.tool"}, false},
      {"tool-helper", {"tool"}, true},                          // "-" after an installed identifier
      {"com.example-tool.x", {"com.example"}, true},
      {"tool", {"tool-helper"}, false},                         // "-" counts one way only
      {"tool", {"toolbox"}, false},
      {"toolbox", {"tool"}, false},
      {"tool", {"tool.helper"}, true},                          // one part: the vendor is the whole identifier
      {"com.example.app", {}, false},
      {"", {}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Leftovers::belongs(row.id, row.installed), row.belongs) << "id: " << row.id;
  }
}

// The label joins the last part of the identifier, the second part as vendor, and the containing
// folder, keeping the case as written. "com.example.tool.agent.plist" gives "agent" and "example";
// the middle part "tool" is dropped.
TEST_F(LeftoversTest, DisplayNameTable) {
  struct Row {
    std::string rel;  // inside ~/Library
    std::string label;
  };
  // A name that yields no identifier is shown whole, suffix included, as "notes.plist" and
  // "com.apple.finder.plist" show. An entry directly in Library takes "Library" as its folder.
  const Row rows[] = {
      {"Application Support/com.example.Tool", "Tool \u2014 example (Application Support)"},
      {"Group Containers/A1B2C3D4E5.com.example.MyApp", "MyApp \u2014 example (Group Containers)"},
      {"Containers/Com.Example.Tool-setapp", "Tool-setapp \u2014 example (Containers)"},
      {"Preferences/com.example.Tool.plist", "Tool \u2014 example (Preferences)"},
      {"Saved Application State/com.example.Tool.savedState", "Tool \u2014 example (Saved Application State)"},
      {"HTTPStorages/com.example.Tool.binarycookies", "Tool \u2014 example (HTTPStorages)"},
      {"LaunchAgents/com.example.tool.agent.plist", "agent \u2014 example (LaunchAgents)"},
      {"Old Tool Data", "Old Tool Data (Library)"},
      {"Preferences/notes.plist", "notes.plist (Preferences)"},
      {"Preferences/com.apple.finder.plist", "com.apple.finder.plist (Preferences)"},
  };
  // The test creates none of these entries, so the label has to come from the path text alone.
  for (const auto& row : rows) {
    EXPECT_EQ(Leftovers::displayName(lib(row.rel)), row.label) << row.rel;
  }
}

// The folders are /Applications with its Utilities and Setapp subfolders, /System/Applications
// with its Utilities, and Applications in the home. Each is listed one level deep, so a bundle in
// another subfolder such as Games is missed.
TEST_F(LeftoversTest, InstalledIDsComeFromTheSixFoldersAndEmbeddedBundles) {
  const std::string alpha = env.inRoot("/Applications/Alpha.app");
  fixtures::makeBundle(alpha, {{"CFBundleIdentifier", "com.example.Alpha"}});
  fixtures::makeBundle(alpha + "/Contents/PlugIns/Share.appex", {{"CFBundleIdentifier", "com.example.alpha.share"}});
  // Written with a binary Info.plist, while the bundles before it use the text form. Both have to
  // be readable, or the application's own entries would look like leftovers.
  fixtures::makeBundle(alpha + "/Contents/Library/LoginItems/Launcher.app",
                       {{"CFBundleIdentifier", "com.example.alpha.Launcher"}}, /*binary=*/true);
  // An embedded bundle needs no particular suffix, unlike one lying directly in an application
  // folder, where "NotAnApp" is passed over for lacking ".app".
  fixtures::makeBundle(alpha + "/Contents/Helpers/helper", {{"CFBundleIdentifier", "com.example.alpha.helper"}});
  fixtures::makeBundle(alpha + "/Contents/Frameworks/Kit.framework", {{"CFBundleIdentifier", "com.example.kit"}},
                       false, /*flat=*/true);
  // Contents/Resources is not searched for embedded bundles, so this identifier has to stay out
  // although the bundle is well formed.
  fixtures::makeBundle(alpha + "/Contents/Resources/Other.app", {{"CFBundleIdentifier", "com.example.resource"}});
  fixtures::makeBundle(env.inRoot("/Applications/Utilities/Util.app"), {{"CFBundleIdentifier", "org.util.Tool"}},
                       /*binary=*/true);
  fixtures::makeBundle(env.inRoot("/System/Applications/Notes.app"), {{"CFBundleIdentifier", "com.apple.Notes"}});
  fixtures::makeBundle(env.inRoot("/System/Applications/Utilities/Terminal.app"),
                       {{"CFBundleIdentifier", "com.apple.Terminal"}}, /*binary=*/true);
  fixtures::makeBundle(env.inHome("Applications/Mine.app"), {{"CFBundleIdentifier", "io.mine.App"}});
  fixtures::makeBundle(env.inRoot("/Applications/Setapp/Set.app"), {{"CFBundleIdentifier", "com.setapp.Thing"}});
  // Not found: deeper folders, names without ".app", bundles without identifier.
  fixtures::makeBundle(env.inRoot("/Applications/Games/Deep.app"), {{"CFBundleIdentifier", "com.example.deep"}});
  fixtures::makeBundle(env.inRoot("/Applications/NotAnApp"), {{"CFBundleIdentifier", "net.notanapp.x"}});
  fixtures::makeBundle(env.inRoot("/Applications/NoID.app"), {{"CFBundleName", "NoID"}});
  // An unreadable plist must not end the scan or hide what the bundle contains: the plug-in placed
  // inside Broken.app below is still expected.
  fixtures::writeFile(env.inRoot("/Applications/Broken.app/Contents/Info.plist"), "<?xml garbage");
  // Has the right suffix but is a plain file. The scan has to get past it and still deliver the
  // other bundles.
  fixtures::writeFile(env.inRoot("/Applications/File.app"), "not a folder");
  fixtures::makeBundle(env.inRoot("/Applications/Broken.app/Contents/PlugIns/Ok.appex"),
                       {{"CFBundleIdentifier", "com.example.insidebroken"}});

  const Set ids = Leftovers::installedBundleIDs();
  // Tests membership instead of the exact set, because identifiers of running applications are
  // included as well and those depend on the machine.
  for (const char* want : {"com.example.alpha", "com.example.alpha.share", "com.example.alpha.launcher",
                           "com.example.alpha.helper", "com.example.kit", "org.util.tool", "com.apple.notes",
                           "com.apple.terminal", "io.mine.app", "com.setapp.thing", "com.example.insidebroken"}) {
    EXPECT_TRUE(ids.count(want)) << want;
  }
  // "com.example.Alpha" is listed as unwanted because identifiers are stored in lowercase only;
  // its lowercase form is required above.
  for (const char* unwanted : {"com.example.resource", "com.example.deep", "net.notanapp.x", "com.example.Alpha"}) {
    EXPECT_FALSE(ids.count(unwanted)) << unwanted;
  }
  for (const auto& id : ids) {
    EXPECT_EQ(id.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << id;
  }
}

TEST_F(LeftoversTest, InstalledIDsIncludeARunningApplication) {
  // Outside every application folder: only the running process makes it known.
  const std::string bundle = env.inRoot("/opt/Runner.app");
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.example.Runner"}}, /*binary=*/true);
  // This query also fills the cache with a set that lacks the runner.
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.runner"));

  // Being a local, the process object lives until the end of the test and so outlasts the queries
  // below.
  fixtures::FakeProcess runner(bundle + "/Contents/MacOS/runner");
  ASSERT_GT(runner.pid(), 0);
  // Needed because the set cached a moment ago is far younger than sixty seconds and would be
  // returned again without looking at the processes.
  Leftovers::resetCacheForTests();
  EXPECT_TRUE(Leftovers::installedBundleIDs().count("com.example.runner"));

  // The orphan test sees it too: its Library entries are not leftovers.
  fixtures::makeDir(lib("Application Support/com.example.Runner"));
  // Not expected as an orphan: it shares the vendor "com.example" with the running application.
  // Only org.gone.Tool has nothing in common with it.
  fixtures::makeDir(lib("Application Support/com.example.gone"));
  fixtures::makeDir(lib("Application Support/org.gone.Tool"));
  EXPECT_EQ(Leftovers::orphans(), std::vector<std::string>{lib("Application Support/org.gone.Tool")});
}

TEST_F(LeftoversTest, InstalledIDsAreCachedForSixtySeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // 1000 hours after the clock's zero, far beyond the sixty-second lifetime, so even a zero stamp
  // would count as expired.
  const auto base = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
  // Set before the clock is installed, so that the first query stamps the cache with base.
  fakeNow = base;
  Leftovers::setClockForTests(&fakeClock);
  fixtures::makeBundle(env.inRoot("/Applications/First.app"), {{"CFBundleIdentifier", "com.example.first"}});
  ASSERT_TRUE(Leftovers::installedBundleIDs().count("com.example.first"));

  // Installed within the minute: not seen.
  fixtures::makeBundle(env.inRoot("/Applications/Second.app"), {{"CFBundleIdentifier", "com.example.second"}});
  fakeNow = base + seconds(59);
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.second"));
  // The query at 59 seconds must not have renewed the stamp. If it had, the set would still be
  // fresh at 60 seconds and the next step would fail.
  fakeNow = base + seconds(60) - milliseconds(1);
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.second"));
  // At 60 seconds the folders are listed again, and the stamp moves.
  fakeNow = base + seconds(60);
  // An age of exactly 60 seconds counts as expired. The new stamp is base + 60, so the next
  // listing is due at base + 120.
  EXPECT_TRUE(Leftovers::installedBundleIDs().count("com.example.second"));

  // A stamp in the future counts as fresh.
  fixtures::makeBundle(env.inRoot("/Applications/Third.app"), {{"CFBundleIdentifier", "com.example.third"}});
  // The clock now stands 60 seconds before the stamp, an age of -60 seconds. The cached set is
  // kept and its stamp stays at base + 60, which the next two steps depend on.
  fakeNow = base;
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.third"));
  fakeNow = base + seconds(119);
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.third"));
  fakeNow = base + seconds(120);
  EXPECT_TRUE(Leftovers::installedBundleIDs().count("com.example.third"));

  // Removal is seen only after the minute as well.
  fs::remove_all(env.inRoot("/Applications/First.app"));
  // The last listing was at base + 120, so the set is 30 seconds old here and 60 seconds old at
  // base + 180.
  fakeNow = base + seconds(150);
  EXPECT_TRUE(Leftovers::installedBundleIDs().count("com.example.first"));
  fakeNow = base + seconds(180);
  EXPECT_FALSE(Leftovers::installedBundleIDs().count("com.example.first"));
}

TEST_F(LeftoversTest, InstalledIDsServeSeveralThreadsAtOnce) {
  fixtures::makeBundle(env.inRoot("/Applications/One.app"), {{"CFBundleIdentifier", "com.example.one"}});
  fixtures::makeBundle(env.inHome("Applications/Two.app"), {{"CFBundleIdentifier", "com.example.two"}}, true);
  // Sized up front and never resized while the threads run. Each thread writes only its own
  // element, so the vector needs no lock.
  std::vector<Set> seen(8);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < seen.size(); ++k) {
    // k is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&seen, k] {
      for (int round = 0; round < 20; ++round) {
        // Rounds 0, 5, 10 and 15 empty the shared cache, so fresh scans and resets overlap with
        // reads in the other threads.
        if (round % 5 == 0) Leftovers::resetCacheForTests();
        seen[k] = Leftovers::installedBundleIDs();
        // Stops at the first incomplete set and leaves it in seen[k] for the checks after the
        // join. Going on would let a later complete set overwrite the evidence.
        if (!seen[k].count("com.example.one") || !seen[k].count("com.example.two")) return;
      }
    });
  }
  // Joining makes the results safe to read here. It is also required because destroying a joinable
  // std::thread terminates the program.
  for (auto& t : threads) t.join();
  for (const Set& ids : seen) {
    EXPECT_TRUE(ids.count("com.example.one"));
    EXPECT_TRUE(ids.count("com.example.two"));
  }
}

// Entries are orphans when their name gives an identifier and that identifier belongs to no
// installed application. The installed vendors here are com.keep, net.plug, org.binary and
// io.home, and the orphans use com.gone and fr.ancien.
TEST_F(LeftoversTest, OrphansAreEntriesOfNoInstalledApplication) {
  const std::string keep = env.inRoot("/Applications/Keep.app");
  fixtures::makeBundle(keep, {{"CFBundleIdentifier", "com.keep.App"}});
  fixtures::makeBundle(keep + "/Contents/PlugIns/Ext.appex", {{"CFBundleIdentifier", "net.plug.ext"}});
  fixtures::makeBundle(env.inRoot("/Applications/Bin.app"), {{"CFBundleIdentifier", "org.binary.Tool"}},
                       /*binary=*/true);
  fixtures::makeBundle(env.inHome("Applications/Home.app"), {{"CFBundleIdentifier", "io.home.thing"}});

  const std::vector<std::string> orphanRels = {
      "Application Support/com.gone.Tool",
      "Containers/com.gone.Tool",
      "Group Containers/A1B2C3D4E5.com.gone.shared",
      "Preferences/com.gone.Tool.plist",
      "Preferences/fr.ancien.Outil.plist",
      "Application Scripts/com.gone.Tool",
      "HTTPStorages/com.gone.Tool.binarycookies",
      "Saved Application State/com.gone.Tool.savedState",
      "WebKit/com.gone.Tool",
      "LaunchAgents/com.gone.tool.agent.plist",
  };
  // Two entries are kept for reasons in their names: "A1B2C3D4E5.com.keep.shared" shares the
  // vendor com.keep once the team prefix is removed, and "group.com.gone.x" gives no identifier
  // because "group" is not an accepted domain.
  const std::vector<std::string> keptRels = {
      "Application Support/com.keep.App",      // installed
      "Application Support/com.keep.Other",    // same vendor
      "Application Support/Plain Folder",      // no identifier
      "Caches/com.gone.Tool",                  // Caches are not scanned
      "Logs/com.gone.Tool",                    // Logs neither
      "Containers/org.binary.Tool",            // binary Info.plist
      "Group Containers/A1B2C3D4E5.com.keep.shared",
      "Group Containers/group.com.gone.x",
      "Preferences/com.apple.finder.plist",
      "Preferences/io.home.thing.plist",       // the home folder's Applications
      "Preferences/net.plug.ext.plist",        // an embedded plug-in
      "LaunchAgents/com.keep.App.helper.plist",
  };
  // Names containing ".plist" become files and the rest folders, so the expected orphans include
  // both kinds of entry.
  for (const auto& rel : orphanRels) {
    if (rel.find(".plist") != std::string::npos) {
      fixtures::writeFile(lib(rel), "x");
    } else {
      fixtures::makeDir(lib(rel));
    }
  }
  for (const auto& rel : keptRels) fixtures::makeDir(lib(rel));
  fixtures::makeDir(lib("com.gone.Tool"));  // directly in ~/Library: not one of the folders

  const auto found = Leftovers::orphans();
  Set expected;
  for (const auto& rel : orphanRels) expected.insert(lib(rel));
  EXPECT_EQ(asSet(found), expected);
  // Catches a path reported twice, which the set comparison cannot show.
  EXPECT_EQ(found.size(), expected.size());
  expectFolderOrder(env.home(), found);
}

TEST_F(LeftoversTest, OrphansOfAMissingLibraryAreNone) {
  // An escaping exception would fail the test, so all three searches have to treat absent folders
  // as empty ones.
  EXPECT_TRUE(Leftovers::orphans().empty());
  EXPECT_TRUE(Leftovers::bigLibraryOrphans().empty());
  EXPECT_TRUE(Leftovers::related("com.example.tool", "Tool").empty());
}

// A folder directly in Library is reported when its name fits the vendor of some leftover,
// contains no name found in /Applications, and its allocated size is over the limit. Every case
// below changes one of these or the kind of entry.
TEST_F(LeftoversTest, BigLibraryOrphansFollowNameRulesAndTheAllocatedBoundary) {
  // Installed: two bundles and two entries of /Applications that are not bundles.
  fixtures::makeBundle(env.inRoot("/Applications/Keeper.app"), {{"CFBundleIdentifier", "com.keeper.app"}});
  fixtures::makeBundle(env.inRoot("/Applications/Installed.app"), {{"CFBundleIdentifier", "com.livevendor.app"}},
                       /*binary=*/true);
  // Even entries that are not bundles protect their names: this keeps "Some Thing BigCo" out, and
  // readme.txt, without its extension, keeps "readme bigco" out.
  fixtures::makeDir(env.inRoot("/Applications/Some Thing"));
  fixtures::writeFile(env.inRoot("/Applications/readme.txt"), "x");
  // Leftovers give the vendors "oldvendor", "bigco" and "pellor"; "abc" is too short.
  fixtures::writeFile(lib("Preferences/com.oldvendor.Tool.plist"), "x");
  // The vendor is the second part of the identifier, here "bigco". It is also the only vendor
  // containing "big", which is what gets the folder "Big" reported.
  fixtures::makeDir(lib("Containers/com.bigco.Thing"));
  fixtures::makeDir(lib("Application Support/com.abc.x"));
  fixtures::makeDir(lib("Application Support/com.pellor.old"));
  fixtures::writeFile(lib("Preferences/com.livevendor.app.plist"), "x");  // installed: no vendor

  // One file a block over 100 MiB, hard-linked into every big folder (each
  // link counts in full), one of exactly 100 MiB, and one block.
  const std::string store = env.base() + "/store";
  // One byte occupies one allocation block, whose size depends on the file system and is therefore
  // measured.
  fixtures::makeFile(store + "/one", 1);
  const std::int64_t block = fixtures::allocated(store + "/one");
  // A file system may hold tiny files without allocating blocks. With zero here, the file "over"
  // the limit could not be told from the exact one.
  ASSERT_GT(block, 0);
  // A busy file system may split a large file into more extents than the
  // inode holds and count an extra index block; write again until the
  // allocation is exactly the data.
  auto exactly = [&](const std::string& path, std::int64_t bytes, std::int64_t want) {
    // The file is removed each time so that space is allocated anew. Removing a missing file is no
    // error, so the first attempt needs no special case.
    for (int attempt = 0; attempt < 5; ++attempt) {
      fs::remove(path);
      fixtures::makeFile(path, bytes);
      if (fixtures::allocated(path) == want) return true;
    }
    return false;
  };
  // 104,857,601 bytes spill one byte into a further block, so "over" has to occupy MiB100 + block.
  // Both sizes must be exact, or the boundary checks below would prove nothing.
  if (!exactly(store + "/exact", MiB100, MiB100) || !exactly(store + "/over", MiB100 + 1, MiB100 + block)) {
    GTEST_SKIP() << "this file system does not allocate whole data blocks only";
  }
  // Hard links let many folders appear large while the data is stored once. They require the store
  // and the Library to be on the same file system.
  auto big = [&](const std::string& name) {
    fixtures::makeDir(lib(name));
    fs::create_hard_link(store + "/over", lib(name + "/data"));
  };
  // These folders all hold the same amount of data, so the name alone decides. "Pellor" stays out
  // although com.pellor.old makes it a leftover vendor, and "com.applesauce.oldvendor" stays out
  // although bundleID accepts "com.applesauce.tool": the two name rules are not interchangeable.
  for (const char* name : {"OldVendor Data", "bigco", "Big", "OLDVENDOR",
                           // never reported:
                           "Keeper OldVendor", "Some Thing BigCo", "readme bigco", "Other Stuff", "abc stuff",
                           "LiveVendor Cache", "Pellor", "Zelvan Clean", ".oldvendor", "com.apple.oldvendor",
                           "com.applesauce.oldvendor"}) {
    big(name);
  }
  // Name and size would both qualify, leaving the kind of entry as the only reason to pass it
  // over.
  fs::create_hard_link(store + "/over", lib("oldvendor-file"));                 // not a folder
  // Following the link would report the data of "OldVendor Data" a second time under another path.
  fs::create_directory_symlink(lib("OldVendor Data"), lib("oldvendor-link"));  // a link, not a folder
  // Its length is 800 MiB but almost nothing is allocated, so a search that measured length would
  // report it wrongly.
  fixtures::makeSparse(lib("OldVendor Sparse/huge"), 8 * MiB100);              // logical size only
  fixtures::makeDir(lib("OldVendor Exact"));
  fs::create_hard_link(store + "/exact", lib("OldVendor Exact/data"));
  // Confirms that the folder's own blocks are not counted. Otherwise the total would already be
  // over the limit.
  ASSERT_EQ(Files::size(lib("OldVendor Exact")), MiB100);

  const Set reported = {lib("OldVendor Data"), lib("bigco"), lib("Big"), lib("OLDVENDOR")};
  auto found = Leftovers::bigLibraryOrphans();
  EXPECT_EQ(asSet(found), reported);
  EXPECT_EQ(found.size(), reported.size());

  // Exactly 100 MiB allocated is not reported; one block more is.
  fs::create_hard_link(store + "/one", lib("OldVendor Exact/more"));
  ASSERT_EQ(Files::size(lib("OldVendor Exact")), MiB100 + block);
  // The enlarged folder has to appear without a cache reset, so sizes must be measured on each
  // call even though the installed identifiers are cached.
  found = Leftovers::bigLibraryOrphans();
  EXPECT_EQ(std::count(found.begin(), found.end(), lib("OldVendor Exact")), 1);
  EXPECT_EQ(found.size(), reported.size() + 1);
}

// Matching here is stricter than in belongs: an entry must equal the identifier or extend it by a
// dot. A shared vendor is not enough, since these entries are proposed for one particular
// application.
TEST_F(LeftoversTest, RelatedFindsAnApplicationsEntriesByIdentifierThenName) {
  const std::vector<std::string> byID = {
      "Application Support/com.example.Tool",
      "Caches/com.example.tool",
      "Caches/com.example.tool.helper",
      "Containers/A1B2C3D4E5.com.example.tool",
      "Group Containers/A1B2C3D4E5.com.example.tool.shared",
      "Preferences/com.example.Tool.plist",
      "HTTPStorages/com.example.Tool.binarycookies",
      "Saved Application State/com.example.Tool.savedState",
      "WebKit/com.example.Tool",
      "Logs/com.example.tool",
      "LaunchAgents/com.example.tool.agent.plist",
  };
  // A name match covers the whole name, ignoring case and an extension such as ".log" or ".plist".
  const std::vector<std::string> byName = {
      "Application Support/Tool",
      "Logs/Tool.log",
      "Preferences/tool.plist",
      "Application Scripts/TOOL",
  };
  // "com.example.toolbox" continues without a dot, "com.example" is the parent and not a part of
  // the tool, and "com.example.other" only shares the vendor. "Tool Extra" and "Toolkit" merely
  // begin with the name.
  const std::vector<std::string> neither = {
      "Caches/com.example.toolbox",
      "Caches/com.example",
      "Containers/com.example.other",
      "Preferences/Tool Extra.plist",
      "Preferences/Toolkit",
      "Application Support/com.other.tool",
  };
  // The list holds pointers, so looping over the three vectors copies none of them.
  for (const auto* list : {&byID, &byName, &neither}) {
    for (const auto& rel : *list) fixtures::makeDir(lib(rel));
  }
  fixtures::makeDir(lib("com.example.tool"));  // not in one of the folders

  Set expected;
  for (const auto* list : {&byID, &byName}) {
    for (const auto& rel : *list) expected.insert(lib(rel));
  }
  // The identifier is passed in mixed case and still has to find the lowercase entries. Results
  // come back in folder order, with identifier and name matches interleaved.
  auto found = Leftovers::related("com.example.Tool", "Tool");
  EXPECT_EQ(asSet(found), expected);
  EXPECT_EQ(found.size(), expected.size());
  expectFolderOrder(env.home(), found);

  // Without an identifier only names count; a name of three letters matches nothing.
  Set namesOnly;
  for (const auto& rel : byName) namesOnly.insert(lib(rel));
  EXPECT_EQ(asSet(Leftovers::related("", "Tool")), namesOnly);
  fixtures::makeDir(lib("Application Support/Kit"));
  // "Kit" has an exactly matching folder, so only its length rules it out; "Tool" with four
  // letters is long enough.
  EXPECT_TRUE(Leftovers::related("", "Kit").empty());

  // An Apple application is matched by name only; blanks in names are kept.
  fixtures::makeDir(lib("Application Support/com.apple.Notes"));
  fixtures::writeFile(lib("Preferences/com.apple.Notes.plist"), "x");
  fixtures::makeDir(lib("Containers/Notes"));
  // com.apple.Notes yields no usable identifier, so neither entry carrying it is returned. Only
  // the folder named "Notes" is left.
  EXPECT_EQ(Leftovers::related("com.apple.Notes", "Notes"), std::vector<std::string>{lib("Containers/Notes")});
  fixtures::makeDir(lib("Application Support/My Tool"));
  fixtures::makeDir(lib("Application Support/MyTool"));
  // "MyTool" differs only by the blank and must not be returned.
  EXPECT_EQ(Leftovers::related("", "My Tool"), std::vector<std::string>{lib("Application Support/My Tool")});
}

// A home holding other vendors' entries and this program's own files: an
// identifier the reader does not accept as it stands matches none of them,
// and neither does a name shaped like an identifier.
TEST_F(LeftoversTest, HostileIdentifiersProposeNothing) {
  // The entries are built so that a loosely read identifier would reach them: "com" extended by a
  // dot, for example, would cover com.other.app, com.vendor.agent and more.
  for (const char* rel : {"Application Support/com.other.app", "Containers/com.other.app",
                          "Preferences/com.other.app.plist", "Preferences/org.vendor.tool.plist",
                          "Group Containers/ABCDE12345.io.vendor.group", "LaunchAgents/com.vendor.agent.plist",
                          "HTTPStorages/com.example.binarycookies", "Preferences/com.tovarek.zelvanclean.plist",
                          "Application Support/Zelvan Clean"}) {
    fixtures::makeDir(lib(rel));
  }
  struct Row {
    const char* id;
    const char* name;
  };
  // An identifier is accepted only if the reader returns it unchanged apart from case.
  // "ABCDE12345.com.other.app" would be shortened to "com.other.app" and so name another
  // application's entries, and "com.other.app.plist.plist" would lose one suffix. Refusing both
  // keeps the search from acting on an identifier other than the one given.
  const Row rows[] = {
      {"com", "Hostile"},      {"org", "Hostile"},     {"io", "Hostile"},     {"COM", "Hostile"},
      {"", "Hostile"},         {"com.", "Hostile"},    {".com", "Hostile"},   {"com..", "Hostile"},
      {"a b", "Hostile"},      {" com", "Hostile"},    {"com.other", "Hostile"}, {"COM.OTHER", "Hostile"},
      {"com.example", "Hostile"},
      // The reader would shorten these: they do not name what they seem to.
      {"com.other.app.plist.plist", "Hostile"}, {"ABCDE12345.com.other.app", "Hostile"},
      // A name shaped like an identifier never takes an entry by name.
      {"", "com.other"},       {"com", "org.vendor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("id \"") + row.id + "\", name \"" + row.name + "\"");
    // Both searches are checked along with usableIdentifier, because an unusable identifier must
    // not turn into a match in either of them.
    EXPECT_TRUE(Leftovers::related(row.id, row.name).empty());
    EXPECT_TRUE(Leftovers::relatedItems(row.id, row.name, {}).empty());
    EXPECT_FALSE(Leftovers::usableIdentifier(row.id));
  }
  // The program's own preferences and data folder, whoever asks.
  EXPECT_TRUE(Leftovers::related("com.tovarek.zelvanclean", "Zelvan Clean").empty());
  // The display name is given in lowercase, so the program's own data folder has to be recognised
  // regardless of case.
  EXPECT_TRUE(Leftovers::related("com.tovarek.zelvanclean.plist", "zelvan clean").empty());
  // A sound identifier still finds its own entries.
  EXPECT_EQ(asSet(Leftovers::related("com.other.app", "Hostile")),
            (Set{lib("Application Support/com.other.app"), lib("Containers/com.other.app"),
                 lib("Preferences/com.other.app.plist")}));
  // The accepted identifier is returned in lowercase, ready to compare with what bundleID reads
  // from entry names.
  EXPECT_EQ(Leftovers::usableIdentifier("Com.Other.App"), std::optional<std::string>("com.other.app"));
}

TEST_F(LeftoversTest, TheProgramsOwnBundleIdentifierIsNeverProposed) {
  const std::string bundle = env.inRoot("/Applications/Zelvan Clean.app");
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "org.zelvan.build"}});
  // Has to come before ownIdentifiers is called, which adds the identifier of the current main
  // bundle after the built-in one.
  platform::setMainBundleForTests(bundle);
  fixtures::makeDir(lib("Application Support/org.zelvan.build"));
  fixtures::writeFile(lib("Preferences/org.zelvan.build.helper.plist"), "x");
  // "org.zelvan.builder" starts with the text "org.zelvan.build" but continues without a dot, so
  // it must not be taken for one of the program's own entries.
  fixtures::writeFile(lib("Preferences/org.zelvan.builder.plist"), "x");  // another application
  const std::vector<std::string> own = Leftovers::ownIdentifiers();
  EXPECT_EQ(own, (std::vector<std::string>{"com.tovarek.zelvanclean", "org.zelvan.build"}));
  EXPECT_TRUE(Leftovers::isOwnEntry("org.zelvan.build.helper.plist", own));
  // The data folder's name is no identifier at all; it is recognised by name, although the list
  // passed in holds only identifiers.
  EXPECT_TRUE(Leftovers::isOwnEntry("Zelvan Clean", own));
  EXPECT_FALSE(Leftovers::isOwnEntry("org.zelvan.builder.plist", own));
  EXPECT_TRUE(Leftovers::related("org.zelvan.build", "Zelvan Clean").empty());
  EXPECT_EQ(Leftovers::related("org.zelvan.builder", "Builder"),
            std::vector<std::string>{lib("Preferences/org.zelvan.builder.plist")});
  // SetUp and TearDown do not touch the main bundle, so it is put back here. The checks above use
  // EXPECT, which lets the test reach this line even after a failure.
  platform::setMainBundleForTests(std::nullopt);
}

// Another application claims a key when its name equals the key or begins with it followed by a
// blank, or when one part of its identifier equals the key. Claims mark entries that a name search
// finds but that may be shared.
TEST(LeftoversClaims, AnotherApplicationClaimsAnEntryByNameOrIdentifierComponent) {
  using Others = std::vector<Leftovers::OtherApp>;
  struct Row {
    const char* key;
    Others others;
    bool claimed;
  };
  // "fire" is not claimed by Firefox, as neither its name nor an identifier part is exactly that.
  // An empty key claims nothing, even against an equally empty name.
  const Row rows[] = {
      {"google", {{"Google Chrome", "com.google.Chrome"}}, true},
      {"google", {{"Google Chrome", ""}}, true},           // name followed by a blank
      {"google", {{"Googlebot", ""}}, false},              // no blank after the name
      {"google", {{"Drive", "com.google.drive"}}, true},   // a component of the identifier
      {"GOOGLE", {{"google chrome", ""}}, true},           // case ignored
      {"firefox", {{"Firefox", "org.mozilla.firefox"}}, true},
      {"firefox", {{"Firefox Nightly", ""}}, true},
      {"fire", {{"Firefox", "org.mozilla.firefox"}}, false},
      {"mozilla", {{"Navigateur", "org.mozilla.firefox"}}, true},
      {"chrome", {{"Google Chrome", ""}}, false},          // the name only ends with it
      {"firefox", {}, false},
      {"", {{"", ""}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(Leftovers::claimedByOther(row.key, row.others), row.claimed);
  }
}

TEST_F(LeftoversTest, AnEntrySharedByNameIsMarkedClaimed) {
  fixtures::makeDir(lib("Application Support/Google"));
  // Only the "Firefox" folder itself is expected in the results below; the search does not descend
  // to the profiles.
  fixtures::makeDir(lib("Application Support/Firefox/Profiles/abc.default"));
  fixtures::writeFile(lib("Preferences/org.mozilla.firefox.plist"), "x");
  fixtures::makeDir(lib("Caches/Firefox"));
  using Match = Leftovers::Match;

  // "Google" against an installed Google Chrome.
  EXPECT_EQ(Leftovers::relatedItems("", "Google", {{"Google Chrome", "com.google.Chrome"}}),
            (std::vector<Match>{{lib("Application Support/Google"), true, true}}));
  // Alone, the same entry is its own.
  EXPECT_EQ(Leftovers::relatedItems("", "Google", {{"Notes", "com.example.notes"}}),
            (std::vector<Match>{{lib("Application Support/Google"), true, false}}));

  // A "Firefox" without identifier against the real Firefox: its profiles
  // and caches are found by name and claimed.
  const std::vector<Leftovers::OtherApp> firefox = {{"Firefox", "org.mozilla.firefox"}};
  // In each match the first flag says that the name found it and the second that another
  // application claims it. Without an identifier, org.mozilla.firefox.plist is not found at all.
  EXPECT_EQ(Leftovers::relatedItems("", "Firefox", firefox),
            (std::vector<Match>{{lib("Application Support/Firefox"), true, true}, {lib("Caches/Firefox"), true, true}}));
  // What the identifier finds is never marked.
  const auto real = Leftovers::relatedItems("org.mozilla.firefox", "Firefox", {{"Firefox Nightly", ""}});
  // "Firefox Nightly" begins with "Firefox" and a blank, so it claims both name matches. The
  // preferences file was found by identifier and carries neither flag.
  EXPECT_EQ(real, (std::vector<Match>{{lib("Application Support/Firefox"), true, true},
                                      {lib("Caches/Firefox"), true, true},
                                      {lib("Preferences/org.mozilla.firefox.plist"), false, false}}));
}
