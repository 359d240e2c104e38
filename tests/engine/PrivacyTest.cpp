// Privacy traces: which files make up each trace (never cookies, passwords or
// bookmarks), their fixed order and texts, and the cleaning, which erases
// through the removal road only the traces whose application is not running
// at that moment and frames the run with "clean_start"/"clean_done".
#include "engine/Privacy.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using fixtures::FakeProcess;
using fixtures::makeFile;
using fixtures::readFile;
using fixtures::writeFile;
using nlohmann::json;
using testsupport::eventNames;
using testsupport::FaultGuard;
using testsupport::journalRecords;
using Paths = std::vector<std::string>;

// Relative to the home folder and ending in a slash, so a browser's folder is appended directly
// before the whole path goes through `env.inHome`.
const std::string kAppSupport = "Library/Application Support/";
const std::string kRecentBase = "Library/Application Support/com.apple.sharedfilelist/";
// Unlike `kRecentBase`, this names a folder and has no closing slash, so entries are appended with
// "/name". The system-wide lists are files beside this folder, not inside it.
const std::string kPerApp = kRecentBase + "com.apple.LSSharedFileList.ApplicationRecentDocuments";
const std::string kDownloads = "Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2";
// One text shared by the Chromium-based browsers. The rows below differ in title, icon and
// application, but not in this detail.
const std::string kChromeDetail =
    "Sites visités et suggestions de la barre d'adresse. Tes cookies, mots de passe et favoris restent.";

// Keeps the order of `items`, so comparing the result with a list of titles checks order, count
// and absence of extra traces in one step. The tests do this with ASSERT before they index into
// `items`.
std::vector<std::string> titlesOf(const std::vector<PrivacyItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.title);
  return out;
}

// Joins without looking at the disk and keeps the order of `names`, so an expected list built here
// also fixes the order in which a trace must give its files.
Paths under(const std::string& folder, const Paths& names) {
  Paths out;
  for (const auto& n : names) out.push_back(platform::join(folder, n));
  return out;
}

// The files that must never be part of a trace: they sit beside the
// histories in every fixture.
const std::set<std::string> kNeverListed = {"Cookies", "Login Data", "Bookmarks", "Web Data", "places.sqlite"};

// Puts the files a cleaning must spare next to a profile's history. Each holds "store " plus its
// own name, for example "store Cookies", so a test can later tell an untouched file from one that
// was emptied or replaced.
void writeStores(const std::string& profile) {
  for (const char* n : {"Cookies", "Login Data", "Bookmarks", "Web Data", "Preferences"}) {
    writeFile(platform::join(profile, n), std::string("store ") + n);
  }
}

}  // namespace

// ---- Scan --------------------------------------------------------------------

TEST(PrivacyScan, ListsTracesInFixedOrderWithoutCookiesPasswordsOrBookmarks) {
  // `scan()` takes no path: it finds these fixtures only through the home that `env` provides, so
  // `env` has to exist before anything is written or scanned.
  testsupport::TestEnv env;
  // Safari: three of its four history files, with bookmarks and cookies beside them.
  const std::string safari = env.inHome("Library/Safari");
  // The size matters here: 9000 bytes in this one file give the lower bound that the trace's total
  // is held against further down.
  makeFile(safari + "/History.db", 9000);
  writeFile(safari + "/History.db-wal", "wal");
  writeFile(safari + "/RecentlyClosedTabs.plist", "tabs");
  writeFile(safari + "/Bookmarks.plist", "bookmarks");
  writeFile(env.inHome("Library/Cookies/Cookies.binarycookies"), "cookies");
  // Chrome: "Default" and "Profile 1" count; guest and system profiles, an
  // empty profile and the browser's own files do not.
  const std::string chrome = env.inHome(kAppSupport + "Google/Chrome");
  // The two profiles hold different sets of files with only "History" in common, so the expected
  // lists show which profile each file came from and that absent files are skipped.
  for (const char* n : {"History", "History-journal", "Top Sites"}) makeFile(chrome + "/Default/" + n, 3000);
  for (const char* n : {"History", "Visited Links", "Shortcuts"}) makeFile(chrome + "/Profile 1/" + n, 5000);
  writeStores(chrome + "/Default");
  writeStores(chrome + "/Profile 1");
  // These two profiles do contain a "History" file, so nothing but the name of their folder can
  // keep them out of the result.
  writeFile(chrome + "/Guest Profile/History", "guest");
  writeFile(chrome + "/System Profile/History", "system");
  // The name fits the pattern for numbered profiles, but the folder is empty and so must add no
  // path to the Chrome trace.
  fixtures::makeDir(chrome + "/Profile 3");
  writeFile(chrome + "/Local State", "{}");
  // Brave: one numbered profile only.
  const std::string brave = env.inHome(kAppSupport + "BraveSoftware/Brave-Browser");
  writeFile(brave + "/Profile 2/History", "h");
  writeFile(brave + "/Profile 2/Shortcuts-journal", "j");
  writeStores(brave + "/Profile 2");
  // Arc: a default profile.
  writeFile(env.inHome(kAppSupport + "Arc/User Data/Default/History"), "arc");
  // Edge and Vivaldi: folders without a profile; Opera not installed.
  writeFile(env.inHome(kAppSupport + "Microsoft Edge/Crashpad/History"), "crash");
  // The name fits but the entry is a plain file. Together with the two misspelt folders below,
  // which do hold a history, it must leave Vivaldi without any trace at all, not with an empty
  // one.
  writeFile(env.inHome(kAppSupport + "Vivaldi/Profile 7"), "a file, not a profile folder");
  writeFile(env.inHome(kAppSupport + "Vivaldi/profile 1/History"), "lower case");
  writeFile(env.inHome(kAppSupport + "Vivaldi/Profile1/History"), "no space");
  // Firefox is no trace at all.
  writeFile(env.inHome(kAppSupport + "Firefox/Profiles/x.default/places.sqlite"), "places");
  // Recent items: per-application lists (a hidden one and a sub-folder
  // included) and two of the three system lists.
  writeFile(env.inHome(kPerApp + "/com.apple.TextEdit.sfl3"), "textedit");
  // A hidden entry is expected in the list like the others, so a listing that drops names starting
  // with a dot would fail the test.
  writeFile(env.inHome(kPerApp + "/.hidden.sfl3"), "hidden");
  // The trace is expected to name the folder "sub" itself, not the file within it. Cleaning then
  // removes the folder as one entry.
  writeFile(env.inHome(kPerApp + "/sub/inner.sfl3"), "inner");
  // The applications list is left unwritten here, which shows that a missing list is passed over
  // without disturbing the order of the other two.
  writeFile(env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentDocuments.sfl3"), "docs");
  writeFile(env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentServers.sfl3"), "servers");
  writeFile(env.inHome(kDownloads), "registry");
  // There is no ".bash_history" on purpose: the expected list closes the gap and keeps the order
  // zsh, python, node.
  for (const char* n : {".zsh_history", ".python_history", ".node_repl_history"}) writeFile(env.inHome(n), n);
  // A shell file that is no history. The exact comparison of the Terminal trace's files at the end
  // of the test would fail if it were picked up.
  writeFile(env.inHome(".zshrc"), "config");

  const std::vector<PrivacyItem> items = PrivacyScanner::scan();
  // Stops the test on a mismatch, because the loop below uses one index for both `items` and
  // `rows`, and the later checks use fixed positions 0 to 6.
  ASSERT_EQ(titlesOf(items), (std::vector<std::string>{"Historique Safari", "Historique Google Chrome",
                                                       "Historique Brave Browser", "Historique Arc",
                                                       "Fichiers et applis récents", "Liste des téléchargements",
                                                       "Historique du Terminal"}));

  // What the user sees of a trace. `blockingApp` is empty where no running application holds the
  // files back, and `checked` is the initial tick.
  struct Row {
    std::string detail, icon;
    std::optional<std::string> blockingApp;
    bool checked;
  };
  // Row i describes `items[i]`, so these rows must stay in the order of the titles above. Only the
  // Terminal history starts unticked.
  const Row rows[] = {
      {"Sites visités et onglets fermés récemment. Tes favoris et connexions restent.", "safari", "Safari", true},
      {kChromeDetail, "globe", "Google Chrome", true},
      {kChromeDetail, "shield", "Brave Browser", true},
      {kChromeDetail, "circle.hexagongrid", "Arc", true},
      {"La liste « Éléments récents » du menu Pomme et des applis. Les fichiers eux-mêmes restent.",
       "clock.arrow.circlepath", std::nullopt, true},
      {"Le registre que macOS garde de tout ce que tu as téléchargé. Les fichiers restent.", "arrow.down.doc",
       std::nullopt, true},
      {"Les commandes tapées dans le Terminal. Décoché : certains s'en servent pour retrouver une commande.",
       "terminal", std::nullopt, false},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].title);
    EXPECT_EQ(items[i].detail, rows[i].detail);
    EXPECT_EQ(items[i].icon, rows[i].icon);
    EXPECT_EQ(items[i].blockingApp, rows[i].blockingApp);
    EXPECT_EQ(items[i].checked, rows[i].checked);
    // The total is rebuilt from the listed paths, so a trace's size must cover exactly its files.
    // For the folder "sub" that means its contents count too.
    std::int64_t size = 0;
    for (const auto& f : items[i].files) {
      size += Files::size(f);
      // Compares the last path component alone, which catches a store from whichever profile it
      // was taken.
      EXPECT_EQ(kNeverListed.count(platform::lastComponent(f)), 0u) << f;
    }
    EXPECT_EQ(items[i].size, size);
    // Only traces without an application are checked. For the others the answer depends on which
    // processes are running on the machine during the test.
    if (!items[i].blockingApp) {
      EXPECT_FALSE(items[i].blocked());
    }
  }

  EXPECT_EQ(items[0].files, under(safari, {"History.db", "History.db-wal", "RecentlyClosedTabs.plist"}));
  // Measured with the fixtures' own helper instead of `Files::size`, so an error in that function
  // cannot hide by appearing on both sides of the comparison.
  EXPECT_EQ(items[0].size, fixtures::allocated(safari + "/History.db") +
                               fixtures::allocated(safari + "/History.db-wal") +
                               fixtures::allocated(safari + "/RecentlyClosedTabs.plist"));
  // Guards against both measures wrongly agreeing on a value that is too small, such as 0: the
  // trace cannot take less than the 9000 bytes of its largest file.
  EXPECT_GE(items[0].size, 9000);

  // Two profiles give one trace, profile by profile, files in fixed order.
  const Paths chromeDefault = under(chrome + "/Default", {"History", "History-journal", "Top Sites"});
  const Paths chromeProfile1 = under(chrome + "/Profile 1", {"History", "Visited Links", "Shortcuts"});
  // Either profile may come first, so two complete lists are prepared: `a` is Default then Profile
  // 1, `b` the reverse. Comparing whole lists still rejects files of the two profiles mixed
  // together.
  Paths a = chromeDefault, b = chromeProfile1;
  a.insert(a.end(), chromeProfile1.begin(), chromeProfile1.end());
  b.insert(b.end(), chromeDefault.begin(), chromeDefault.end());
  EXPECT_TRUE(items[1].files == a || items[1].files == b) << ::testing::PrintToString(items[1].files);

  EXPECT_EQ(items[2].files, under(brave + "/Profile 2", {"History", "Shortcuts-journal"}));
  EXPECT_EQ(items[3].files, Paths{env.inHome(kAppSupport + "Arc/User Data/Default/History")});

  // Recent items: every per-application entry (listing order), then the lists.
  ASSERT_EQ(items[4].files.size(), 5u);
  // Five files are three per-application entries followed by two lists. The first three come in
  // whatever order the folder is listed, so they are compared as a set; positions 3 and 4 are
  // fixed.
  const std::set<std::string> perApp(items[4].files.begin(), items[4].files.begin() + 3);
  EXPECT_EQ(perApp, (std::set<std::string>{env.inHome(kPerApp + "/com.apple.TextEdit.sfl3"),
                                           env.inHome(kPerApp + "/.hidden.sfl3"), env.inHome(kPerApp + "/sub")}));
  EXPECT_EQ(items[4].files[3], env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentDocuments.sfl3"));
  EXPECT_EQ(items[4].files[4], env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentServers.sfl3"));

  EXPECT_EQ(items[5].files, Paths{env.inHome(kDownloads)});
  EXPECT_EQ(items[6].files, under(env.home(), {".zsh_history", ".python_history", ".node_repl_history"}));
}

// Each browser is tested alone, so a wrong folder, title, icon or application name shows up
// against its own row and not as a shift in a longer list.
TEST(PrivacyScan, EachChromiumBrowserByItsSupportFolder) {
  struct Row {
    std::string folder, title, icon, app;
  };
  const Row rows[] = {
      {"Google/Chrome", "Historique Google Chrome", "globe", "Google Chrome"},
      {"BraveSoftware/Brave-Browser", "Historique Brave Browser", "shield", "Brave Browser"},
      {"Microsoft Edge", "Historique Microsoft Edge", "globe", "Microsoft Edge"},
      {"Arc/User Data", "Historique Arc", "circle.hexagongrid", "Arc"},
      {"Vivaldi", "Historique Vivaldi", "globe", "Vivaldi"},
      {"com.operasoftware.Opera", "Historique Opera", "globe", "Opera"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    // Created inside the loop so each row starts from an empty home. With one shared environment
    // the second row would find two browsers and the check for a single trace would fail.
    testsupport::TestEnv env;
    const std::string profile = env.inHome(kAppSupport + row.folder + "/Default");
    writeFile(profile + "/History", "h");
    writeStores(profile);
    const auto items = PrivacyScanner::scan();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, row.title);
    EXPECT_EQ(items[0].detail, kChromeDetail);
    EXPECT_EQ(items[0].icon, row.icon);
    EXPECT_EQ(items[0].blockingApp, row.app);
    EXPECT_TRUE(items[0].checked);
    // The stores written beside the history must not appear, and neither may an entry for a
    // history file that does not exist.
    EXPECT_EQ(items[0].files, Paths{profile + "/History"});
  }
}

TEST(PrivacyScan, ChromiumCountsDefaultAndNumberedProfilesOnly) {
  testsupport::TestEnv env;
  // Has to run before the loop below creates the folder, as it covers the case of a missing
  // browser folder, which gives an empty list and no failure.
  EXPECT_TRUE(PrivacyScanner::chromium("Google/Chrome").empty());  // not installed
  const std::string root = env.inHome(kAppSupport + "Google/Chrome");
  struct Row {
    std::string entry;
    bool counted;
  };
  // The refused names each miss the pattern in one way: another word in front, no number, no
  // space, or a small first letter. "Profile 12" shows that more than one digit is accepted.
  const Row rows[] = {{"Default", true},        {"Profile 1", true},       {"Profile 12", true},
                      {"Guest Profile", false}, {"System Profile", false}, {"Profile", false},
                      {"Profile1", false},      {"profile 2", false},      {"default", false}};
  std::set<std::string> expected;
  for (const Row& row : rows) {
    // Refused folders get the same history file as accepted ones, so the folder's name alone
    // decides.
    writeFile(root + "/" + row.entry + "/Top Sites", row.entry);
    if (row.counted) expected.insert(root + "/" + row.entry + "/Top Sites");
  }
  const Paths found = PrivacyScanner::chromium("Google/Chrome");
  // The set comparison below would hide a path returned twice; the count does not.
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
}

TEST(PrivacyScan, ExistingKeepsWhatExistsInOrder) {
  testsupport::TestEnv env;
  writeFile(env.inHome("b"), "b");
  writeFile(env.inHome("a"), "a");
  fixtures::makeDir(env.inHome("dir"));
  // Deliberately not in alphabetical order, so a sorted result would fail. The missing path sits
  // in the middle to show that the rest closes up around it, and a folder counts as existing just
  // like a file.
  const Paths given = {env.inHome("b"), env.inHome("missing"), env.inHome("dir"), env.inHome("a")};
  EXPECT_EQ(PrivacyScanner::existing(given), (Paths{env.inHome("b"), env.inHome("dir"), env.inHome("a")}));
  EXPECT_TRUE(PrivacyScanner::existing({}).empty());
}

TEST(PrivacyScan, EmptyHomeListsNothing) {
  testsupport::TestEnv env;
  EXPECT_TRUE(PrivacyScanner::scan().empty());
}

// ---- Running browsers ------------------------------------------------------

// A browser started outside any bundle is recognised by its process name:
// the command name, or the executable's file name when the command name is
// cut short, also after the executable was replaced on disk under it.
TEST(PrivacyBlocked, BrowserProcessesAreRecognisedByTheirNames) {
  testsupport::TestEnv env;
  struct Row {
    std::string file;
    std::string app;
    bool removeExecutable;  // the browser was updated while it runs
    bool blocks;
  };
  // "chromium-browser" has 16 characters, one more than the 15 kept of a command name, so it can
  // only be matched through its executable. "bravery" starts with "brave" and must still not
  // match, which rules out comparing by prefix.
  const Row rows[] = {
      {"chrome", "Google Chrome", false, true},
      {"chromium-browser", "Google Chrome", true, true},  // command name cut to 15 characters
      {"msedge", "Microsoft Edge", false, true},
      {"vivaldi-bin", "Vivaldi", false, true},
      {"opera", "Opera", false, true},
      {"bravery", "Brave Browser", false, false},  // a name that only begins like one
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string exe = env.base() + "/bin-" + row.file + "/" + row.file;
    FakeProcess process(exe);
    // Without a running process the "bravery" row would pass for the wrong reason, since nothing
    // would be there to recognise.
    ASSERT_TRUE(process.started());
    if (row.removeExecutable) {
      // Done after the start: the process keeps running although its file is gone, and the name
      // must still be found from what the system reports about it.
      ASSERT_TRUE(fs::remove(exe));
    }
    // Built by hand with no files and no scan, which shows that `blocked()` depends on the
    // application named and not on what the trace contains.
    PrivacyItem item;
    item.title = "Historique " + row.app;
    item.blockingApp = row.app;
    EXPECT_EQ(item.blocked(), row.blocks);
    // Must end before the next row. The first two rows both stand for Google Chrome, so a leftover
    // "chrome" would make the "chromium-browser" row pass without being recognised.
    process.stop();
  }
  PrivacyItem system;
  system.title = "Historique du Terminal";
  EXPECT_FALSE(system.blocked());
}

// ---- Cleaning ----------------------------------------------------------------

class PrivacyClean : public ::testing::TestWithParam<bool> {
 protected:
  // `env` is a member and so is built before this runs, which lets the setting land in the test's
  // own environment. The parameter is true for permanent deletion and false for the Trash.
  void SetUp() override { ASSERT_TRUE(platform::defaults::set("permanentDelete", GetParam())); }
  testsupport::TestEnv env;
};

TEST_P(PrivacyClean, ErasesEveryTraceHandedInAndJournalsTheRun) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string brave = env.inHome(kAppSupport + "BraveSoftware/Brave-Browser/Default");
  makeFile(brave + "/History", 6000);
  writeFile(brave + "/Visited Links", "links");
  writeStores(brave);
  // Read before the cleaning, since the file is gone from its place afterwards; the copy in the
  // Trash is compared with these bytes.
  const std::string historyBytes = readFile(brave + "/History");
  writeFile(env.inHome(kPerApp + "/sub/inner.sfl3"), "inner");
  writeFile(env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentApplications.sfl3"), "apps");
  writeFile(env.inHome(kDownloads), "registry");
  writeFile(env.inHome(".bash_history"), "ls\n");

  const auto items = PrivacyScanner::scan();
  const std::vector<std::string> titles = {"Historique Brave Browser", "Fichiers et applis récents",
                                           "Liste des téléchargements", "Historique du Terminal"};
  ASSERT_EQ(titlesOf(items), titles);
  Paths files;
  std::int64_t total = 0;
  for (const auto& i : items) {
    // A browser of that name running on the machine would make the cleaning skip its trace and
    // upset each count below, so the test stops here with the title in question.
    ASSERT_FALSE(i.blocked()) << i.title;
    for (const auto& f : i.files) {
      files.push_back(f);
      // Sizes are taken while the files still exist; after the cleaning there is nothing left to
      // measure at these paths.
      total += Files::size(f);
    }
  }
  // Two Brave files, the folder "sub", the applications list, the download registry and the bash
  // history: 2 + 1 + 1 + 1 + 1 = 6. The file inside "sub" is not counted separately.
  ASSERT_EQ(files.size(), 6u);

  const Safety::Result r = PrivacyScanner::clean(items);
  EXPECT_EQ(r.moved, 6);
  // Expected in both modes: files sent to the Trash count as freed with their full size, although
  // their bytes are still on the disk.
  EXPECT_EQ(r.freed, total);
  EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
  for (const auto& f : files) EXPECT_FALSE(fileops::exists(f)) << f;
  // The sub-folder of the recent documents went whole; the stores stayed.
  EXPECT_FALSE(fileops::exists(env.inHome(kPerApp + "/sub")));
  for (const char* n : {"Cookies", "Login Data", "Bookmarks", "Web Data"}) {
    EXPECT_EQ(readFile(brave + "/" + n), std::string("store ") + n);
  }
  // Only the Trash mode leaves something to look at. The files keep their names there and their
  // contents unchanged.
  if (!GetParam()) {
    EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/History")), historyBytes);
    EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/.bash_history")), "ls\n");
  }

  const auto lines = journalRecords();
  // One start record, one record for each removed path and one closing record, so 1 + 6 + 1 = 8
  // events. The comparison also fixes that the removals lie between the two frames.
  std::vector<std::string> expectedEvents = {"clean_start"};
  expectedEvents.insert(expectedEvents.end(), files.size(), "trash_item");
  expectedEvents.push_back("clean_done");
  ASSERT_EQ(eventNames(lines), expectedEvents);
  EXPECT_EQ(lines.front().at("reason"), "privacy");
  EXPECT_EQ(lines.front().at("items"), json(titles));
  // Counts paths, not traces: 6 here, while "items" above holds four titles.
  EXPECT_EQ(lines.front().at("count"), 6);
  for (size_t k = 0; k < files.size(); ++k) {
    // The offset skips the "clean_start" record, so record k + 1 belongs to `files[k]`. This also
    // requires that files are removed in the order in which the traces list them.
    const json& rec = lines[k + 1];
    EXPECT_EQ(rec.at("path"), Files::tilde(files[k]));
    EXPECT_EQ(rec.at("result"), GetParam() ? "deleted" : "trashed");
    // A permanently deleted file has no place in the Trash, so the key must be absent altogether,
    // not merely empty.
    EXPECT_EQ(rec.contains("trash_path"), !GetParam());
  }
  const json& done = lines.back();
  EXPECT_EQ(done.at("reason"), "privacy");
  EXPECT_EQ(done.at("moved"), 6);
  EXPECT_EQ(done.at("freed"), total);
  EXPECT_EQ(done.at("errors"), 0);
}

// Runs the same test once per mode; the function at the end gives the two runs readable names in
// place of indexes.
INSTANTIATE_TEST_SUITE_P(DeletionModes, PrivacyClean, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Permanent" : "ToTrash"; });

// The trace whose browser runs at the moment of the cleaning keeps its files,
// even when the browser was started after the scan; the others go.
TEST(PrivacyCleanBlocked, RunningBrowserKeepsItsHistoryUntilItQuits) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  const std::string safari = env.inHome("Library/Safari");
  writeFile(safari + "/History.db", "safari history");
  writeFile(safari + "/History.db-shm", "shm");
  const std::string chrome = env.inHome(kAppSupport + "Google/Chrome/Default");
  writeFile(chrome + "/History", "chrome history");
  writeStores(chrome);
  const std::string brave = env.inHome(kAppSupport + "BraveSoftware/Brave-Browser/Default/History");
  writeFile(brave, "brave history");
  writeFile(env.inHome(".zsh_history"), "history");

  // Scanned while neither fake browser runs yet. The same `items` are used for both cleanings
  // below, so a blocked state remembered from the scan would show as a failure.
  const auto items = PrivacyScanner::scan();
  ASSERT_EQ(titlesOf(items), (std::vector<std::string>{"Historique Safari", "Historique Google Chrome",
                                                       "Historique Brave Browser", "Historique du Terminal"}));

  // Safari as a bundle named by its Info.plist (its executable's own name
  // means nothing), Chrome as a plain process named "chrome".
  const std::string bundle = env.base() + "/Apps/Zelvan Privacy Fake.app";
  // Only the bundle name says "Safari"; the folder is called something else and the executable is
  // "fakebrowser". A match therefore has to come through the Info.plist.
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.example.privacyfake"}, {"CFBundleName", "Safari"}});
  FakeProcess safariProcess(bundle + "/Contents/MacOS/fakebrowser");
  FakeProcess chromeProcess(env.base() + "/bin/chrome");
  ASSERT_TRUE(safariProcess.started());
  ASSERT_TRUE(chromeProcess.started());
  EXPECT_TRUE(items[0].blocked());
  EXPECT_TRUE(items[1].blocked());
  // The control case: two other running browsers must not block the Brave trace.
  EXPECT_FALSE(items[2].blocked());

  const Safety::Result r = PrivacyScanner::clean(items);
  // The Brave history and the zsh history. The three files of the two blocked traces are left out,
  // and skipping them is not reported as an error.
  EXPECT_EQ(r.moved, 2);
  EXPECT_TRUE(r.errors.empty());
  // Contents are compared, not just existence, so a file that was emptied but left in place would
  // also fail.
  EXPECT_EQ(readFile(safari + "/History.db"), "safari history");
  EXPECT_EQ(readFile(safari + "/History.db-shm"), "shm");
  EXPECT_EQ(readFile(chrome + "/History"), "chrome history");
  EXPECT_FALSE(fileops::exists(brave));
  EXPECT_FALSE(fileops::exists(env.inHome(".zsh_history")));

  auto lines = journalRecords();
  ASSERT_EQ(eventNames(lines),
            (std::vector<std::string>{"clean_start", "trash_item", "trash_item", "clean_done"}));
  EXPECT_EQ(lines[0].at("items"), json(titlesOf(items)));  // blocked titles included
  EXPECT_EQ(lines[0].at("count"), 2);                      // their files are not
  EXPECT_EQ(lines[1].at("path"), Files::tilde(brave));
  EXPECT_EQ(lines[2].at("path"), "~/.zsh_history");
  EXPECT_EQ(lines[3].at("moved"), 2);

  // Once Safari quits, the same scanned trace is no longer blocked and goes.
  safariProcess.stop();
  EXPECT_FALSE(items[0].blocked());
  // Handed in alone, without a new scan. The two files moved are "History.db" and
  // "History.db-shm"; Chrome is still running and its history must be left as it was.
  const Safety::Result again = PrivacyScanner::clean({items[0]});
  EXPECT_EQ(again.moved, 2);
  EXPECT_FALSE(fileops::exists(safari + "/History.db"));
  EXPECT_FALSE(fileops::exists(safari + "/History.db-shm"));
  EXPECT_EQ(readFile(chrome + "/History"), "chrome history");
  chromeProcess.stop();
}

// With nothing to remove, the run must still write both frame records with zero totals, so a
// reader of the journal can pair each start with an end.
TEST(PrivacyCleanEdges, EmptyListStillFramesTheRun) {
  testsupport::TestEnv env;
  const Safety::Result r = PrivacyScanner::clean({});
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.freed, 0);
  EXPECT_TRUE(r.errors.empty());
  const auto lines = journalRecords();
  ASSERT_EQ(eventNames(lines), (std::vector<std::string>{"clean_start", "clean_done"}));
  EXPECT_EQ(lines[0].at("reason"), "privacy");
  // An empty array, which is not equal to null in JSON: the key must hold a list even when there
  // are no titles.
  EXPECT_EQ(lines[0].at("items"), json::array());
  EXPECT_EQ(lines[0].at("count"), 0);
  EXPECT_EQ(lines[1].at("reason"), "privacy");
  EXPECT_EQ(lines[1].at("moved"), 0);
  EXPECT_EQ(lines[1].at("freed"), 0);
  EXPECT_EQ(lines[1].at("errors"), 0);
}

// A file the road cannot remove is counted in "errors"; the rest goes.
TEST(PrivacyCleanEdges, FailedFileIsCountedInCleanDone) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  for (const char* n : {".zsh_history", ".bash_history"}) writeFile(env.inHome(n), n);
  const auto items = PrivacyScanner::scan();
  ASSERT_EQ(items.size(), 1u);
  // The fault covers one of the trace's two files, so a single run shows both that a failure is
  // reported and that it does not stop the removal of the next file.
  FaultGuard fault({env.inHome(".zsh_history")}, EIO);
  const Safety::Result r = PrivacyScanner::clean(items);
  EXPECT_EQ(r.moved, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  // `rfind` from position 0 is a test for a prefix. The message must begin with the file's name,
  // while the text after the colon is left open.
  EXPECT_EQ(r.errors[0].rfind(".zsh_history : ", 0), 0u) << r.errors[0];
  EXPECT_TRUE(fileops::exists(env.inHome(".zsh_history")));
  EXPECT_FALSE(fileops::exists(env.inHome(".bash_history")));
  const auto lines = journalRecords();
  ASSERT_EQ(lines.size(), 4u);
  // Record 0 is the start, and the zsh history comes before the bash history in the trace, so
  // record 1 is the failed file. A failed removal is journalled as well, which gives four records
  // in all.
  EXPECT_EQ(lines[1].at("result"), "error");
  EXPECT_EQ(lines[3].at("errors"), 1);
  EXPECT_EQ(lines[3].at("moved"), 1);
}

// The recent-items agent is restarted only where it exists; here nothing is
// ever killed by name.
TEST(PrivacyCleanEdges, RecentItemsNeverKillProcessesByNameHere) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  const std::string marker = env.base() + "/killall-ran";
  writeFile(env.inRoot("/usr/bin/killall"), "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
  ::chmod(env.inRoot("/usr/bin/killall").c_str(), 0755);
  // A list of recent documents is enough to produce the recent-items trace, the one whose cleaning
  // may restart the agent.
  writeFile(env.inHome(kRecentBase + "com.apple.LSSharedFileList.RecentDocuments.sfl3"), "docs");
  const auto items = PrivacyScanner::scan();
  ASSERT_EQ(titlesOf(items), std::vector<std::string>{"Fichiers et applis récents"});
  const Safety::Result r = PrivacyScanner::clean(items);
  EXPECT_EQ(r.moved, 1);
#if defined(__APPLE__)
  // The script's `echo` ends the arguments with a newline, so this text means exactly one argument
  // was passed.
  EXPECT_EQ(readFile(marker), "sharedfilelistd\n");
#else
  // The script is in place and executable, so a missing marker means it was not called, not that
  // it could not be run.
  EXPECT_FALSE(fileops::exists(marker));
#endif
}
