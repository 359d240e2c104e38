/*
 * Tests the junk scanner at two levels: whole scans over a temporary home, and the category
 * builder fed with hand-picked candidates. The scan tests compare the result with what the fixture
 * home says it planted, so expected paths, sizes and default choices come from the fixture rather
 * than from lists here. Small helpers flatten categories into sets, ordered lists or multimaps,
 * depending on whether order and duplicates matter to the test. Leftovers keeps a cache across
 * calls, so tests that scan reset it; a missing reset could let one home's result leak into the
 * next test.
 */
#include "engine/JunkScanner.hpp"

#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Defaults.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/Paths.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fixtures::JunkHome;
using testsupport::GateGuard;
using testsupport::TestEnv;

// The pointer aims into the caller's vector, so the vector has to outlive it. An unknown id gives
// nullptr, which most tests assert against before they read the category.
const JunkCategory* find(const std::vector<JunkCategory>& categories, const std::string& id) {
  for (const auto& c : categories) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Keeps the order of the scan, so comparing the result with a list checks the order of categories
// as well as their presence.
std::vector<std::string> ids(const std::vector<JunkCategory>& categories) {
  std::vector<std::string> out;
  for (const auto& c : categories) out.push_back(c.id);
  return out;
}

// Accepts the nullptr that find() gives for an absent category and returns an empty set for it. A
// set hides order and repeats: two items with one url look like one here, so duplicates need
// expectEachPathOnce or orderedUrls.
std::set<std::string> urls(const JunkCategory* c) {
  std::set<std::string> out;
  if (c != nullptr) {
    for (const auto& i : c->items) out.insert(i.url);
  }
  return out;
}

// Unlike urls(), keeps both order and repeats, which the sorting and duplicate tests depend on.
std::vector<std::string> orderedUrls(const JunkCategory& c) {
  std::vector<std::string> out;
  for (const auto& i : c.items) out.push_back(i.url);
  return out;
}

// Every file item of the scan, with the category that proposes it.
std::multimap<std::string, std::string> fileItems(const std::vector<JunkCategory>& categories) {
  // A multimap keeps one entry per item, so count(path) reveals a path proposed twice. Actions are
  // left out because their urls name no file.
  std::multimap<std::string, std::string> out;
  for (const auto& c : categories) {
    for (const auto& i : c.items) {
      if (!i.isAction()) out.emplace(i.url, c.id);
    }
  }
  return out;
}

// No file is proposed twice, by one category or two (a path inside another
// proposed one is its own item).
void expectEachPathOnce(const std::vector<JunkCategory>& categories) {
  // Uniqueness is judged on the resolved path, not on the text, so two spellings that resolve to
  // one file count as a repeat. insert().second is false when the path was already there.
  const auto items = fileItems(categories);
  std::set<std::string> seen;
  for (const auto& [url, category] : items) {
    const std::string real = platform::resolve(url);
    EXPECT_TRUE(seen.insert(real).second) << url << " proposed twice";
  }
}

// GoogleTest builds a new object of this class for each test, so each one gets its own environment
// and its own freshly planted home. The cache of Leftovers lives outside the object, which is why
// TearDown has to clear it.
class JunkScanOfFixtureHome : public ::testing::Test {
 protected:
  void SetUp() override { home = fixtures::makeJunkHome(env); }
  void TearDown() override { Leftovers::resetCacheForTests(); }

  TestEnv env;
  JunkHome home;
};

// ---- The scan on the fixture home -------------------------------------------

TEST_F(JunkScanOfFixtureHome, CategoriesComeInTheFixedOrderWithTheirTexts) {
  const auto categories = JunkScanner::scan();
  // An assertion that stops the test: with a category missing or out of place, the text checks
  // below would only add noise.
  ASSERT_EQ(ids(categories), JunkHome::categoryOrder());
  struct Texts {
    const char *id, *title, *icon, *detail;
  } table[] = {
      {"caches", "Caches des applis", "archivebox", "Fichiers temporaires que les applis recréent toutes seules."},
      {"hidden", "Caches cachés des applis", "eye.slash",
       "Caches que Chrome, Discord, VS Code et les applis web rangent hors du dossier Caches. Ceux des applis "
       "ouvertes ne sont pas cochés."},
      {"containers", "Caches App Store et Mail", "tray.full",
       "Caches des applis de l'App Store et pièces jointes déjà ouvertes dans Mail (retéléchargées si besoin)."},
      {"devcaches", "Caches des outils de dev", "terminal",
       "Paquets téléchargés par npm, npx, Yarn, Bun, pip, Gradle, Cargo et Go. Ils sont retéléchargés au besoin."},
      {"tools", "Homebrew et simulateurs Xcode", "wrench.and.screwdriver",
       "Nettoyés par l'outil officiel (Homebrew, Xcode) et non par la Corbeille. Les simulateurs se "
       "retéléchargent depuis Xcode."},
      {"logs", "Journaux", "doc.text", "Journaux d'activité et rapports de plantage."},
      {"xcode", "Fichiers de développement", "hammer", "Compilations Xcode, recréées à la prochaine compilation."},
      {"devicesupport", "Symboles d'iPhone (Xcode)", "iphone",
       "Xcode les recopie depuis ton iPhone au prochain branchement, ce qui prend du temps. Seules les anciennes "
       "versions d'iOS sont cochées."},
      {"installers", "Installeurs téléchargés", "shippingbox",
       "Fichiers .dmg et .pkg restés dans Téléchargements après installation."},
      {"backups", "Sauvegardes d'iPhone et d'iPad", "externaldrive.badge.icloud",
       "Sauvegardes faites par le Finder. Vérifie la date avant : une sauvegarde supprimée ne revient pas de "
       "l'iPhone."},
      {"leftovers", "Restes d'applis supprimées", "puzzlepiece.extension",
       "Réglages et données d'applis qui ne sont plus installées. À vérifier avant de cocher."},
  };
  // Looked up by id, so the order of this table does not matter; the comparison with
  // categoryOrder() has already settled the order.
  for (const auto& t : table) {
    const JunkCategory* c = find(categories, t.id);
    ASSERT_NE(c, nullptr) << t.id;
    EXPECT_EQ(c->title, t.title);
    EXPECT_EQ(c->icon, t.icon);
    EXPECT_EQ(c->detail, t.detail);
  }
}

// Checks from both sides: the set comparison catches missing or surplus paths, then the loop
// checks each item against the fixture entry for the same path.
TEST_F(JunkScanOfFixtureHome, EachCategoryProposesExactlyItsItemsWithTheDefaultChoice) {
  const auto categories = JunkScanner::scan();
  std::map<std::string, const fixtures::JunkHomeItem*> expected;
  // Stores pointers into home.proposed, which stays untouched for the whole test; growing that
  // vector here would leave them dangling.
  for (const auto& e : home.proposed) expected[e.path] = &e;

  for (const std::string& id : JunkHome::categoryOrder()) {
    // The items of this category are actions without a path on disk, so the file checks below do
    // not apply; ToolItemsStandForTheActionsInSurveyOrder covers them.
    if (id == "tools") continue;
    const JunkCategory* c = find(categories, id);
    ASSERT_NE(c, nullptr) << id;
    const auto wanted = home.paths(id);
    EXPECT_EQ(urls(c), std::set<std::string>(wanted.begin(), wanted.end())) << id;
    for (std::size_t i = 0; i < c->items.size(); ++i) {
      const CleanItem& item = c->items[i];
      auto it = expected.find(item.url);
      ASSERT_NE(it, expected.end()) << item.url;
      EXPECT_EQ(item.recommended, it->second->recommended) << item.url;
      // A new item starts ticked exactly when it is recommended; the two fields part only when
      // someone changes the tick.
      EXPECT_EQ(item.checked, item.recommended) << item.url;
      EXPECT_FALSE(item.isAction());
      EXPECT_EQ(item.size, Files::size(item.url)) << item.url;
      EXPECT_GT(item.size, 0) << item.url;
      // Leftovers are shown under a readable name worked out from the path, everything else under
      // the last component of the path.
      EXPECT_EQ(item.name,
                id == "leftovers" ? Leftovers::displayName(item.url) : platform::lastComponent(item.url));
      if (i > 0) {
        // Compares neighbours only, which is enough to prove the whole list is in descending
        // order. Equal sizes are allowed.
        EXPECT_GE(c->items[i - 1].size, item.size) << id << ": not largest first";
      }
    }
  }
  EXPECT_EQ(find(categories, "leftovers")->items.front().name, "Gone Games (Library)");
}

TEST_F(JunkScanOfFixtureHome, LeavesOutExcludedProtectedAppleHiddenAndEmptyEntries) {
  const auto categories = JunkScanner::scan();
  const auto items = fileItems(categories);
  for (const std::string& path : home.absent) EXPECT_EQ(items.count(path), 0u) << path;
  // The first exclusion is written exactly like the path and takes effect. The last one ends in
  // "/", and substr cuts that character off: "/a/b/" becomes "/a/b", a path the scan must still
  // propose.
  EXPECT_EQ(items.count(home.excluded.front()), 0u);
  // The exclusion is exact text: the same path with a trailing "/" excludes nothing.
  EXPECT_EQ(items.count(home.excluded.back().substr(0, home.excluded.back().size() - 1)), 1u);
}

TEST_F(JunkScanOfFixtureHome, ProposesEveryPathOnceEvenWhenTwoCategoriesFindIt) {
  const auto categories = JunkScanner::scan();
  expectEachPathOnce(categories);
  // ~/Library/Caches/Yarn is an application cache and a developer cache: the
  // earlier category keeps it.
  EXPECT_TRUE(urls(find(categories, "caches")).count(home.sharedPath));
  // Together with the check above, this shows that the shared folder is dropped from the later
  // category and not merely listed first in the earlier one.
  EXPECT_FALSE(urls(find(categories, "devcaches")).count(home.sharedPath));
  // Caches inside the folder of a removed application are proposed by their
  // own category, and the leftover that encloses them is proposed too.
  const auto items = fileItems(categories);
  // A nested cache must appear once, under a category other than "leftovers", while some leftover
  // item encloses it. The count is asserted first because the next line dereferences the iterator
  // of find(), which would be end() for an absent path.
  for (const std::string& nested : home.nestedInLeftovers) {
    ASSERT_EQ(items.count(nested), 1u) << nested;
    EXPECT_NE(items.find(nested)->second, "leftovers") << nested;
    bool covered = false;
    // The && binds tighter than |=, so one leftover that encloses the path is enough to set the
    // flag, and later items cannot clear it.
    for (const auto& [url, category] : items) covered |= category == "leftovers" && platform::isInside(nested, url);
    EXPECT_TRUE(covered) << nested;
  }
}

TEST_F(JunkScanOfFixtureHome, ToolItemsStandForTheActionsInSurveyOrder) {
  const auto categories = JunkScanner::scan();
  const JunkCategory* tools = find(categories, "tools");
  ASSERT_NE(tools, nullptr);
  // Must hold before the loop, which uses the same index for both lists. Comparing by index also
  // proves that the items keep the survey's order and are not sorted by size.
  ASSERT_EQ(tools->items.size(), home.tools.size());
  for (std::size_t i = 0; i < home.tools.size(); ++i) {
    const CleanItem& item = tools->items[i];
    const auto& want = home.tools[i];
    // The url carries the action's id behind a scheme of its own, which ties the item back to the
    // action it stands for.
    EXPECT_EQ(item.url, "zelvan-action://" + want.id);
    EXPECT_TRUE(item.isAction());
    EXPECT_EQ(item.name, want.title);
    EXPECT_EQ(item.size, want.size) << want.id;  // the action's estimate, 0 included
    EXPECT_EQ(item.recommended, want.recommended) << want.id;
    EXPECT_EQ(item.checked, want.recommended) << want.id;
  }
}

TEST_F(JunkScanOfFixtureHome, WithoutFullDiskAccessInstallersContainersAndBackupsDisappear) {
  GateGuard gate(true);  // a gate, and none of the probes exists: no access
  const auto categories = JunkScanner::scan();
  // Derived from the full order by taking three ids out, so the test also checks that the
  // remaining categories keep their relative places.
  std::vector<std::string> expected;
  for (const auto& id : JunkHome::categoryOrder()) {
    if (id != "installers" && id != "containers" && id != "backups") expected.push_back(id);
  }
  EXPECT_EQ(ids(categories), expected);
  expectEachPathOnce(categories);
}

// An identifier belongs to one item of one scan, not to a path: the same log folder gets another
// id each time, so ids cannot be used to match items between scans.
TEST_F(JunkScanOfFixtureHome, TwoScansGiveItemsWithFreshIdentifiers) {
  const auto first = JunkScanner::scan();
  const auto second = JunkScanner::scan();
  const CleanItem& a = find(first, "logs")->items.front();
  const CleanItem& b = find(second, "logs")->items.front();
  EXPECT_EQ(a.url, b.url);
  EXPECT_NE(a.id, b.id);
  // Equal urls do not make two items equal.
  EXPECT_FALSE(a == b);
  // The upper four bits of byte 6 hold the version: a byte 0x4A shifted right by 4 gives 4.
  EXPECT_EQ(a.id[6] >> 4, 4);       // random UUID, version 4
  // The mask keeps the top two bits, which must be 10, so values from 0x80 to 0xBF pass: 0x9F &
  // 0xC0 is 0x80.
  EXPECT_EQ(a.id[8] & 0xC0, 0x80);  // RFC 4122 variant
  std::set<std::array<unsigned char, 16>> all;
  std::size_t count = 0;
  for (const auto& c : first) {
    // The comma makes insert and ++count one statement, so both run for each item. If an id came
    // up twice, the set would end up smaller than the count.
    for (const auto& i : c.items) all.insert(i.id), ++count;
  }
  EXPECT_EQ(all.size(), count);
}

// ---- Other homes -------------------------------------------------------------

TEST(JunkScan, AHomeWithNothingToCleanGivesNoCategory) {
  TestEnv env;
  // Plain TESTs have no fixture to clean up after them, so they clear the cache on entry, against
  // earlier tests, and again on exit, for later ones.
  Leftovers::resetCacheForTests();
  fixtures::makeDir(env.inHome("Library/Caches/Empty"));
  fixtures::makeDir(env.inHome("Library/Logs"));
  EXPECT_TRUE(JunkScanner::scan().empty());
  Leftovers::resetCacheForTests();
}

TEST(JunkScan, InstallerExtensionsAreLowerCasedAsText) {
  // The lower case of the Kelvin sign is the letter k: this name ends in ".pkg".
  TestEnv env;
  Leftovers::resetCacheForTests();
  const std::string kelvin = env.inHome("Downloads/Setup.P\u212AG");
  fixtures::makeFile(kelvin, 4096);
  fixtures::makeFile(env.inHome("Downloads/notes.txt"), 4096);
  // The scan result is a temporary that lives until the end of the full expression; urls() copies
  // the strings out before the pointer from find() goes stale. The equality also shows that
  // notes.txt is not proposed.
  EXPECT_EQ(urls(find(JunkScanner::scan(), "installers")), std::set<std::string>{kelvin});
  Leftovers::resetCacheForTests();
}

TEST(JunkScan, CachesOfRunningApplicationsAreHiddenOrLeftUnchecked) {
  TestEnv env;
  Leftovers::resetCacheForTests();
  fixtures::makeFile(env.inHome("Library/Caches/org.zelvanjunk.Runnerly/x"), 4096);  // the running identifier
  fixtures::makeFile(env.inHome("Library/Caches/Runnerly/x"), 4096);                 // named after the app
  fixtures::makeFile(env.inHome("Library/Caches/Quiet Tool/x"), 4096);
  fixtures::makeFile(env.inHome("Library/Application Support/Runnerly/Cache/x"), 4096);
  const std::string byId = env.inHome("Library/Caches/org.zelvanjunk.Runnerly");
  const std::string byName = env.inHome("Library/Caches/Runnerly");
  const std::string quiet = env.inHome("Library/Caches/Quiet Tool");
  const std::string hidden = env.inHome("Library/Application Support/Runnerly/Cache");

  // Three outcomes: nullopt when the category or the item is absent, false when it is proposed but
  // not recommended, true when it is recommended. The test needs to tell the first two apart.
  auto choice = [](const std::vector<JunkCategory>& cs, const std::string& id, const std::string& url) {
    const JunkCategory* c = find(cs, id);
    if (c != nullptr) {
      for (const auto& i : c->items) {
        if (i.url == url) return std::optional<bool>(i.recommended);
      }
    }
    return std::optional<bool>();
  };

  // The running application of a bundle under the system root's /Applications.
  auto app = fixtures::startBundleApp(
      env.inRoot("/Applications/Runnerly.app"),
      {{"CFBundleIdentifier", "org.zelvanjunk.Runnerly"}, {"CFBundleName", "Runnerly"}}, "agent", {"60"});
  // Without a live process the checks below would test nothing, so the test stops here.
  ASSERT_TRUE(app.started());
  auto running = JunkScanner::scan();
  // While the application runs, the cache folder named by its bundle identifier is not proposed at
  // all, whereas folders matched by its name stay in the list without a recommendation. The
  // unrelated "Quiet Tool" shows that other caches keep theirs.
  EXPECT_EQ(choice(running, "caches", byId), std::nullopt);
  EXPECT_EQ(choice(running, "caches", byName), std::optional<bool>(false));
  EXPECT_EQ(choice(running, "caches", quiet), std::optional<bool>(true));
  EXPECT_EQ(choice(running, "hidden", hidden), std::optional<bool>(false));

  // The application has to be stopped before the second scan. The files are the same as before, so
  // any difference in the result comes from the process alone.
  app.stop();
  auto stopped = JunkScanner::scan();
  EXPECT_EQ(choice(stopped, "caches", byId), std::optional<bool>(true));
  EXPECT_EQ(choice(stopped, "caches", byName), std::optional<bool>(true));
  EXPECT_EQ(choice(stopped, "hidden", hidden), std::optional<bool>(true));
  Leftovers::resetCacheForTests();
}

// ---- Tables -----------------------------------------------------------------

TEST(JunkScanTables, AppleServiceCachesAreTheTenExactNames) {
  // Set equality fails on a surplus name as well as on a missing one, and the names are
  // case-sensitive.
  const std::set<std::string> expected = {"CloudKit", "GeoServices", "familycircled", "FamilyCircle", "PassKit",
                                          "storeassetd", "SiriTTS", "Maps", "CrashReporter", "MobileSync"};
  EXPECT_EQ(JunkScanner::appleServiceCaches(), expected);
}

TEST(JunkScanTables, LatestDeviceSupportKeepsTheNewestOfEachModel) {
  // Entries are paths, results are last components. In the first case iPhone15,2 has 16.4 and
  // 17.0.3; 17 beats 16 at the first number, so 17.0.3 is kept, while iPhone14,5 has a single
  // entry and keeps it. For 17.10 against 17.9, the second numbers 10 and 9 decide, where a
  // comparison as text would pick 17.9.
  struct Case {
    std::vector<std::string> entries;
    std::set<std::string> newest;
  } cases[] = {
      {{"/d/iPhone15,2 16.4 (20E247)", "/d/iPhone15,2 17.0.3 (21A360)", "/d/iPhone14,5 16.0 (20A362)"},
       {"iPhone15,2 17.0.3 (21A360)", "iPhone14,5 16.0 (20A362)"}},
      // Same model and version: the first listed stays the newest.
      {{"/d/iPhone15,2 17.0 (a)", "/d/iPhone15,2 17.0 (b)"}, {"iPhone15,2 17.0 (a)"}},
      // Versions compare number by number; a proper prefix is older.
      {{"/d/M 17.10", "/d/M 17.9", "/d/M 17"}, {"M 17.10"}},
      {{"/d/M 17", "/d/M 17.0"}, {"M 17.0"}},
      // Runs of spaces are one separator.
      {{"/d/M   16.1   (x)", "/d/M 16.0"}, {"M   16.1   (x)"}},
      // Names with one word share the group "?": the version is that word.
      {{"/d/16.4", "/d/17.0"}, {"17.0"}},
      // A version without number pieces is empty, older than any other.
      {{"/d/M (21A360)", "/d/M 1"}, {"M 1"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(JunkScanner::latestDeviceSupport(c.entries), c.newest);
}

// ---- The category builder -----------------------------------------------------

class JunkCategoryBuilder : public ::testing::Test {
 protected:
  // Returns the path of the file itself. Tests that want its folder as the candidate wrap the call
  // in parentPath, since the size of the folder then comes from this one file.
  std::string file(const std::string& rel, std::int64_t bytes) {
    fixtures::makeFile(env.inHome(rel), bytes);
    return env.inHome(rel);
  }
  TestEnv env;
};

TEST_F(JunkCategoryBuilder, CopiesTheTextsAndKeepsAnEmptyCategory) {
  // With no candidates the flag has nothing to act on, and the sum of ticked items is 0.
  JunkCategory c = JunkScanner::category("k", "Titre", "sym", "Détail", {}, true);
  EXPECT_EQ(c.id, "k");
  EXPECT_EQ(c.title, "Titre");
  EXPECT_EQ(c.icon, "sym");
  EXPECT_EQ(c.detail, "Détail");
  EXPECT_TRUE(c.items.empty());
  EXPECT_EQ(c.selected(), 0);
}

TEST_F(JunkCategoryBuilder, DropsWhatIsRefusedExcludedOrEmpty) {
  const std::string big = file("Library/Caches/Big/x", 16384);
  const std::string excluded = file("Library/Caches/Excluded/x", 8192);
  const std::string slash = file("Library/Caches/Slash/x", 8192);
  const std::string outer = env.inHome("Library/Caches/Outer");
  const std::string inner = file("Library/Caches/Outer/Inner/x", 4096);
  const std::string keychain = file("Library/Keychains/login.keychain-db", 4096);
  fixtures::makeDir(env.inHome("Library/Caches/Empty"));
  // The link's target gets real content, so that UsrLink is dropped for where it leads and not for
  // being empty. The folder outside the home is filled for the same reason.
  fixtures::makeFile(env.inRoot("/usr/share/big"), 8192);
  fixtures::makeLink(env.inRoot("/usr"), env.inHome("Library/Caches/UsrLink"));
  const std::string outside = env.base() + "/elsewhere";
  fixtures::makeFile(outside + "/x", 8192);
  // Has to be set before category() is called. Three forms are tried: an exact path, a path with a
  // trailing "/", and a folder that encloses another candidate.
  platform::defaults::set("excludedPaths", std::vector<std::string>{platform::parentPath(excluded),
                                                                    platform::parentPath(slash) + "/", outer});

  struct Case {
    std::string path;
    bool kept;
    const char* why;
  } cases[] = {
      {platform::parentPath(big), true, "an ordinary cache folder"},
      {platform::parentPath(excluded), false, "excluded by its exact path"},
      {platform::parentPath(slash), true, "the exclusion with a trailing / is another text"},
      {outer, false, "excluded"},
      {platform::parentPath(inner), true, "inside an excluded folder, not excluded itself"},
      {env.inHome("Library/Caches/Empty"), false, "0 bytes"},
      {env.inHome("Library/Caches/Vanished"), false, "missing: 0 bytes"},
      {env.inHome("Library/Caches"), false, "a protected folder itself"},
      {keychain, false, "inside a forbidden tree"},
      {env.inHome("Library/Caches/UsrLink"), false, "a link judged by its target outside the home"},
      {outside, false, "outside the home"},
  };
  // All candidates go through one call, so a refused one must not affect its neighbours.
  std::vector<std::string> candidates;
  for (const auto& c : cases) candidates.push_back(c.path);
  std::vector<std::string> asked;
  // The flag is false while the predicate returns true, and the predicate also records each path
  // it is asked about.
  JunkCategory cat = JunkScanner::category("caches", "t", "i", "d", candidates, false, [&](const std::string& p) {
    asked.push_back(p);
    return true;
  });
  const auto got = urls(&cat);
  std::vector<std::string> kept;
  for (const auto& c : cases) {
    EXPECT_EQ(got.count(c.path), c.kept ? 1u : 0u) << c.path << ": " << c.why;
    if (c.kept) kept.push_back(c.path);
  }
  // The predicate is asked once per item, never about a dropped candidate.
  std::sort(asked.begin(), asked.end());
  // Sorting both lists takes the order of the questions out of the comparison. Being vectors, they
  // keep repeats, so a second question about one path would still fail the test.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(asked, kept);
}

TEST_F(JunkCategoryBuilder, ChoosesByPredicateOrFlagAndOrdersLargestFirstStably) {
  const std::string a = platform::parentPath(file("Library/Logs/a/x", 4096));
  const std::string b = platform::parentPath(file("Library/Logs/b/x", 4096));
  const std::string big = platform::parentPath(file("Library/Logs/big/x", 65536));
  const std::string mid = platform::parentPath(file("Library/Logs/keep-mid/x", 16384));
  // The stability check rests on a real tie; if the two sizes differed, the order of a and b would
  // follow from size alone.
  ASSERT_EQ(Files::size(a), Files::size(b));

  // Both cases hold the same four folders. The large and the middle one lead either way, while a
  // and b tie and swap places with the input: a, b in the first case, b, a in the second.
  struct Case {
    std::vector<std::string> candidates;
    std::vector<std::string> order;
  } cases[] = {
      {{a, b, mid, big}, {big, mid, a, b}},
      {{b, a, big, mid}, {big, mid, b, a}},
  };
  for (const auto& c : cases) {
    JunkCategory flagged = JunkScanner::category("logs", "t", "i", "d", c.candidates, true);
    EXPECT_EQ(orderedUrls(flagged), c.order);
    for (const auto& i : flagged.items) EXPECT_TRUE(i.checked && i.recommended) << i.url;
    JunkCategory unflagged = JunkScanner::category("logs", "t", "i", "d", c.candidates, false);
    for (const auto& i : unflagged.items) EXPECT_FALSE(i.checked || i.recommended) << i.url;
    // The predicate decides item by item and overrides the false flag: only the folder with "keep"
    // in its path is ticked. The order stays that of the sizes, whatever the choice.
    JunkCategory judged = JunkScanner::category("logs", "t", "i", "d", c.candidates, false,
                                                [](const std::string& p) { return p.find("keep") != std::string::npos; });
    EXPECT_EQ(orderedUrls(judged), c.order);
    for (const auto& i : judged.items) {
      const bool keep = i.url == mid;
      EXPECT_EQ(i.checked, keep) << i.url;
      EXPECT_EQ(i.recommended, keep) << i.url;
      EXPECT_EQ(i.name, platform::lastComponent(i.url));
    }
  }
}

TEST_F(JunkCategoryBuilder, ManyItemsOfEqualSizeKeepTheCandidatesOrder) {
  std::vector<std::string> candidates, expected;
  const std::string big = platform::parentPath(file("Library/Logs/zz-big/x", 65536));
  expected.push_back(big);
  for (int k = 0; k < 48; ++k) {
    // 29 and 48 share no factor, so k * 29 % 48 takes each value from 0 to 47 once, in a scattered
    // order: 0, 29, 10, 39 and so on. The candidates are therefore not in name order, and a sort
    // that broke ties by name would be caught.
    const std::string name = "Library/Logs/same-" + std::to_string((k * 29) % 48);
    candidates.push_back(platform::parentPath(file(name + "/x", 4096)));
    // Copied before the large folder may be appended below; the other way round, back() could be
    // that folder and it would be expected twice.
    expected.push_back(candidates.back());
    // Placing the largest folder in the middle forces the sort to move an item past equal ones,
    // which must not disturb their order.
    if (k == 30) candidates.push_back(big);
  }
  EXPECT_EQ(orderedUrls(JunkScanner::category("logs", "t", "i", "d", candidates, true)), expected);
}

// Every candidate becomes an item, also one given twice or lying inside
// another: the removal road, not the scan, takes each path once.
TEST_F(JunkCategoryBuilder, KeepsACandidateGivenTwiceOrNested) {
  const std::string outer = platform::parentPath(file("Library/Caches/Outer/x", 8192));
  const std::string inner = platform::parentPath(file("Library/Caches/Outer/Inner/y", 4096));
  const std::string lone = platform::parentPath(file("Library/Caches/Lone/x", 4096));
  JunkCategory c = JunkScanner::category("caches", "t", "i", "d", {inner, lone, outer, lone}, true);
  // The outer folder contains the inner one and is the largest. The inner folder and both copies
  // of the lone one tie, so they follow in the order they were given.
  EXPECT_EQ(orderedUrls(c), (std::vector<std::string>{outer, inner, lone, lone}));
  EXPECT_EQ(c.items.front().size, Files::size(outer));
  // The size of a folder includes what lies in its subfolders. With outer and inner both listed,
  // the inner bytes are thus part of two items.
  EXPECT_EQ(Files::size(outer), Files::size(outer + "/x") + Files::size(inner));
}

TEST_F(JunkCategoryBuilder, NamesLeftoversReadablyAndSumsTheCheckedItems) {
  // One candidate is a file, the other a folder. The folder holds more bytes, so it becomes
  // items[0] although it is given second.
  const std::string pref = file("Library/Preferences/com.example.Tool.plist", 4096);
  const std::string support = platform::parentPath(file("Library/Application Support/com.example.Tool/x", 8192));
  JunkCategory leftovers = JunkScanner::category("leftovers", "t", "i", "d", {pref, support}, false);
  ASSERT_EQ(leftovers.items.size(), 2u);
  EXPECT_EQ(leftovers.items[0].name, "Tool — example (Application Support)");
  EXPECT_EQ(leftovers.items[1].name, Leftovers::displayName(pref));
  EXPECT_EQ(leftovers.selected(), 0);
  // The sum follows the current ticks and is not fixed when the category is built: it goes from 0
  // to the size of this one item.
  leftovers.items[1].checked = true;
  EXPECT_EQ(leftovers.selected(), leftovers.items[1].size);
  EXPECT_FALSE(leftovers.items[1].recommended);  // ticking leaves the default choice as built

  // The same path under another category id gets its plain file name, so the id passed to the
  // builder decides how items are named.
  JunkCategory other = JunkScanner::category("logs", "t", "i", "d", {pref}, true);
  EXPECT_EQ(other.items.front().name, "com.example.Tool.plist");
}

}  // namespace
