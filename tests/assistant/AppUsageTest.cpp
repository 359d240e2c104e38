/*
 * Checks how an application's name, last use and menu-bar flag are read from its bundle, and how
 * these become favourites, a profile and the advice on unopened applications. The first tests
 * write bundles with a chosen access time on the executable and read them back through
 * AppUsage::of. The middle one skips the disk and gives UsageProfile::derive ready-made records
 * with a fixed clock. The last ones fill both Applications folders and go through
 * UsageProfile::read, and in one case Advisor::analyze, to check the order in which applications
 * are listed. An access time must be set after the file's content is written, or the write could
 * disturb it.
 */
#include "assistant/Advisor.hpp"
#include "assistant/AppUsage.hpp"
#include "assistant/UsageProfile.hpp"
#include "platform/Bundle.hpp"

#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Paths.hpp"
#include "platform/Spotlight.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <algorithm>
#include <optional>
#include <string>

namespace {

using std::chrono::hours;
using std::chrono::seconds;
using Date = AppUsage::Date;

// Sets the access time of `file` (its modification time stays).
void setAccess(const std::string& file, Date when) {
  // Works in nanoseconds so that fractions of a second survive into the file's time.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  times[0].tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // Division truncates toward zero, so a time before the epoch leaves a negative remainder, which
  // utimensat rejects. For example, -1.5 s gives -1 s and -500,000,000 ns, which becomes -2 s and
  // +500,000,000 ns.
  if (times[0].tv_nsec < 0) {
    times[0].tv_nsec += 1'000'000'000;
    times[0].tv_sec -= 1;
  }
  times[1].tv_sec = 0;
  // Leaves the modification time as it is; the seconds field beside it is then ignored.
  times[1].tv_nsec = UTIME_OMIT;
  // A fatal assertion needs a function returning void, and it leaves just this helper: the calling
  // test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A bundle whose executable "Main" was last read at `used` (none: no executable).
std::string makeUsedApp(const testsupport::TestEnv& env, const std::string& name,
                    std::map<std::string, std::string> keys, std::optional<Date> used,
                    std::map<std::string, bool> booleans = {}) {
  const std::string bundle = env.inHome("Applications/" + name);
  // emplace does not replace an existing key, so a caller can name another executable.
  keys.emplace("CFBundleExecutable", "Main");
  fixtures::makeBundle(bundle, keys, booleans);
  // Without a date the executable is not created at all, though Info.plist still names it.
  if (used) {
    fixtures::writeFile(bundle + "/Contents/MacOS/Main", "#!/bin/sh\n");
    setAccess(bundle + "/Contents/MacOS/Main", *used);
  }
  return bundle;
}

// Replaces the check for volumes without access times by a fixed answer for any path. The
// replacement is global, so the destructor removes it even when an assertion leaves the test
// early; otherwise later tests would inherit it.
struct NoAtimeGuard {
  explicit NoAtimeGuard(bool on) {
    platform::spotlight::setNoAccessTimesProbeForTests([on](const std::string&) { return on; });
  }
  // An empty function uninstalls the fixed answer.
  ~NoAtimeGuard() { platform::spotlight::setNoAccessTimesProbeForTests({}); }
};

// Covers the fallback chain for names. What matters is the type of the value: a Boolean or a
// number as display name is skipped, while an empty text is accepted and gives an empty name.
TEST(AppUsage, NamesComeFromDisplayNameThenBundleNameThenFileName) {
  testsupport::TestEnv env;
  struct Case {
    const char* file;
    std::map<std::string, std::string> keys;
    std::map<std::string, bool> booleans;
    const char* expected;
  };
  const Case cases[] = {
      {"Both.app", {{"CFBundleDisplayName", "Affiché"}, {"CFBundleName", "Paquet"}}, {}, "Affiché"},
      {"OnlyName.app", {{"CFBundleName", "Paquet"}}, {}, "Paquet"},
      // A display name that is not a text (here a Boolean) falls back.
      {"NotText.app", {{"CFBundleName", "Repli"}}, {{"CFBundleDisplayName", true}}, "Repli"},
      {"Nothing.app", {}, {}, "Nothing"},
      {"Empty.app", {{"CFBundleDisplayName", ""}}, {}, ""},
      {"Bad\xff.app", {}, {}, "Bad\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    const std::string bundle = env.inHome(std::string("Applications/") + c.file);
    fixtures::makeBundle(bundle, c.keys, c.booleans);
    // The case "Bad\xff.app" has no name key, so the file name is used, and its invalid byte has
    // to come out as the replacement character.
    EXPECT_EQ(AppUsage::of(bundle).name, c.expected) << c.file;
  }
  // A number as display name falls back to the bundle name.
  fixtures::writeFile(env.inHome("Applications/Number.app/Contents/Info.plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleDisplayName</key><integer>42</integer>"
                      "<key>CFBundleName</key><string>Nombre</string></dict></plist>\n");
  // The integer 42 is not turned into the text "42"; the bundle name is used instead.
  EXPECT_EQ(AppUsage::of(env.inHome("Applications/Number.app")).name, "Nombre");
  // Without any bundle at all the file name still names it.
  EXPECT_EQ(AppUsage::of(env.inHome("Applications/Gone.app")).name, "Gone");
  // A display name with invalid bytes is repaired.
  fixtures::makeBundle(env.inHome("Applications/Raw.app"), {{"CFBundleDisplayName", "Nom\xc3"}});
  // C3 opens a two-byte UTF-8 sequence that never ends, so it is replaced by EF BF BD.
  EXPECT_EQ(AppUsage::of(env.inHome("Applications/Raw.app")).name, "Nom\xef\xbf\xbd");
}

TEST(AppUsage, LastUsedIsTheExecutablesAccessTime) {
  testsupport::TestEnv env;
  // Taken once and used both for setting the times and for counting the days, so the time the test
  // takes cannot shift a result.
  const Date now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    std::optional<Date> used;
    bool hasDate;
    // Empty with a date present means that the day count is not checked for this row.
    std::optional<std::int64_t> days;
  };
  // The second 946,684,800 itself gives no date and the next one does. Days are whole and cut
  // toward zero: 47 hours ago is 1, 5 hours ahead is 0 and 30 hours ahead is -1. A bundle whose
  // executable is missing has no date, rather than one taken from its folder.
  const Case cases[] = {
      {"Epoch2000.app", Date(seconds(946'684'800)), false, std::nullopt},
      {"JustAfter.app", Date(seconds(946'684'801)), true, std::nullopt},
      {"Hours36.app", now - hours(36), true, 1},
      {"Hours23.app", now - hours(23), true, 0},
      {"Hours47.app", now - hours(47), true, 1},
      {"Future.app", now + hours(5), true, 0},
      {"Tomorrow.app", now + hours(30), true, -1},
      {"NoExe.app", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const AppUsage usage = AppUsage::of(makeUsedApp(env, c.name, {}, c.used));
    EXPECT_EQ(usage.lastUsed.has_value(), c.hasDate) << c.name;
    // The date comes from the access time, which says nothing about how often the application was
    // opened, so the count stays at zero.
    EXPECT_EQ(usage.useCount, 0) << c.name;
    if (c.days) {
      EXPECT_EQ(usage.daysSinceUse(now), c.days) << c.name;
    }
    if (!c.hasDate) {
      EXPECT_FALSE(usage.daysSinceUse(now).has_value()) << c.name;
    }
  }
  // A file that is not a bundle is dated by its own access time.
  fixtures::writeFile(env.inHome("tool"), "x");
  // 49 hours is two whole days and one hour, hence 2.
  setAccess(env.inHome("tool"), now - hours(49));
  EXPECT_EQ(AppUsage::of(env.inHome("tool")).daysSinceUse(now), 2);
}

// Measuring a bundle's size must not look like opening the application, or a disk scan would make
// unused applications seem recent.
TEST(AppUsage, ASizeWalkOfTheBundleLeavesLastUsedAlone) {
  testsupport::TestEnv env;
  const Date used = std::chrono::system_clock::now() - hours(24 * 40);
  const std::string bundle = makeUsedApp(env, "Walked.app", {}, used);
  // Gives the walk something to visit besides the executable.
  fixtures::makeFile(bundle + "/Contents/Resources/data.bin", 10000);
  const std::optional<Date> before = AppUsage::of(bundle).lastUsed;
  ASSERT_TRUE(before.has_value());
  // Runs the walk itself; the positive size shows that it did visit the bundle.
  EXPECT_GT(Files::size(bundle), 0);
  // Compares the exact time, which is stricter than the day count below.
  EXPECT_EQ(AppUsage::of(bundle).lastUsed, before);
  EXPECT_EQ(AppUsage::of(bundle).daysSinceUse(), 40);
}

TEST(AppUsage, AVolumeWithoutAccessTimesGivesNoDate) {
  testsupport::TestEnv env;
  // Used two hours ago, so a date would be found if the guard were not in place.
  const std::string bundle = makeUsedApp(env, "Mounted.app", {}, std::chrono::system_clock::now() - hours(2));
  // With access times reported as unavailable, the stored time must be ignored even though it
  // looks valid.
  NoAtimeGuard guard(true);
  EXPECT_FALSE(AppUsage::of(bundle).lastUsed.has_value());
}

// Besides a true Boolean, the text "1" counts as set. "YES" does not, nor does "0" or a missing
// key.
TEST(AppUsage, MenuBarOnlyFromLSUIElement) {
  testsupport::TestEnv env;
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    std::map<std::string, bool> booleans;
    bool expected;
  };
  const Case cases[] = {
      {"BoolTrue.app", {}, {{"LSUIElement", true}}, true},
      {"TextOne.app", {{"LSUIElement", "1"}}, {}, true},
      {"TextZero.app", {{"LSUIElement", "0"}}, {}, false},
      {"BoolFalse.app", {}, {{"LSUIElement", false}}, false},
      {"TextYes.app", {{"LSUIElement", "YES"}}, {}, false},
      {"Absent.app", {}, {}, false},
  };
  for (const Case& c : cases) {
    const std::string bundle = env.inHome(std::string("Applications/") + c.name);
    // Rows that expect true are written with the binary flag on and the others with it off, so
    // both settings are read back.
    fixtures::makeBundle(bundle, c.keys, c.booleans, /*binary=*/c.expected);
    EXPECT_EQ(AppUsage::of(bundle).menuBarOnly, c.expected) << c.name;
  }
}

// ---- Profile and favourites ----

AppUsage usage(const std::string& name, std::optional<std::int64_t> hoursAgo, std::int64_t count = 0,
               Date now = Date(seconds(1'800'000'000))) {
  // Builds a record without touching the disk. A negative `hoursAgo` gives a use in the future,
  // and none leaves the application without a date.
  AppUsage u;
  u.name = name;
  u.url = "/Applications/" + name + ".app";
  if (hoursAgo) u.lastUsed = now - hours(*hoursAgo);
  u.useCount = count;
  return u;
}

TEST(UsageProfile, RecentFavouritesAndProfile) {
  // Must equal the default clock of the usage() helper, since the ages in the table are measured
  // from that moment.
  const Date now(seconds(1'800'000'000));
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<AppUsage> apps;
    Names favorites;
    Names profile;
  };
  // An application is recent below eight whole days: 7 days 23 hours counts, 8 days does not.
  // Favourites stop at eight, but the profile looks at all recent applications, so Slack and
  // Encoder, ninth and tenth, still set it. "Encoder" makes a developer because it contains
  // "code", whereas Discord, Messages and Music must match the whole name. The profile follows the
  // table's order, not that of the applications.
  const Case cases[] = {
      {"7 days 23 hours is recent, 8 days is not, never opened is never",
       {usage("Récente", 7 * 24 + 23), usage("Vieille", 8 * 24), usage("Jamais", std::nullopt)},
       {"Récente"},
       {}},
      {"a use in the future counts as recent", {usage("Futur", -30)}, {"Futur"}, {}},
      {"ten recent give eight favourites, all ten count for the profile",
       {usage("A", 1), usage("B", 1), usage("C", 1), usage("D", 1), usage("E", 1), usage("F", 1),
        usage("G", 1), usage("H", 1), usage("Slack", 1), usage("Encoder", 1)},
       {"A", "B", "C", "D", "E", "F", "G", "H"},
       {"Développeur", "Communication"}},
      {"equal counts keep the listing order; larger counts come first",
       {usage("Un", 1, 2), usage("Deux", 1, 5), usage("Trois", 1, 2)},
       {"Deux", "Un", "Trois"},
       {}},
      {"Visual Studio Code makes a developer", {usage("Visual Studio Code", 2)}, {"Visual Studio Code"}, {"Développeur"}},
      {"Discord PTB is not Discord", {usage("Discord PTB", 2)}, {"Discord PTB"}, {}},
      {"Messages and Music match exactly, whatever their case",
       {usage("Messages", 2), usage("MUSIC", 2)},
       {"Messages", "MUSIC"},
       {"Communication", "Musique"}},
      {"every row, in the table's order",
       {usage("Steam", 1), usage("ChatGPT", 1), usage("Spotify", 1), usage("WhatsApp", 1), usage("Xcode", 1)},
       {"Steam", "ChatGPT", "Spotify", "WhatsApp", "Xcode"},
       {"Développeur", "Communication", "Musique", "IA au quotidien", "Sport auto / jeux"}},
      {"an accented capital is lowered as text", {usage("ÉDITEUR CODE", 1)}, {"ÉDITEUR CODE"}, {"Développeur"}},
      {"old applications add nothing", {usage("Xcode", 24 * 30)}, {}, {}},
  };
  for (const Case& c : cases) {
    const Habits habits = UsageProfile::derive(c.apps, now);
    EXPECT_EQ(habits.favorites, c.favorites) << c.what;
    EXPECT_EQ(habits.profile, c.profile) << c.what;
    // Old applications and those never opened stay in the usage list even when they add nothing to
    // favourites or profile.
    EXPECT_EQ(habits.usage.size(), c.apps.size()) << c.what;
  }
}

TEST(UsageProfile, ListsBothApplicationsFoldersOneLevelInByteOrder) {
  testsupport::TestEnv env;
  // "Foo.APP" and "Notes.txt" are full bundles too, so only their extension keeps them out; the
  // match is case-sensitive.
  for (const char* name : {"Zed.app", "Alpha.app", "beta.app", ".Hidden.app", "Foo.APP", "Notes.txt"}) {
    fixtures::makeBundle(env.inRoot(std::string("/Applications/") + name), {});
  }
  // One level too deep, so it must not be listed.
  fixtures::makeBundle(env.inRoot("/Applications/Utilities/Deep.app"), {});
  fixtures::makeBundle(env.inHome("Applications/Home.app"), {});
  fixtures::makeBundle(env.inHome("Applications/Alpha.app"), {});
  // Byte order puts the dot first and capitals before small letters, so "Zed" precedes "beta". The
  // home folder follows as a block, and Alpha is listed in both places because equal names are not
  // merged.
  const std::vector<std::string> expected = {
      env.inRoot("/Applications/.Hidden.app"), env.inRoot("/Applications/Alpha.app"),
      env.inRoot("/Applications/Zed.app"),     env.inRoot("/Applications/beta.app"),
      env.inHome("Applications/Alpha.app"),    env.inHome("Applications/Home.app"),
  };
  EXPECT_EQ(platform::applicationBundles(), expected);

  // With equal counts, the application of /Applications comes first.
  const Date now = std::chrono::system_clock::now();
  // Written a second time to name an executable. The other bundles have none, so these two are the
  // only ones with a date.
  for (const std::string& bundle : {env.inRoot("/Applications/Zed.app"), env.inHome("Applications/Home.app")}) {
    fixtures::makeBundle(bundle, {{"CFBundleExecutable", "Main"}});
    fixtures::writeFile(bundle + "/Contents/MacOS/Main", "x");
    setAccess(bundle + "/Contents/MacOS/Main", now - hours(3));
  }
  const Habits habits = UsageProfile::read();
  // Home would come before Zed by name; the order of the folders decides.
  EXPECT_EQ(habits.favorites, (std::vector<std::string>{"Zed", "Home"}));
  EXPECT_EQ(habits.usage.size(), expected.size());
}

// The names of the applications of `folder` in the order the system lists
// them.
std::vector<std::string> listedApplications(const std::string& folder) {
  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::listFolder(folder)) {
    // Compared exactly, so other extensions and other spellings of "app" are skipped.
    if (platform::pathExtension(entry.name) == "app") {
      names.emplace_back(platform::deletingPathExtension(entry.name));
    }
  }
  return names;
}

// Fills the two folders with seven applications each, recent ones under the root and ones unopened
// for 130 days in the home folder. The expected lists are read back from the folders instead of
// being written out, as the order depends on the file system.
TEST(UsageProfile, FavouritesAndUnopenedApplicationsFollowTheListingOrder) {
  testsupport::TestEnv env;
  const Date now = std::chrono::system_clock::now();
  for (const char* name : {"Mango", "Apple", "Kiwi", "Zucchini", "Banana", "Lemon", "Cherry"}) {
    for (const auto& [bundle, when] : {std::pair{env.inRoot(std::string("/Applications/") + name + ".app"), now - hours(3)},
                                       std::pair{env.inHome(std::string("Applications/Old") + name + ".app"),
                                                 now - hours(24 * 130)}}) {
      fixtures::makeBundle(bundle, {{"CFBundleExecutable", "Main"}});
      fixtures::writeFile(bundle + "/Contents/MacOS/Main", "x");
      setAccess(bundle + "/Contents/MacOS/Main", when);
    }
  }
  // Read after all bundles exist, since adding one could change the listing.
  const std::vector<std::string> recent = listedApplications(env.inRoot("/Applications"));
  const std::vector<std::string> old = listedApplications(env.inHome("Applications"));
  std::vector<std::string> byName = recent;
  std::sort(byName.begin(), byName.end());
  // If the system happened to list the names alphabetically, the test could not tell listing order
  // from sorting, so it stops here rather than pass without proving anything.
  ASSERT_NE(recent, byName) << "the fixture needs a listing out of name order";

  const Habits habits = UsageProfile::read();
  // Seven recent applications fit under the limit of eight, so all of them are expected.
  EXPECT_EQ(habits.favorites, recent) << "equal counts keep the listing order";
  std::vector<std::string> usage;
  for (const AppUsage& app : habits.usage) usage.push_back(app.name);
  std::vector<std::string> listed = recent;
  listed.insert(listed.end(), old.begin(), old.end());
  EXPECT_EQ(usage, listed);

  // An empty Self is passed, so the identity of the running test is not used to exclude anything.
  const AdvisorReport report = Advisor::analyze({}, monitor::MacHealth{}, {}, 0, false, Advisor::Self{});
  std::string reason;
  // Names the first five of the seven old applications; the other two are covered by the "…" added
  // below.
  for (std::size_t i = 0; i < 5; ++i) reason += (i > 0 ? ", " : "") + old[i];
  reason += "…. À toi de voir si tu les gardes.";
  // Searched by title, so the check does not depend on the advice's place in the report.
  const auto unopened = std::find_if(report.advice.begin(), report.advice.end(), [](const Advice& a) {
    return a.title == "7 applis pas ouvertes depuis 4 mois";
  });
  // Fatal, because the next line reads through the iterator.
  ASSERT_NE(unopened, report.advice.end());
  EXPECT_EQ(unopened->reason, reason);
}

// No bundle is created here. Reading must end with empty lists and not with an error.
TEST(UsageProfile, MissingFoldersGiveNothing) {
  testsupport::TestEnv env;
  const Habits habits = UsageProfile::read();
  EXPECT_TRUE(habits.usage.empty());
  EXPECT_TRUE(habits.favorites.empty());
  EXPECT_TRUE(habits.profile.empty());
}

}  // namespace
