/*
 * Checks which cache folders, container contents, device backups and developer caches are found in
 * a home built for each test, and which are left out. The tests lay out folders under a TestEnv,
 * call the static finders of DeepScanner and compare whole results, so an extra entry fails as
 * surely as a missing one. Where the order of a folder listing would show, results are sorted or
 * turned into a map first. Tests about running applications start a fake bundle, since a hidden
 * cache carries a flag that depends on its owner. Containers and backups also depend on disk
 * access, which GateGuard sets.
 */
#include "engine/DeepScanner.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/Paths.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::GateGuard;
using testsupport::TestEnv;

// Only builds the path; nothing exists there until a fixture call makes it.
std::string appSupport(const TestEnv& env, const std::string& rel) {
  return env.inHome("Library/Application Support/" + rel);
}

// Maps each path to its ownerNotRunning flag, which drops the order of the reports. A map would
// also swallow a second report of one path, so the result of emplace is checked.
std::map<std::string, bool> byPath(const std::vector<DeepScanner::HiddenCache>& found) {
  std::map<std::string, bool> out;
  for (const auto& c : found) {
    EXPECT_TRUE(out.emplace(c.path, c.ownerNotRunning).second) << "reported twice: " << c.path;
  }
  return out;
}

// Works on its own copy, so the caller's order is kept and a braced list can be passed directly.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The running application of "<root>/Applications/<name>.app" under the
// throw-away system root, started as "Contents/MacOS/<exe>".
fixtures::FakeProcess startApp(const TestEnv& env, const std::string& name, const std::string& identifier,
                               const std::string& exe) {
  // The bundle's folder name, identifier and executable can all differ, which lets a test tell
  // which of them a match came from. The caller must keep the returned process for as long as the
  // application should count as running.
  return fixtures::startBundleApp(
      env.inRoot("/Applications/" + name + ".app"),
      {{"CFBundleIdentifier", identifier}, {"CFBundleName", name}, {"CFBundleExecutable", exe}}, exe);
}

// ---- Names -------------------------------------------------------------------

TEST(DeepScannerNames, NormalizedLowersAndDropsOnlyBlanks) {
  // Blanks go wherever they stand, at the ends or doubled in the middle, while a tab stays.
  // Lowering reaches beyond ASCII: "ÀÇ" becomes "àç".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Google Chrome", "googlechrome"},
      {"  Visual  Studio Code ", "visualstudiocode"},
      {"com.Tinyspeck.SlackMacGap", "com.tinyspeck.slackmacgap"},
      {"Éditeur Vidéo ÀÇ", "éditeurvidéoàç"},
      {"Tab\tKept", "tab\tkept"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DeepScanner::normalized(c.in), c.out) << c.in;
}

TEST(DeepScannerNames, CacheNamesAreTheThirteenExactNames) {
  // Spelled out here because a later test loops over cacheNames() itself and would follow a
  // changed set without failing.
  const std::set<std::string> expected = {
      "Cache",         "Code Cache",  "GPUCache",   "DawnCache",          "DawnGraphiteCache",
      "DawnWebGPUCache", "CacheStorage", "ShaderCache", "GrShaderCache",   "CachedData",
      "CachedExtensionVSIXs", "CachedProfilesData", "Crashpad"};
  EXPECT_EQ(DeepScanner::cacheNames(), expected);
}

TEST(DeepScannerNames, IsModelCacheLooksAtTheLowerCasedOwnName) {
  struct Case {
    // The word may stand inside the name: pytorch_kernels matches just as torch-models does.
    // Punctuation counts, though: LM-Studio matches and lmstudio does not.
    const char* path;
    bool model;
  } cases[] = {
      {"/h/.cache/HuggingFace", true},
      {"/h/.cache/torch-models", true},
      {"/h/.cache/whisper.cpp", true},
      {"/h/.cache/LM-Studio", true},
      {"/h/.cache/OLLAMA", true},
      {"/h/.cache/selfies-v2", true},
      {"/h/.cache/pytorch_kernels", true},
      {"/h/.cache/Cache", false},
      {"/h/.cache/lmstudio", false},
      {"/h/.cache/pip", false},
      {"/h/huggingface/blobs", false},  // only the item's own name counts
  };
  for (const auto& c : cases) EXPECT_EQ(DeepScanner::isModelCache(c.path), c.model) << c.path;
}

// ---- Running applications ----------------------------------------------------

TEST(DeepScannerRunning, RunningBundleIsMatchedByNormalizedFolderName) {
  // The false cases below hold only while no other running program has a name that fits, hence the
  // unusual names.
  TestEnv env;
  auto app = startApp(env, "Quokka Bar", "org.zelvantest.Qzz", "qbagent");
  ASSERT_TRUE(app.started());

  const auto names = DeepScanner::runningNames();
  // One bundle gives four names: its name, its executable, its identifier and the last part of the
  // identifier, all normalized.
  for (const char* n : {"quokkabar", "qbagent", "org.zelvantest.qzz", "qzz"}) {
    EXPECT_EQ(names.count(n), 1u) << n;
  }

  // The normalized folder name must be the start of a running name, not the reverse. "Quokka"
  // becomes "quokka", which starts "quokkabar"; "Quokka Bar Pro" becomes "quokkabarpro", which
  // starts none of the four.
  struct Case {
    const char* folder;
    bool running;
  } cases[] = {
      {"Quokka Bar", true},
      {"QUOKKABAR", true},
      {"Quokka", true},               // a folder named like the start of the name
      {"Quok", true},                 // 4 characters are enough
      {"Quo", false},                 // 3 characters never match
      {"Qzz", false},                 // even when it is exactly a running name
      {"qbagent", true},              // the executable's name
      {"org.zelvantest.qzz", true},   // a folder named after the identifier
      {"Quokka Bar Pro", false},      // longer than every running name
      {"Walrus Notes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DeepScanner::isRunning(c.folder), c.running) << c.folder;

  app.stop();
  // Nothing is remembered: once the program has ended it no longer matches.
  EXPECT_FALSE(DeepScanner::isRunning("Quokka Bar"));
  // The set of names is read afresh too, not just the single answer.
  EXPECT_EQ(DeepScanner::runningNames().count("quokkabar"), 0u);
}

TEST(DeepScannerRunning, HiddenCacheFlagsFollowTheRunningApplications) {
  TestEnv env;
  // Not the application of the test above: both may run at the same time.
  const std::string running = appSupport(env, "Pangolin Dock/GPUCache");
  // Here the flag is wider than isRunning, which refuses three characters even on an exact match:
  // this folder counts as running because "pzz" equals a running name.
  const std::string exactShort = appSupport(env, "Pzz/GPUCache");
  const std::string otherShort = appSupport(env, "Pyy/GPUCache");
  // The owner is the first folder below Application Support, not the cache's parent: "pangolin"
  // starts "pangolindock", while "Deep" plays no part.
  const std::string prefix = appSupport(env, "Pangolin/Deep/Cache");
  const std::string byId = appSupport(env, "org.zelvantest.pzz/Code Cache");
  const std::string idle = appSupport(env, "Walrus Notes/Cache");
  for (const auto& p : {running, exactShort, otherShort, prefix, byId, idle}) fixtures::makeDir(p);

  {
    // Leaving this block destroys the process object and so ends the program, which the loop after
    // it relies on.
    auto app = startApp(env, "Pangolin Dock", "org.zelvantest.Pzz", "pdagent");
    ASSERT_TRUE(app.started());
    // The value is ownerNotRunning, so false marks a cache whose application is running.
    const std::map<std::string, bool> expected = {
        {running, false},    {exactShort, false},  // "pzz" is itself a running name
        {otherShort, true},  // 3 characters and not a running name
        {prefix, false},     {byId, false},
        {idle, true},
    };
    EXPECT_EQ(byPath(DeepScanner::hiddenCaches()), expected);
  }

  // The folders are unchanged since the first scan; only the process is gone, so each flag has to
  // turn to true.
  for (const auto& [path, flag] : byPath(DeepScanner::hiddenCaches())) {
    EXPECT_TRUE(flag) << path << " still judged running after the program ended";
  }
}

// ---- Hidden caches -----------------------------------------------------------

TEST(DeepScannerHidden, SixLevelsDownIsFoundSevenIsNot) {
  TestEnv env;
  // Levels are counted from Application Support with the cache itself included: Ridgeline 1, a 2,
  // b 3, c 4, d 5, Cache 6.
  const std::string depth6 = appSupport(env, "Ridgeline/a/b/c/d/Cache");
  const std::string depth7 = appSupport(env, "Ridgeline/a/b/c/d/e/Cache");
  // Its parent's parent x also holds a cache at level 6, so one branch has both a folder that is
  // found and one that lies too deep.
  const std::string depth7Code = appSupport(env, "Ridgeline/a/b/c/x/y/Code Cache");
  for (const auto& p : {depth6, depth7, depth7Code}) fixtures::makeDir(p);
  fixtures::makeDir(appSupport(env, "Ridgeline/a/b/c/x/GPUCache"));  // depth 6 again

  // The flags are true because no running application has a name that starts with "ridgeline".
  const std::map<std::string, bool> expected = {
      {depth6, true}, {appSupport(env, "Ridgeline/a/b/c/x/GPUCache"), true}};
  EXPECT_EQ(byPath(DeepScanner::hiddenCaches()), expected);
}

TEST(DeepScannerHidden, EveryCacheNameIsReportedAndNeverSearchedFurther) {
  TestEnv env;
  std::map<std::string, bool> expected;
  // Each name gets its own folder beside the others, so reporting one must not end the search
  // among its siblings.
  for (const auto& name : DeepScanner::cacheNames()) {
    const std::string p = appSupport(env, "Walrus Notes/Profile/" + name);
    fixtures::makeDir(p + "/Cache");  // inside a reported folder: never reported
    expected[p] = true;
  }
  // A top folder that is itself a cache: its own name is the owner.
  fixtures::makeDir(appSupport(env, "Cache/GPUCache"));
  // Only the outer folder is expected. The GPUCache inside it stays out, as do the nested folders
  // made in the loop above.
  expected[appSupport(env, "Cache")] = true;
  // Near misses of the exact names.
  for (const char* miss : {"cache", "Caches", "GPU Cache", "gpucache", "Cache "}) {
    // Cache names are compared as written, without normalizing: otherwise "cache" and "Cache "
    // would both equal "Cache".
    fixtures::makeDir(appSupport(env, std::string("Walrus Notes/Other/") + miss));
  }
  // Thirteen caches under the profile and the one top folder make fourteen reports.
  EXPECT_EQ(byPath(DeepScanner::hiddenCaches()), expected);
}

TEST(DeepScannerHidden, AppleFoldersSkippedOwnersPackagesFilesAndLinksAreLeftOut) {
  TestEnv env;
  // The test for com.apple is on the bare start of the name, with no dot needed, so
  // com.applesauce.app is skipped as well. Container caches draw that line elsewhere.
  for (const char* owner : {"com.apple.Safari", "com.apple", "com.applesauce.app", "MobileSync",
                            "Pellor", "Zelvan Clean", "AddressBook", "CallHistoryDB", "Knowledge"}) {
    fixtures::makeDir(appSupport(env, std::string(owner) + "/Cache"));
    // A second, deeper cache shows that the whole folder of a skipped owner is passed over, not
    // just its direct children.
    fixtures::makeDir(appSupport(env, std::string(owner) + "/sub/GPUCache"));
  }
  // Device backups are listed by deviceBackups(); a cache inside one must not appear here as well.
  fixtures::makeDir(appSupport(env, "MobileSync/Backup/0000-1111/Cache"));
  // Packages are not entered, wherever they lie.
  fixtures::makeDir(appSupport(env, "Walrus Notes/Helper.app/Contents/Cache"));
  fixtures::makeDir(appSupport(env, "Walrus Notes/Plug.bundle/Cache"));
  fixtures::makeDir(appSupport(env, "Walrus Notes/Kit.framework/Versions/A/Cache"));
  // The package ending is matched in any case, and a package at the top level is not searched
  // either.
  fixtures::makeDir(appSupport(env, "Tool.APP/Cache"));
  // Files and links are never reported, links to folders never entered.
  fixtures::writeFile(appSupport(env, "Walrus Notes/Files/Cache"), "x");
  // This real cache lies outside Application Support, so it could only be reported if one of the
  // three links below were followed.
  fixtures::makeDir(env.inHome("elsewhere/Cache"));
  fixtures::makeLink(env.inHome("elsewhere/Cache"), appSupport(env, "Walrus Notes/Links/GPUCache"));
  fixtures::makeLink(env.inHome("elsewhere"), appSupport(env, "Walrus Notes/linked"));
  // A link standing in the place of an owner is a separate case: it is met at the top level and
  // not during the descent.
  fixtures::makeLink(env.inHome("elsewhere"), appSupport(env, "Linked Owner"));

  // Close to the skipped names but not equal: searched as usual.
  const std::string capital = appSupport(env, "Com.Apple.Thing/Cache");
  const std::string lower = appSupport(env, "mobilesync/Cache");
  const std::string longer = appSupport(env, "Knowledge Base/ShaderCache");
  // A folder called "app" has no dot and so is not a package.
  const std::string notPackage = appSupport(env, "Walrus Notes/app/Cache");
  for (const auto& p : {capital, lower, longer, notPackage}) fixtures::makeDir(p);

  const std::map<std::string, bool> expected = {
      {capital, true}, {lower, true}, {longer, true}, {notPackage, true}};
  EXPECT_EQ(byPath(DeepScanner::hiddenCaches()), expected);
}

TEST(DeepScannerHidden, SpotifyPersistentCacheIsNeverPreselected) {
  TestEnv env;
  // PersistentCache is not among cacheNames(); it is reported through a rule of its own, at the
  // top of Spotify's folder and further down.
  const std::string top = appSupport(env, "Spotify/PersistentCache");
  const std::string deep = appSupport(env, "Spotify/Users/u/PersistentCache");
  const std::string other = appSupport(env, "Spotify/Browser/GPUCache");
  // The inner Cache must not show up: a PersistentCache is reported whole and not searched, like
  // the other caches.
  for (const auto& p : {top, deep, other}) fixtures::makeDir(p + "/Cache");
  fixtures::makeDir(appSupport(env, "Walrus Notes/PersistentCache"));  // only under Spotify
  // The owner's name is matched with its case here, so "spotify" does not get the rule.
  fixtures::makeDir(appSupport(env, "spotify/PersistentCache"));

  // Spotify is not running in this test, yet both PersistentCache flags are false: the flag
  // doubles as the choice to preselect. The ordinary GPUCache of the same owner keeps true, so the
  // exception belongs to the folder and not to Spotify.
  const std::map<std::string, bool> expected = {{top, false}, {deep, false}, {other, true}};
  EXPECT_EQ(byPath(DeepScanner::hiddenCaches()), expected);
}

TEST(DeepScannerHidden, ReportsComeInDepthFirstWalkOrder) {
  TestEnv env;
  // Each branch has one cache near the top and one a level deeper. A walk level by level would
  // give both Cache folders first and mix the branches.
  for (const char* sub : {"m", "n"}) {
    fixtures::makeDir(appSupport(env, std::string("Walrus Notes/") + sub + "/Cache"));
    fixtures::makeDir(appSupport(env, std::string("Walrus Notes/") + sub + "/k/GPUCache"));
  }
  const auto found = DeepScanner::hiddenCaches();
  ASSERT_EQ(found.size(), 4u);
  // Whatever order a folder lists in, everything below one folder is walked
  // before its next sibling: the reports of "m" and of "n" each come together.
  const std::string m = appSupport(env, "Walrus Notes/m/");
  // Listing order is up to the file system, so the first report decides which branch is expected
  // first.
  const bool firstIsM = found[0].path.starts_with(m);
  for (std::size_t i = 0; i < found.size(); ++i) {
    // If "m" came first, indexes 0 and 1 must lie in it and 2 and 3 must not; if "n" came first,
    // the comparison with false turns that round.
    EXPECT_EQ(found[i].path.starts_with(m), (i < 2) == firstIsM) << i << " " << found[i].path;
  }
}

TEST(DeepScannerHidden, MissingApplicationSupportGivesNothing) {
  TestEnv env;
  EXPECT_TRUE(DeepScanner::hiddenCaches().empty());
  // A plain file in the folder's place must give an empty result too, not an error.
  fixtures::writeFile(env.inHome("Library/Application Support"), "not a folder");
  EXPECT_TRUE(DeepScanner::hiddenCaches().empty());
}

// ---- Containers, backups, developer caches -----------------------------------

TEST(DeepScannerContainers, ContentsOfContainerCachesThenMailDownloads) {
  TestEnv env;
  // With the gate off access counts as granted, so no probe has to be laid out.
  GateGuard gate(false);
  const std::string containers = env.inHome("Library/Containers");
  fixtures::writeFile(containers + "/com.example.notes/Data/Library/Caches/db.sqlite", "x");
  // A folder in Caches is reported as one entry; its content is not listed separately.
  fixtures::makeDir(containers + "/com.example.notes/Data/Library/Caches/fsCachedData/sub");
  fixtures::writeFile(containers + "/com.example.notes/Data/Library/Caches/.hidden", "x");
  // Unlike in the hidden cache search, this name is not taken for one of Apple's, and its caches
  // are reported.
  fixtures::writeFile(containers + "/com.applesauce.x/Data/Library/Caches/blob", "x");
  // An empty Caches folder, a container without one and a stray file each add nothing and must not
  // end the scan for the others.
  fixtures::makeDir(containers + "/com.example.empty/Data/Library/Caches");
  fixtures::makeDir(containers + "/com.example.nocaches/Data/Library/Preferences");
  fixtures::writeFile(containers + "/stray-file", "x");
  fixtures::writeFile(containers + "/com.apple.Safari/Data/Library/Caches/skipped", "x");
  // Mail's own caches are skipped like those of other Apple containers; only its downloads are
  // taken, by a separate step.
  fixtures::writeFile(containers + "/com.apple.mail/Data/Library/Caches/skipped", "x");
  fixtures::writeFile(containers + "/com.apple.mail/Data/Library/Mail Downloads/facture.pdf", "x");

  const auto found = DeepScanner::containerCaches();
  // Four cache entries and one mail download. It is an assertion because back() and end() - 1
  // below need a list that is not empty.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found.back(), containers + "/com.apple.mail/Data/Library/Mail Downloads/facture.pdf");
  // Containers and their entries may be listed in any order, so this part is compared sorted; only
  // the place of the mail download is fixed.
  const std::vector<std::string> caches(found.begin(), found.end() - 1);
  EXPECT_EQ(sorted(caches), sorted({containers + "/com.applesauce.x/Data/Library/Caches/blob",
                                    containers + "/com.example.notes/Data/Library/Caches/.hidden",
                                    containers + "/com.example.notes/Data/Library/Caches/db.sqlite",
                                    containers + "/com.example.notes/Data/Library/Caches/fsCachedData"}));
}

TEST(DeepScannerContainers, DeviceBackupsAreEveryEntryOfTheBackupFolder) {
  TestEnv env;
  GateGuard gate(false);
  EXPECT_TRUE(DeepScanner::deviceBackups().empty());  // no backup folder
  const std::string backup = appSupport(env, "MobileSync/Backup");
  fixtures::makeDir(backup + "/00008030-001A/Cache");
  fixtures::makeDir(backup + "/00008101-0F2E");
  // Hidden files count as backup entries here, whereas devCaches() leaves dot names out of .cache.
  fixtures::writeFile(backup + "/.DS_Store", "x");
  EXPECT_EQ(sorted(DeepScanner::deviceBackups()),
            sorted({backup + "/.DS_Store", backup + "/00008030-001A", backup + "/00008101-0F2E"}));
  EXPECT_TRUE(DeepScanner::hiddenCaches().empty());  // never searched for hidden caches
}

TEST(DeepScannerContainers, ContainersAndBackupsNeedFullDiskAccess) {
  TestEnv env;
  // With the gate on, access has to be shown by a probe, and this home has none yet.
  GateGuard gate(true);
  const std::string containers = env.inHome("Library/Containers");
  fixtures::writeFile(containers + "/com.example.notes/Data/Library/Caches/db", "x");
  fixtures::writeFile(containers + "/com.apple.mail/Data/Library/Mail Downloads/a.pdf", "x");
  fixtures::makeDir(appSupport(env, "MobileSync/Backup/00008030-001A"));
  fixtures::makeDir(appSupport(env, "Walrus Notes/Cache"));
  fixtures::makeDir(env.inHome(".cache/pip"));

  // No probe answers: no access. The other scans still run.
  EXPECT_TRUE(DeepScanner::containerCaches().empty());
  EXPECT_TRUE(DeepScanner::deviceBackups().empty());
  EXPECT_EQ(DeepScanner::hiddenCaches().size(), 1u);
  EXPECT_EQ(DeepScanner::devCaches(), std::vector<std::string>{env.inHome(".cache/pip")});

  // A readable protected container grants the access.
  fixtures::makeDir(containers + "/com.apple.stocks");
  // The stocks container holds no Caches folder, so it opens the access without adding an entry.
  // No sorting is needed: there is one cache entry and the mail download follows it.
  EXPECT_EQ(DeepScanner::containerCaches(),
            (std::vector<std::string>{containers + "/com.example.notes/Data/Library/Caches/db",
                                      containers + "/com.apple.mail/Data/Library/Mail Downloads/a.pdf"}));
  EXPECT_EQ(DeepScanner::deviceBackups(),
            std::vector<std::string>{appSupport(env, "MobileSync/Backup/00008030-001A")});
}

// The order is part of the check: the tests below expect existing paths in this sequence, whatever
// order they were created in.
const char* const kPackageManagerCaches[] = {
    ".npm/_cacache",      ".npm/_npx",      ".yarn/berry/cache",
    ".bun/install/cache", ".gradle/caches", ".cargo/registry/cache",
    "go/pkg/mod/cache/download", "Library/Caches/Yarn", ".pnpm-store"};

TEST(DeepScannerDev, PackageManagerCachesInTableOrderThenDotCacheEntries) {
  TestEnv env;
  std::vector<std::string> expected;
  for (const char* rel : kPackageManagerCaches) {
    // The child x shows that the listed folder itself is reported and not what it contains.
    fixtures::makeDir(env.inHome(rel) + "/x");
    expected.push_back(env.inHome(rel));
  }
  fixtures::makeDir(env.inHome(".cache/pip"));
  fixtures::makeDir(env.inHome(".cache/huggingface"));
  fixtures::writeFile(env.inHome(".cache/thing.txt"), "x");
  fixtures::makeDir(env.inHome(".cache/.hidden"));
  // Names with a leading dot are left out of .cache, whether they are files or folders.
  fixtures::writeFile(env.inHome(".cache/.lock"), "x");

  const auto found = DeepScanner::devCaches();
  // The three extra entries are huggingface, pip and thing.txt. A model cache is listed like the
  // rest; telling it apart is left to isModelCache().
  ASSERT_EQ(found.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + expected.size()), expected);
  // Entries of .cache come in listing order, so only this tail is sorted; the table part above is
  // compared as it stands.
  EXPECT_EQ(sorted(std::vector<std::string>(found.begin() + expected.size(), found.end())),
            sorted({env.inHome(".cache/huggingface"), env.inHome(".cache/pip"),
                    env.inHome(".cache/thing.txt")}));
}

TEST(DeepScannerDev, OnlyExistingPackageManagerPathsAreKept) {
  TestEnv env;
  EXPECT_TRUE(DeepScanner::devCaches().empty());  // an empty home

  // Each path alone: present (a file counts too) gives exactly it.
  for (const char* rel : kPackageManagerCaches) {
    // Each pass needs a home with nothing else in it. The checks after the loop rely on the outer
    // home being in effect again once this one is gone.
    TestEnv one;
    fixtures::writeFile(one.inHome(rel), "x");
    EXPECT_EQ(DeepScanner::devCaches(), std::vector<std::string>{one.inHome(rel)}) << rel;
  }

  // Near misses are not package-manager caches.
  fixtures::makeDir(env.inHome(".npm/_cacache2"));
  fixtures::makeDir(env.inHome(".npm/_logs"));
  // Differs from the table's Library/Caches/Yarn only in case.
  fixtures::makeDir(env.inHome("Library/Caches/yarn"));
  fixtures::makeDir(env.inHome(".yarn/cache"));
  fixtures::makeDir(env.inHome("go/pkg/mod/cache/vcs"));
  EXPECT_TRUE(DeepScanner::devCaches().empty());

  // Created before _npx but expected after it, which shows that the table and not the creation
  // order decides.
  fixtures::makeDir(env.inHome(".gradle/caches"));
  fixtures::makeDir(env.inHome(".npm/_npx"));
  EXPECT_EQ(DeepScanner::devCaches(),
            (std::vector<std::string>{env.inHome(".npm/_npx"), env.inHome(".gradle/caches")}));
}

}  // namespace
