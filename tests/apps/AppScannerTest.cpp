// Installed applications: one fixture table of bundles under the system root
// and the home, their running instances and their icons.
#include "apps/AppScanner.hpp"
#include "engine/Files.hpp"
#include "platform/CodeSignature.hpp"
#include "platform/CodeSigner.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Lays out bundles under a test root and home, then compares what the scanner and the icon lookup
// return with values written out in full. The access time of a bundle's main executable stands for
// its last opening, so the helpers write that file first and stamp it last. Each test creates its
// own TestEnv before anything else, because the paths given to the fixtures come from it. Listings
// are flattened to text rows in the listing's own order, so one comparison covers content,
// omissions and sorting together.
void setAccess(const std::string& path, std::int64_t seconds) {
  // The first entry is the access time and the second the modification time, which UTIME_OMIT
  // leaves as it is.
  const struct timespec times[2] = {{seconds, 0}, {UTIME_OMIT, 0}};
  // A fatal assertion leaves this helper, not the test that called it: the test goes on, already
  // marked as failed.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A bundle with a main executable whose access time is `atime`.
void makeApp(const std::string& app, const std::map<std::string, std::string>& keys, std::int64_t atime = 0) {
  auto k = keys;
  // Replaces any executable the caller named, so that the plist agrees with the file written
  // below.
  k["CFBundleExecutable"] = "main";
  fixtures::makeBundle(app, k);
  fixtures::writeFile(app + "/Contents/MacOS/main", std::string(5000, 'x'));
  // Has to follow the write: a new file starts with the current time as its access time, which
  // would show up as a recent opening.
  setAccess(app + "/Contents/MacOS/main", atime);
}

// Gives -1 when there is no date, which is how "never opened" reads in the expected rows.
std::int64_t seconds(const std::optional<AppScanner::Date>& d) {
  return d ? std::chrono::duration_cast<std::chrono::seconds>(d->time_since_epoch()).count() : -1;
}

// Bundles that must be left out are created beside the listed ones; their absence from the
// expected rows is the check.
TEST(AppScanner, ListsTheBundlesTheEdgeCasesAllow) {
  testsupport::TestEnv env;
  const std::string sys = env.inRoot("/Applications");
  const std::string home = env.inHome("Applications");
  // One second after 2000-01-01 00:00:00 UTC, so the date is kept. Dot.app below sits exactly on
  // that instant, 946684800, and is listed with no date.
  makeApp(sys + "/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}, {"CFBundleName", "Foo"}}, 946'684'801);
  makeApp(sys + "/Tools/Bar.app", {{"CFBundleIdentifier", "com.example.bar"}, {"CFBundleName", "Bar"}});
  // Two folders below /Applications, so it is not listed, while Bar.app, one folder down, is.
  makeApp(sys + "/Tools/More/Deep.app", {{"CFBundleName", "Deep"}});
  // A hidden folder is not entered, yet Dot.app, a bundle whose own name starts with a dot, is
  // listed.
  makeApp(sys + "/.hidden/Hid.app", {{"CFBundleName", "Hid"}});
  makeApp(sys + "/.Dot.app", {{"CFBundleName", "Dot"}}, 946'684'800);
  makeApp(sys + "/Caps.APP", {{"CFBundleName", "Caps"}});
  // Left out, as is Apple2.app below: both identifiers start with "com.apple.".
  makeApp(sys + "/Apple.app", {{"CFBundleIdentifier", "com.apple.mail"}, {"CFBundleName", "Mail"}});
  makeApp(sys + "/Tools/Apple2.app", {{"CFBundleIdentifier", "com.apple.notes"}});
  makeApp(env.base() + "/elsewhere/Linked.app", {{"CFBundleName", "Linked"}});
  // Both links lead to the same bundle outside the scanned folders. The one in the system folder
  // gives no row; the one in the home does, under the link's path.
  fixtures::makeLink(env.base() + "/elsewhere/Linked.app", sys + "/Linked.app");
  fixtures::makeLink(env.base() + "/elsewhere/Linked.app", home + "/HomeLink.app");
  makeApp(sys + "/NoId.app", {{"CFBundleName", "zeta"}});
  // With no name in its plist, the bundle is listed under its folder name without the extension.
  makeApp(home + "/Some Tool.app", {});
  makeApp(home + "/Sub/Alpha.app", {{"CFBundleName", "Alpha"}, {"CFBundleIdentifier", "org.alpha"}});
  // Shares its name with the system's Foo.app: both stay in the list, the system one first.
  makeApp(home + "/Foo.app", {{"CFBundleName", "Foo"}}, 1'700'000'000);
  fixtures::writeFile(sys + "/plain.txt", "x");
  // "CFBundleDisplayName" not a text: the name comes from "CFBundleName";
  // an empty display name is kept.
  fixtures::makeDir(home + "/Num.app/Contents/MacOS");
  fixtures::writeFile(home + "/Num.app/Contents/Info.plist",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleDisplayName</key>"
                      "<integer>7</integer><key>CFBundleName</key><string>Numbered</string></dict></plist>");
  makeApp(home + "/Empty.app", {{"CFBundleDisplayName", ""}, {"CFBundleName", "Empty"}});
  makeApp(home + "/Epoch.app", {{"CFBundleName", "Epoch"}}, 0);

  const auto apps = AppScanner::list();
  std::vector<std::string> rows;
  for (const auto& a : apps)
    rows.push_back(a.name + "|" + a.bundleID + "|" + std::to_string(seconds(a.lastOpened)) + "|" +
                   Files::tilde(a.url));
  const std::string s = sys;
  const std::vector<std::string> expected = {
      "||-1|~/Applications/Empty.app",
      "Alpha|org.alpha|-1|~/Applications/Sub/Alpha.app",
      "Bar|com.example.bar|-1|" + s + "/Tools/Bar.app",
      "Dot||-1|" + s + "/.Dot.app",
      "Epoch||-1|~/Applications/Epoch.app",
      "Foo|com.example.foo|946684801|" + s + "/Foo.app",
      "Foo||1700000000|~/Applications/Foo.app",
      "Linked||-1|~/Applications/HomeLink.app",
      "Numbered||-1|~/Applications/Num.app",
      "Some Tool||-1|~/Applications/Some Tool.app",
      "zeta||-1|" + s + "/NoId.app",
  };
  EXPECT_EQ(rows, expected);
  for (const auto& a : apps) EXPECT_EQ(a.size, Files::size(a.url)) << a.url;
  ASSERT_FALSE(apps.empty());
  // Index 1 is Alpha, whose 5000-byte executable alone exceeds the bound.
  EXPECT_GT(apps[1].size, 4096);
  // A new listing makes new identities.
  const auto again = AppScanner::list();
  // Fatal, because the next lines index the new list.
  ASSERT_EQ(again.size(), apps.size());
  EXPECT_NE(again[0].id, apps[0].id);
  EXPECT_FALSE(again[0] == apps[0]);
}

// The uninstaller's list reads as a file manager's: numbers by value,
// accents beside their letter, case ignored.
TEST(AppScanner, NamesSortLikeAFileManager) {
  testsupport::TestEnv env;
  const std::string sys = env.inRoot("/Applications");
  for (const char* name : {"App10", "App2", "app19", "App1", "Zoom", "Éditeur", "Editeur 2"}) {
    makeApp(sys + "/" + name + ".app", {{"CFBundleName", name}});
  }
  std::vector<std::string> names;
  for (const auto& a : AppScanner::list()) names.push_back(a.name);
  // 2 comes before 10 by value, "app19" follows "App10" despite its case, and "Éditeur" precedes
  // "Editeur 2" because, accent aside, it is the shorter of the two.
  const std::vector<std::string> expected = {"App1", "App2", "App10", "app19", "Éditeur", "Editeur 2", "Zoom"};
  EXPECT_EQ(names, expected);
}

// Reading a file can move its access time forward, so looking at a bundle could destroy the very
// date being reported.
TEST(AppScanner, ListingAndSignatureChecksKeepTheLastOpening) {
  testsupport::TestEnv env;
  const auto ca = platform::codesigner::makeAuthority(env.base() + "/ca");
  ASSERT_TRUE(ca.ok);
  const std::string app = env.inRoot("/Applications/Old.app");
  makeApp(app, {{"CFBundleName", "Old"}});
  ASSERT_TRUE(platform::codesigner::signBundle(app, "com.example.old", ca.developer("d", {"D", "T", false, false})));
  // Stamped after signing, which works on the bundle's files and could change their times.
  setAccess(app + "/Contents/MacOS/main", 978'307'200);  // 2001-01-01
  setAccess(app, 978'307'200);
  // The first pass could return the old date and still disturb it; the second pass would reveal
  // that.
  for (int i = 0; i < 2; ++i) {
    const auto apps = AppScanner::list();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(seconds(apps[0].lastOpened), 978'307'200);
  }
  // The signature check also has to read the bundle, hence the date is compared again after it.
  EXPECT_TRUE(platform::codesign::validWithRequirement(app, "anchor apple generic"));
  EXPECT_EQ(seconds(AppScanner::lastOpened(app)), 978'307'200);
  // A file that is not a bundle gives its own access time.
  EXPECT_EQ(seconds(AppScanner::lastOpened(app + "/Contents/MacOS/main")), 978'307'200);
  EXPECT_FALSE(AppScanner::lastOpened(env.base() + "/missing"));
}

TEST(AppScanner, FindsTheRunningInstanceOnlyInsideTheBundle) {
  testsupport::TestEnv env;
  const std::string app = env.inRoot("/Applications/Runner.app");
  auto process = fixtures::startBundleApp(app, {{"CFBundleIdentifier", "com.example.runner"}}, "Runner");
  ASSERT_TRUE(process.started());
  InstalledApp byPath;
  // No identifier is set and the path ends in a slash, so the match must come from the path, with
  // the slash tolerated.
  byPath.url = app + "/";
  const auto found = AppScanner::running(byPath);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, process.pid());
  EXPECT_TRUE(AppScanner::runsInside(*found, app));

  // Another bundle declaring the same identifier does not own that process.
  InstalledApp lookalike;
  lookalike.url = env.base() + "/Other.app";
  lookalike.bundleID = "com.example.runner";
  EXPECT_FALSE(AppScanner::running(lookalike));
  EXPECT_FALSE(AppScanner::runsInside(*found, lookalike.url));
  // "/Applications/Run" is a textual prefix of "/Applications/Runner.app" but not a folder
  // containing it, so a plain prefix comparison would fail here.
  EXPECT_FALSE(AppScanner::runsInside(*found, env.inRoot("/Applications/Run")));
  // The root contains every path, yet it does not count as a bundle that owns the process.
  EXPECT_FALSE(AppScanner::runsInside(*found, "/"));

  InstalledApp neither;
  neither.url = env.base() + "/Other.app";
  EXPECT_FALSE(AppScanner::running(neither));
}

TEST(IconCache, ResolvesTheIconFileOnceAndFallsBack) {
  testsupport::TestEnv env;
  const std::string app = env.base() + "/Icon.app";
  // The plist gives no extension; the lookup finds AppIcon.icns.
  fixtures::makeBundle(app, {{"CFBundleIconFile", "AppIcon"}});
  fixtures::writeFile(app + "/Contents/Resources/AppIcon.icns", "icns");
  EXPECT_EQ(IconCache::icon(app), app + "/Contents/Resources/AppIcon.icns");
  // Other.png does not exist in this bundle, so a fresh lookup could not return the old icon: the
  // answer has to come from the cache. The next cases use new bundle paths for that reason.
  fixtures::makeBundle(app, {{"CFBundleIconFile", "Other.png"}});
  EXPECT_EQ(IconCache::icon(app), app + "/Contents/Resources/AppIcon.icns");  // cached

  const std::string png = env.base() + "/Png.app";
  fixtures::makeBundle(png, {{"CFBundleIconFile", "Other.png"}});
  fixtures::writeFile(png + "/Contents/Resources/Other.png", "png");
  EXPECT_EQ(IconCache::icon(png), png + "/Contents/Resources/Other.png");
  const std::string none = env.base() + "/None.app";
  fixtures::makeBundle(none, {{"CFBundleIconFile", "Missing"}});
  EXPECT_EQ(IconCache::icon(none), IconCache::kGenericIcon);
  EXPECT_EQ(IconCache::icon(env.base() + "/nothing"), IconCache::kGenericIcon);
}

}  // namespace
