/*
 * Runs the quick clean, the weekly job that repeats it and the desktop notification against
 * throw-away homes. The cleaning tests plant junk, then hold three accounts of a run against each
 * other: the returned result, what is left on disk and what the journal recorded. The weekly-job
 * tests switch the agent on or off and read back its property list, the launchctl state file and
 * the systemd units. Hooks replace systemctl, the notification poster and the pause, and they are
 * process-wide, so a test must take them down before the next one starts. The last tests send real
 * notifications over a private bus and inspect the icon of the built bundle.
 */
#include "shell/Automation.hpp"

#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Leftovers.hpp"
#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Defaults.hpp"
#include "platform/Launchctl.hpp"
#include "platform/MainBundle.hpp"
#include "support/FakeNotifications.hpp"
#include "support/PrivateBus.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace launchctl = platform::launchctl;

// Uses lstat, so a link counts as present even when its target is gone, and a FIFO is looked at
// without being opened. A failure of any kind reads as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The journal's records of one event, after the queue is drained.
std::vector<json> records(const std::string& event) {
  Journal::flush();
  std::vector<json> out;
  for (const auto& e : History::events()) {
    // A record without an "event" field yields the empty string here instead of throwing, and so
    // matches no named event.
    if (e.value("event", "") == event) out.push_back(e);
  }
  return out;
}

// A missing file counts as 0 lines, which lets callers take a starting count before any tool has
// been called.
std::size_t lineCount(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  std::string l;
  while (std::getline(in, l)) ++n;
  return n;
}

// systemd is answered by a fake and its unit files go into the throw-away
// home; posts and the pause are captured.
class Seams {
 public:
  // Needs a live TestEnv, whose home receives the units. The hooks capture this object, so it has
  // to stay in place until its destructor has removed them.
  explicit Seams(const testsupport::TestEnv& env) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", env.inHome(".config").c_str(), 1);
    // Status 0 with no output makes the calling code believe that systemctl succeeded; the
    // arguments are kept for the tests to look at.
    launchctl::setSystemctlForTests([this](const std::vector<std::string>& args) {
      systemctl.push_back(args);
      return launchctl::Result{0, ""};
    });
    Notifier::setPosterForTests([this](const std::string& t, const std::string& b) { posts.push_back({t, b}); });
    AutoClean::setSleepForTests([this](std::chrono::milliseconds d) { pauses.push_back(d); });
  }
  ~Seams() {
    launchctl::setSystemctlForTests(nullptr);
    Notifier::setPosterForTests(nullptr);
    AutoClean::setSleepForTests(nullptr);
    // The optional tells a variable that was unset from one that was set to an empty string, so
    // each is restored as it was.
    if (oldConfig_) {
      setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::vector<std::vector<std::string>> systemctl;
  std::vector<std::pair<std::string, std::string>> posts;
  std::vector<std::chrono::milliseconds> pauses;

 private:
  std::optional<std::string> oldConfig_;
};

// The literal list pins the categories, so widening them takes a deliberate change here. The
// second check keeps the fixture's list in step, as the junk home is built around it.
TEST(QuickClean, SafeCategoriesAreExactlyTheSix) {
  EXPECT_EQ(QuickClean::safeCategories,
            (std::set<std::string>{"caches", "hidden", "containers", "devcaches", "logs", "xcode"}));
  const auto& fixture = fixtures::JunkHome::safeCategories();
  EXPECT_EQ(QuickClean::safeCategories, std::set<std::string>(fixture.begin(), fixture.end()));
}

// Follows one clean from preview to journal, then repeats it on the emptied home.
TEST(QuickClean, RemovesOnlyRecommendedItemsOfTheSafeCategories) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  Leftovers::resetCacheForTests();
  const fixtures::JunkHome home = fixtures::makeJunkHome(env);
  ASSERT_TRUE(platform::defaults::set("totalFreed", std::int64_t{1000}));

  std::vector<std::string> removable, kept;
  for (const auto& item : home.proposed) {
    // An item must pass both tests to be removable. One that is recommended in another category,
    // or lies in a safe category without being recommended, goes to the kept list and has to
    // survive.
    const bool safe = QuickClean::safeCategories.count(item.category) > 0;
    (safe && item.recommended ? removable : kept).push_back(item.path);
  }
  ASSERT_FALSE(removable.empty());
  std::int64_t expectedBytes = 0;
  // Measured now, since the sizes can no longer be read once the run has removed the items.
  for (const auto& p : removable) expectedBytes += Files::size(p);

  // The fixture's tools log their calls to this file, so the difference around the preview is the
  // cost of one scan.
  const std::size_t toolCallsBefore = lineCount(home.toolState + "/calls");
  const std::int64_t preview = QuickClean::preview();
  const std::size_t toolCallsOfAScan = lineCount(home.toolState + "/calls") - toolCallsBefore;
  EXPECT_EQ(preview, expectedBytes);
  for (const auto& p : removable) EXPECT_TRUE(exists(p)) << "the preview removed " << p;
  EXPECT_TRUE(records("clean_start").empty());  // the preview journals nothing

  const Safety::Result result = QuickClean::run("auto");
  EXPECT_EQ(result.moved, static_cast<int>(removable.size()));
  // The preview is a promise to the user: the run must free exactly the figure it announced.
  EXPECT_EQ(result.freed, preview);
  EXPECT_TRUE(result.errors.empty());
  for (const auto& p : removable) EXPECT_FALSE(exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(exists(p)) << p;
  // The official cleaning commands were only surveyed, never run.
  EXPECT_EQ(lineCount(home.toolState + "/calls") - toolCallsBefore, 2 * toolCallsOfAScan);

  const auto starts = records("clean_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["reason"], "auto");
  EXPECT_EQ(starts[0]["count"], removable.size());
  EXPECT_EQ(starts[0]["total"], preview);
  EXPECT_FALSE(starts[0].contains("section"));
  const auto dones = records("clean_done");
  ASSERT_EQ(dones.size(), 1u);
  EXPECT_EQ(dones[0]["reason"], "auto");
  EXPECT_EQ(dones[0]["moved"], result.moved);
  EXPECT_EQ(dones[0]["freed"], result.freed);
  EXPECT_EQ(dones[0]["errors"], 0);
  EXPECT_EQ(records("trash_item").size(), removable.size());

  // The run adds to the 1000 planted at the start instead of replacing it.
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), 1000 + result.freed);
  EXPECT_EQ(platform::defaults::getStringList("excludedPaths"), home.excluded);  // other keys kept

  // Nothing left: the run still journals, with zeros, and leaves the total.
  const Safety::Result again = QuickClean::run("menubar");
  EXPECT_EQ(again.moved, 0);
  EXPECT_EQ(again.freed, 0);
  const auto starts2 = records("clean_start");
  ASSERT_EQ(starts2.size(), 2u);
  // Comparing the whole record also rules out extra fields. Time and version cannot be foreseen,
  // so they are copied from the record itself.
  EXPECT_EQ(starts2[1], json({{"event", "clean_start"}, {"reason", "menubar"}, {"count", 0}, {"total", 0},
                              {"time", starts2[1]["time"]}, {"version", starts2[1]["version"]}}));
  EXPECT_EQ(records("clean_done")[1]["moved"], 0);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), 1000 + result.freed);
}

// While the preferences are unreadable, a clean must fail closed: it removes nothing, reports one
// error, still journals its start and end, and leaves the damaged file as it found it.
TEST(QuickClean, PreferencesThatCannotBeReadStopEveryRemoval) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  Leftovers::resetCacheForTests();
  Seams seams(env);
  const fixtures::JunkHome home = fixtures::makeJunkHome(env, {.tools = false, .bigLibraryLeftover = false});
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::string prefs = platform::defaults::domainFile();
  // Saved after the setting above, so that writing it back later restores a file that asks for the
  // Trash.
  const std::string sound = fixtures::readFile(prefs);
  const std::vector<std::string> safe = [&home] {
    std::vector<std::string> out;
    for (const auto& item : home.proposed) {
      if (QuickClean::safeCategories.count(item.category) > 0 && item.recommended) out.push_back(item.path);
    }
    return out;
  }();
  ASSERT_FALSE(safe.empty());

  // Cut short, a FIFO, over 8 MiB: the deletion mode and the exclusions are
  // unknown, so neither the weekly job nor the quick clean removes anything.
  const std::vector<std::pair<std::string, std::function<void()>>> kinds = {
      {"cut short", [&] { fixtures::writeFile(prefs, sound.substr(0, sound.size() / 2)); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0); }},
      {"over 8 MiB", [&] { fixtures::writeFile(prefs, sound + std::string(9u << 20, ' ')); }},
  };
  // Counts over all kinds, because the journal is not cleared between them: 2, 4, then 6 runs.
  std::size_t runs = 0;
  for (const auto& [name, plant] : kinds) {
    SCOPED_TRACE(name);
    // The old file has to go first: mkfifo fails on an existing path, and writing the third kind
    // into the FIFO left by the second would block for want of a reader.
    std::filesystem::remove(prefs);
    plant();
    struct stat before {};
    // Taken before the runs; the same inode, size and type afterwards show that no run replaced or
    // rewrote the file.
    ASSERT_EQ(::lstat(prefs.c_str(), &before), 0);
    // A preview of 0 agrees with the run below, which will not remove anything either.
    EXPECT_EQ(QuickClean::preview(), 0);
    const Safety::Result result = QuickClean::run("menubar");
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.errors, std::vector<std::string>{std::string(QuickClean::kChoicesUnreadable)});
    AutoClean::runFromAgent();
    runs += 2;
    for (const auto& p : safe) EXPECT_TRUE(exists(p)) << p;
    struct stat after {};
    ASSERT_EQ(::lstat(prefs.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ((after.st_mode & S_IFMT), (before.st_mode & S_IFMT));

    const auto starts = records("clean_start");
    const auto dones = records("clean_done");
    ASSERT_EQ(dones.size(), runs);
    ASSERT_EQ(starts.size(), runs);
    // Looks at the two newest records only. For the second kind runs is 4, so k = 2 is the
    // "menubar" run and k = 3, where k + 1 equals runs, is the agent's "auto" run.
    for (std::size_t k = runs - 2; k < runs; ++k) {
      EXPECT_EQ(starts[k]["count"], 0);
      EXPECT_EQ(dones[k]["reason"], k + 1 == runs ? "auto" : "menubar");
      EXPECT_EQ(dones[k]["errors"], 1);
      EXPECT_EQ(dones[k]["error"], std::string(QuickClean::kChoicesUnreadable));
    }
  }
  EXPECT_TRUE(records("trash_item").empty());
  // The weekly job ran three times without freeing anything, so it had nothing to announce.
  EXPECT_TRUE(seams.posts.empty());

  // Readable again: the next run cleans as the user chose (to the Trash).
  std::filesystem::remove(prefs);
  fixtures::writeFile(prefs, sound);
  const Safety::Result result = QuickClean::run("auto");
  // The same items that survived the three damaged files are now all moved, which shows that the
  // preferences were what held them back.
  EXPECT_EQ(result.moved, static_cast<int>(safe.size()));
  EXPECT_TRUE(result.errors.empty());
  // The history reads the journal's file: its writer drains first.
  Journal::flush();
  const auto sessions = History::sessions();
  ASSERT_FALSE(sessions.empty());
  for (const auto& item : sessions.front().items) EXPECT_TRUE(item.restorable) << item.path;
}

TEST(QuickClean, TrashModeRunIsOneSessionOfTheHistory) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  Leftovers::resetCacheForTests();
  const fixtures::JunkHome home = fixtures::makeJunkHome(env, {.tools = false, .bigLibraryLeftover = false});
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  ASSERT_TRUE(platform::defaults::remove("totalFreed"));

  const Safety::Result result = QuickClean::run("auto");
  // Stops here if nothing was moved, as the loop over the items below would then pass without
  // checking one.
  ASSERT_GT(result.moved, 0);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), result.freed);  // absent counted as 0
  Journal::flush();
  const auto sessions = History::sessions();
  // However many items it moves, one run is one session in the history, and it carries the reason
  // given to the run.
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].reason, "auto");
  EXPECT_EQ(static_cast<int>(sessions[0].items.size()), result.moved);
  for (const auto& item : sessions[0].items) EXPECT_TRUE(item.restorable) << item.path;
}

// Two processes add to the same total at once. A read and write without a lock between them would
// drop additions: the sum must be 40 × 1000 + 40 × 1001 = 80040, and losing one step of the second
// child would leave 79039.
TEST(QuickClean, TotalFreedAdditionsFromTwoProcessesLoseNothing) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("totalFreed", std::string("pas un nombre")));  // counts as 0
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        if (!QuickClean::addToTotalFreed(1000 + k)) ++failures;
      }
      // Leaves without running destructors or exit handlers, which belong to the parent: the child
      // holds a copy of its TestEnv. At most 40 failures fit easily into the 8 bits of an exit
      // status.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Both children must have ended before the total is read below.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), kEach * 1000 + kEach * 1001);
}

// The agent file read back as a raw property list.
struct PlistFree {
  void operator()(void* p) const {
    if (p != nullptr) plist_free(p);
  }
};

// Bytes that cannot be parsed leave the root null, so callers check it first. The returned pointer
// owns the whole tree: nodes fetched from it are borrowed and die with it.
std::unique_ptr<void, PlistFree> readPlist(const std::string& path) {
  const std::string bytes = fixtures::readFile(path);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return std::unique_ptr<void, PlistFree>(root);
}

// libplist hands out an allocated copy, freed here once it is in the std::string. A node that is
// not a string leaves the pointer null and gives an empty text.
std::string text(plist_t node) {
  char* s = nullptr;
  plist_get_string_val(node, &s);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

std::uint64_t integer(plist_t node) {
  // 99 is no weekday, hour or minute, so a missing or mistyped entry cannot pass for the 0 that
  // the tests expect.
  std::uint64_t v = 99;
  if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) plist_get_uint_val(node, &v);
  return v;
}

// A null key marks the end of the dictionary. The caller owns every key and the iterator, and
// frees them; the values still belong to the dictionary.
std::set<std::string> keys(plist_t dict) {
  std::set<std::string> out;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, it, &key, &value);
    if (key == nullptr) break;
    out.insert(key);
    free(key);
  }
  free(it);
  return out;
}

TEST(AutoClean, SwitchingOnWritesAndLoadsTheWeeklyAgent) {
  testsupport::TestEnv env;
  Seams seams(env);
  const std::string file = env.inHome("Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist");
  EXPECT_EQ(AutoClean::agentFile(), file);
  EXPECT_FALSE(AutoClean::isEnabled());

  AutoClean::setEnabled(true);
  EXPECT_TRUE(AutoClean::isEnabled());
  const auto root = readPlist(file);
  ASSERT_TRUE(root && plist_get_node_type(root.get()) == PLIST_DICT);
  plist_t d = root.get();
  // Compares the full set of keys, so an entry added to the agent fails here as surely as one that
  // is lost.
  EXPECT_EQ(keys(d), (std::set<std::string>{"Label", "ProgramArguments", "StartCalendarInterval", "ProcessType",
                                            "LowPriorityIO", "AssociatedBundleIdentifiers", "ServiceDescription"}));
  EXPECT_EQ(text(plist_dict_get_item(d, "Label")), "com.tovarek.zelvanclean.autoclean");
  EXPECT_EQ(text(plist_dict_get_item(d, "ServiceDescription")), "Zelvan Clean : nettoyage hebdomadaire");
  plist_t args = plist_dict_get_item(d, "ProgramArguments");
  ASSERT_EQ(plist_array_get_size(args), 2u);
  EXPECT_EQ(text(plist_array_get_item(args, 0)), platform::executablePath());
  EXPECT_EQ(text(plist_array_get_item(args, 1)), "--autoclean");
  plist_t cal = plist_dict_get_item(d, "StartCalendarInterval");
  EXPECT_EQ(keys(cal), (std::set<std::string>{"Weekday", "Hour", "Minute"}));
  // In launchd's calendar weekday 0 is Sunday; with hour 11 and minute 0 it must match the "Sun
  // *-*-* 11:00:00" of the systemd timer below.
  EXPECT_EQ(integer(plist_dict_get_item(cal, "Weekday")), 0u);
  EXPECT_EQ(integer(plist_dict_get_item(cal, "Hour")), 11u);
  EXPECT_EQ(integer(plist_dict_get_item(cal, "Minute")), 0u);
  EXPECT_EQ(text(plist_dict_get_item(d, "ProcessType")), "Background");
  // Starts at 0, so an absent flag fails the check instead of passing by chance.
  std::uint8_t low = 0;
  plist_get_bool_val(plist_dict_get_item(d, "LowPriorityIO"), &low);
  EXPECT_EQ(low, 1);
  plist_t ids = plist_dict_get_item(d, "AssociatedBundleIdentifiers");
  ASSERT_EQ(plist_array_get_size(ids), 1u);
  // The test program may have no bundle identifier of its own; the expected value then falls back
  // to the fixed one.
  EXPECT_EQ(text(plist_array_get_item(ids, 0)),
            platform::mainBundleString("CFBundleIdentifier").value_or("com.tovarek.zelvanclean"));

  // Loaded in the user's domain, and the systemd timer runs the same program;
  // both units carry the job's French description, and the timer catches up
  // a Sunday missed while the machine was off.
  const json state = json::parse(fixtures::readFile(launchctl::stateFile()));
  const json& service = state["domains"][launchctl::guiDomain()]["services"]["com.tovarek.zelvanclean.autoclean"];
  EXPECT_EQ(service["plist"], file);
  EXPECT_EQ(service["program"], json({platform::executablePath(), "--autoclean"}));
  const std::string unitDir = env.inHome(".config/systemd/user/");
  const std::string serviceText = fixtures::readFile(unitDir + "com.tovarek.zelvanclean.autoclean.service");
  // The closing newline is part of the search, so further arguments would fail it. Both words are
  // quoted, which a path holding spaces needs.
  EXPECT_NE(serviceText.find("ExecStart=\"" + platform::executablePath() + "\" \"--autoclean\"\n"), std::string::npos);
  EXPECT_EQ(serviceText.rfind("[Unit]\nDescription=Zelvan Clean : nettoyage hebdomadaire\n", 0), 0u) << serviceText;
  EXPECT_EQ(fixtures::readFile(unitDir + "com.tovarek.zelvanclean.autoclean.timer"),
            "[Unit]\nDescription=Zelvan Clean : nettoyage hebdomadaire\n\n[Timer]\nOnCalendar=Sun *-*-* 11:00:00\n"
            "Persistent=true\n\n[Install]\nWantedBy=timers.target\n");

  const auto lines = records("setting_autoclean");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["on"], true);
}

// Run from an install, the weekly job starts the installed launcher, which
// outlives the build tree; a launcher that is missing or leads to another
// program is never named, nor one beside a bundle outside "lib/zelvanclean".
TEST(AutoClean, FromAnInstallTheJobStartsTheInstalledLauncher) {
  // In the third row the link exists but leads elsewhere, so finding a file at the launcher's
  // place is not enough to name it. The first prefix holds a space and an accent to test the
  // quoting.
  const struct {
    const char* what;
    const char* prefix;
    bool launcher;      // the link stays in place
    bool otherProgram;  // the link leads to another program
    bool named;         // the launcher is the job's program
  } cases[] = {
      {"an install", "/opt/mon préfixe", true, false, true},
      {"no launcher", "/opt/x", false, false, false},
      {"a launcher of another program", "/opt/x", true, true, false},
  };
  for (const auto& c : cases) {
    testsupport::TestEnv env;
    Seams seams(env);
    const std::string prefix = env.inRoot(c.prefix);
    const std::string bundle = fixtures::makeInstall(prefix);
    const std::string launcher = prefix + "/bin/zelvanclean";
    if (!c.launcher) std::filesystem::remove(launcher);
    if (c.otherProgram) {
      std::filesystem::remove(launcher);
      fixtures::writeFile(prefix + "/other", "");
      // Relative to the "bin" folder that holds the link, so it resolves to the file "other"
      // directly under the prefix.
      fixtures::makeLink("../other", launcher);
    }
    // Makes the platform code take the fixture bundle for the running one; the launcher is looked
    // up from there.
    platform::setMainBundleForTests(bundle);
    const std::string exe = bundle + "/Contents/MacOS/ZelvanClean";
    const std::string program = c.named ? launcher : exe;
    EXPECT_EQ(platform::installedLauncher(), c.named ? launcher : "") << c.what;
    EXPECT_EQ(platform::programToStart(), program) << c.what;

    AutoClean::setEnabled(true);
    // Put back before the assertion below, which may leave the test early with the fixture bundle
    // still set for the tests that follow.
    platform::setMainBundleForTests(std::nullopt);
    const auto agent = launchctl::readAgent(AutoClean::agentFile());
    ASSERT_TRUE(agent) << c.what;
    EXPECT_EQ(agent->programArguments, (std::vector<std::string>{program, "--autoclean"})) << c.what;
    const std::string serviceText =
        fixtures::readFile(env.inHome(".config/systemd/user/com.tovarek.zelvanclean.autoclean.service"));
    EXPECT_NE(serviceText.find("ExecStart=\"" + program + "\" \"--autoclean\"\n"), std::string::npos)
        << c.what << "\n" << serviceText;
  }
}

// Run from the build tree the job keeps naming the tree's program: a bundle
// that is not directly in "<prefix>/lib/zelvanclean" has no launcher, even
// with a "bin/zelvanclean" beside it.
TEST(AutoClean, FromTheBuildTreeTheJobStartsTheRunningExecutable) {
  // Each folder misses the required place in its own way: "/build" has neither name, "/lib/autre"
  // has the right parent only, and "/zelvanclean" has the right name without "lib" above it.
  for (const char* folder : {"/build", "/lib/autre", "/zelvanclean"}) {
    testsupport::TestEnv env;
    Seams seams(env);
    const std::string prefix = env.inRoot("/p");
    const std::string bundle = prefix + folder + "/Zelvan Clean.app";
    fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.tovarek.zelvanclean"}});
    const std::string exe = bundle + "/Contents/MacOS/ZelvanClean";
    fixtures::writeFile(exe, "");
    // The link does lead to this bundle's executable, so the bundle's place is the one reason left
    // to refuse it.
    fixtures::makeLink(exe, prefix + "/bin/zelvanclean");
    platform::setMainBundleForTests(bundle);
    EXPECT_EQ(platform::installedLauncher(), "") << folder;
    AutoClean::setEnabled(true);
    platform::setMainBundleForTests(std::nullopt);
    const auto agent = launchctl::readAgent(AutoClean::agentFile());
    ASSERT_TRUE(agent) << folder;
    EXPECT_EQ(agent->programArguments, (std::vector<std::string>{exe, "--autoclean"})) << folder;
  }
}

TEST(AutoClean, SwitchingOffTwiceInARowIsFine) {
  testsupport::TestEnv env;
  Seams seams(env);
  AutoClean::setEnabled(true);
  AutoClean::setEnabled(false);
  EXPECT_FALSE(AutoClean::isEnabled());
  EXPECT_FALSE(exists(AutoClean::agentFile()));
  // Switching off has to undo all that switching on did: the agent file, the loaded service and
  // both systemd units.
  EXPECT_TRUE(json::parse(fixtures::readFile(launchctl::stateFile()))["domains"][launchctl::guiDomain()]["services"].empty());
  EXPECT_FALSE(exists(env.inHome(".config/systemd/user/com.tovarek.zelvanclean.autoclean.timer")));
  EXPECT_FALSE(exists(env.inHome(".config/systemd/user/com.tovarek.zelvanclean.autoclean.service")));

  // Forgets the calls made so far, so that the check below sees those of the second switch-off
  // alone.
  seams.systemctl.clear();
  AutoClean::setEnabled(false);  // already off: the bootout still runs and fails quietly
  EXPECT_FALSE(AutoClean::isEnabled());
  EXPECT_FALSE(seams.systemctl.empty());  // the timer was still asked to stop
  const auto lines = records("setting_autoclean");
  // One record for each call, on, off and off again: a switch that changes nothing is journaled as
  // well.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["on"], false);
  EXPECT_EQ(lines[2]["on"], false);

  // And on again after that.
  AutoClean::setEnabled(true);
  EXPECT_TRUE(AutoClean::isEnabled());
}

TEST(AutoClean, NotificationBody) {
  // The participle agrees with the size as shown, the count takes its
  // noun's number; both are singular under 2.
  const struct {
    std::int64_t freed;
    int moved;
    const char* body;
  } cases[] = {
      {1'500'000'000, 37, "1,5\u00A0Go libéré (37 éléments sans risque)."},
      {3'460'000'000, 1140, "3,46\u00A0Go libérés (1\u00A0140 éléments sans risque)."},
      {999, 1, "999\u00A0octets libérés (1 élément sans risque)."},
      {0, 0, "0\u00A0octet libéré (0 élément sans risque)."},
  };
  // Sizes are decimal: 1'500'000'000 bytes are 1,5 Go, still under 2 and so singular. In the third
  // row 999 octets are plural beside a single élément, which shows that the two words agree
  // independently.
  for (const auto& c : cases) EXPECT_EQ(AutoClean::notificationBody(c.freed, c.moved), c.body) << c.freed;
}

TEST(AutoClean, WeeklyRunNotifiesWhatWasFreedThenPauses) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  Seams seams(env);
  Leftovers::resetCacheForTests();
  fixtures::makeJunkHome(env, {.tools = false, .bigLibraryLeftover = false});

  AutoClean::runFromAgent();
  // The weekly job returns nothing, so its figures are taken from the journal and the expected
  // notification is rebuilt from them.
  const auto done = records("clean_done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["reason"], "auto");
  const std::int64_t freed = done[0]["freed"];
  const int moved = done[0]["moved"];
  // With nothing freed there would be no notification, and the checks below would mean nothing.
  ASSERT_GT(freed, 0);
  ASSERT_EQ(seams.posts.size(), 1u);
  EXPECT_EQ(seams.posts[0].first, "Zelvan Clean a fait le ménage");
  EXPECT_EQ(seams.posts[0].second, AutoClean::notificationBody(freed, moved));
  // Exactly one pause of two seconds, recorded by the hook instead of being waited out.
  EXPECT_EQ(seams.pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
}

// The home holds no junk. The run is still journaled with zeros and still pauses, but stays silent
// towards the user.
TEST(AutoClean, WeeklyRunThatFreesNothingPostsNothing) {
  testsupport::TestEnv env;
  Seams seams(env);
  Leftovers::resetCacheForTests();
  AutoClean::runFromAgent();
  EXPECT_TRUE(seams.posts.empty());
  EXPECT_EQ(seams.pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
  const auto starts = records("clean_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["count"], 0);
  EXPECT_EQ(records("clean_done")[0]["freed"], 0);
}

// The weekly job's notification, as a notification server receives it: the
// icon drawn into the running bundle and the program's desktop entry.
TEST(Notifier, CarriesTheBundlesIconAndTheDesktopEntry) {
  testsupport::TestEnv env;
  testsupport::PrivateBus bus(env.base());
  // Without a bus there is nothing to receive the posts, so the test is skipped and not failed.
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon could be started";
  // Points this process at the private bus for the length of the test, so that no post reaches the
  // desktop of whoever runs it.
  testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testsupport::FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  const std::string bundle = env.inRoot("/Applications/Zelvan Clean.app");
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.tovarek.zelvanclean"}});
  platform::setMainBundleForTests(bundle);

  // Three posts follow while the icon's path changes from absent to a folder to a file; the body
  // text tells them apart in the failure messages.
  Notifier::post("Zelvan Clean a fait le ménage", "sans icône");  // none in this bundle
  fixtures::makeDir(bundle + "/Contents/Resources/AppIcon.png");  // a folder is no icon
  Notifier::post("Zelvan Clean a fait le ménage", "dossier");
  // The folder must be gone before a file can take the same name.
  std::filesystem::remove(bundle + "/Contents/Resources/AppIcon.png");
  // These four bytes are no complete image, yet the icon is sent, so a regular file at this place
  // is enough and its content is not decoded first.
  fixtures::writeFile(bundle + "/Contents/Resources/AppIcon.png", "\x89PNG");
  Notifier::post("Zelvan Clean a fait le ménage", "avec icône");
  platform::setMainBundleForTests(std::nullopt);

  const auto got = server.received();
  ASSERT_EQ(got.size(), 3u);
  // The hint names the installed desktop entry, "com.tovarek.zelvanclean.desktop".
  const std::map<std::string, std::string> entryOnly = {{"desktop-entry", "com.tovarek.zelvanclean"}};
  // Neither an absent icon nor a folder in its place stops the post; it goes out with an empty
  // icon and the desktop entry as its one text hint.
  for (int i : {0, 1}) {
    EXPECT_EQ(got[i].appName, "Zelvan Clean");
    EXPECT_EQ(got[i].icon, "") << got[i].body;
    EXPECT_EQ(got[i].textHints, entryOnly) << got[i].body;
  }
  // Sent as a URL, not a plain path, so the space in the bundle's name becomes "%20".
  const std::string url = "file://" + env.root() + "/Applications/Zelvan%20Clean.app/Contents/Resources/AppIcon.png";
  EXPECT_EQ(got[2].summary, "Zelvan Clean a fait le ménage");
  EXPECT_EQ(got[2].icon, url);
  // The same URL is expected twice, in the icon field and in the "image-path" hint.
  const std::map<std::string, std::string> both = {{"desktop-entry", "com.tovarek.zelvanclean"}, {"image-path", url}};
  EXPECT_EQ(got[2].textHints, both);
}

// The build draws the icon into the program's bundle once: a PNG of 256 ×
// 256 pixels beside the executable's folder.
TEST(Notifier, TheBuiltBundleHoldsItsIcon) {
  const std::filesystem::path exe = std::filesystem::canonical(ZELVAN_EXE);
  // Three steps up from the executable, past "MacOS" and "Contents", reach the bundle itself, to
  // which the resource path is relative.
  const std::filesystem::path icon = exe.parent_path().parent_path().parent_path() / std::string(Notifier::kIconResource);
  std::ifstream in(icon, std::ios::binary);
  ASSERT_TRUE(in) << icon;
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then width at 16 and height at 20, 4 bytes each.
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(in.gcount(), 24);
  // Begins at byte 1, since the first byte of the PNG signature, 0x89, is not text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 12, 4), "IHDR");
  // PNG stores its numbers with the highest byte first: 00 00 01 00 gives 1 << 8 = 256.
  auto big = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  EXPECT_EQ(big(16), 256);
  EXPECT_EQ(big(20), 256);
  // An image of one flat colour at this size would compress to far less than 10'000 bytes.
  EXPECT_GT(std::filesystem::file_size(icon), 10'000u);  // drawn, not blank
}

}  // namespace
