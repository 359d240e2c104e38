// Application trust: one table of bundles signed by a test authority made at
// run time, rated one by one and by the scan.
#include "apps/AppTrust.hpp"
#include "platform/CodeSigner.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace signer = platform::codesigner;
using Level = AppTrust::Level;

namespace {

// Rates bundles signed in different ways, first singly through check and then together through
// scan, which must agree on the level and also put the worst first. A row holds the plist keys, a
// signing step and the expected verdict; the loop builds the bundle, signs it and checks it in
// that order, because a signature covers files that must already exist. The certificates come from
// an authority created inside each test's own environment. The later tests cover paths without
// code, the raw level values and the name shown for a signer.
struct Row {
  const char* file;  // bundle folder name in /Applications
  std::map<std::string, std::string> keys;
  // Empty for bundles left unsigned; the loop tests it before calling.
  std::function<void(const std::string& app, const signer::Authority& ca)> sign;
  Level level;
  const char* detail;
};

// The expected texts are compared in full, so any change of wording in the ratings has to be made
// here too.
const char* kAdware = "Connu pour afficher des publicités ou faire peur pour vendre. À désinstaller.";
const char* kDamaged = "Signature absente ou abîmée.";

TEST(AppTrust, RatesEachBundleAndSortsWorstFirst) {
  testsupport::TestEnv env;
  const auto ca = signer::makeAuthority(env.base() + "/ca");
  ASSERT_TRUE(ca.ok);
  const auto dev = ca.developer("dev", {"Jane Dev", "TEAM1", false, false});
  // The certificate is captured by copy, so the rows that store this function hold their own.
  auto byDev = [dev](const std::string& app, const signer::Authority&) { signer::signBundle(app, "x", dev); };
  // Some rows are near misses: "org.com.genieo" has the suspicious part after a prefix, and
  // Shown.app carries "MacKeeper" only as its display name. Neither is rated adware.
  const std::vector<Row> rows = {
      {"Apple.app", {{"CFBundleName", "Pages"}},
       [](const std::string& app, const signer::Authority& ca) {
         signer::signBundle(app, "com.apple.pages", ca.platform("apple", {"Apple", "APPLE", false, false}));
       },
       Level::apple, "Appli d'Apple."},
      {"Store.app", {{"CFBundleName", "Store"}},
       [](const std::string& app, const signer::Authority& ca) {
         // The first of the two flags is what sets this certificate apart from an ordinary
         // developer's, and it gives the App Store verdict.
         signer::signBundle(app, "x", ca.developer("store", {"Store Dev", "ST", true, false}));
       },
       Level::apple, "Installée depuis l'App Store."},
      {"Notarized.app", {{"CFBundleName", "Notarized"}},
       [dev](const std::string& app, const signer::Authority& ca) {
         signer::signBundle(app, "x", dev);
         // Dev.app is signed with the same certificate, so this step alone raises the level from
         // signed_ to apple.
         signer::notarizeBundle(app, ca.notary);
       },
       Level::apple, "Développeur identifié, vérifiée par Apple."},
      {"Dev.app", {{"CFBundleName", "Dev"}}, byDev, Level::signed_,
       "Développeur identifié, mais pas vérifiée par Apple."},
      {"Self.app", {{"CFBundleName", "Self"}},
       [](const std::string& app, const signer::Authority& ca) {
         // Signed by its own certificate rather than the authority's, and with no team: this rates
         // as local, one step above unsigned.
         signer::signBundle(app, "x", signer::makeSelfSigned(ca.folder, "self", {"Me", "", false, false}));
       },
       Level::local, "Signée sur ce Mac (compilée par toi ou un outil), pas par un développeur identifié."},
      {"Altered.app", {{"CFBundleName", "Altered"}},
       [dev](const std::string& app, const signer::Authority&) {
         signer::signBundle(app, "x", dev);
         // Rewritten after signing, so the signature no longer matches; the verdict is the same as
         // for a bundle never signed.
         fixtures::writeFile(app + "/Contents/_CodeSignature/CodeResources", "{\"identifier\": \"y\", \"files\": {}}");
       },
       Level::unsigned_, kDamaged},
      {"Unsigned.app", {{"CFBundleName", "Unsigned"}}, nullptr, Level::unsigned_, kDamaged},
      {"Keeper.app", {{"CFBundleIdentifier", "com.MacKeeper.helper"}, {"CFBundleName", "Helper"}},
       [](const std::string& app, const signer::Authority& ca) {
         // The same kind of certificate earns Apple.app the best level. The identifier prevails
         // here, so the adware match must be decided ahead of the signature.
         signer::signBundle(app, "x", ca.platform("apple2", {"Apple", "APPLE", false, false}));
       },
       Level::adware, kAdware},
      {"Cleaner.app", {{"CFBundleName", "Advanced Mac Cleaner Pro"}}, byDev, Level::adware, kAdware},
      {"Genieo.app", {{"CFBundleIdentifier", "org.com.genieo"}, {"CFBundleName", "Engine"}}, nullptr,
       Level::unsigned_, kDamaged},
      {"Shown.app", {{"CFBundleDisplayName", "MacKeeper"}, {"CFBundleName", "Shown"}}, nullptr, Level::unsigned_,
       kDamaged},
      {"zoom.app", {{"CFBundleName", "Zoom"}}, nullptr, Level::unsigned_, kDamaged},
      {"alpha.app", {}, nullptr, Level::unsigned_, kDamaged},
  };
  for (const Row& row : rows) {
    const std::string app = env.inRoot("/Applications/") + row.file;
    fixtures::makeBundle(app, row.keys);
    fixtures::writeFile(app + "/Contents/MacOS/main", "#!/bin/sh\n");
    // Comes after the executable is written, since adding a file later would alter a signed
    // bundle.
    if (row.sign) row.sign(app, ca);
    const AppTrust t = AppTrustScanner::check(app);
    EXPECT_EQ(t.level, row.level) << row.file;
    EXPECT_EQ(t.detail, row.detail) << row.file;
    EXPECT_EQ(t.url, app);
  }
  // Not rated by the scan: a bundle in a sub-folder; rated: one of the home.
  fixtures::makeBundle(env.inRoot("/Applications/Tools/Deep.app"), {});
  // Never signed, so it must appear in the scan among the unsigned ones, sorted with those of the
  // system folder.
  fixtures::makeBundle(env.inHome("Applications/Home.app"), {{"CFBundleName", "Home"}});
  // The lambda is called on the spot, so names is the finished list, not a function.
  const auto names = [] {
    std::vector<std::string> out;
    for (const AppTrust& t : AppTrustScanner::scan()) out.push_back(std::string(levelName(t.level)) + ":" + t.name);
    return out;
  }();
  // Levels run from worst to best, and names are sorted within a level with capitals first: "Zoom"
  // precedes "alpha". Deep.app is absent, which leaves the 13 rows plus Home.
  const std::vector<std::string> expected = {
      "adware:Advanced Mac Cleaner Pro", "adware:Helper",  "unsigned:Altered", "unsigned:Engine",
      "unsigned:Home",                   "unsigned:Shown", "unsigned:Unsigned", "unsigned:Zoom",
      "unsigned:alpha",                  "local:Self",     "signed:Dev",       "apple:Notarized",
      "apple:Pages",                     "apple:Store"};
  EXPECT_EQ(names, expected);
}

TEST(AppTrust, MissingPathAndOddCodeHaveNoSignature) {
  testsupport::TestEnv env;
  const char* kNone = "Aucune signature : on ne sait pas qui l'a faite.";
  // A path that does not exist still gets a full answer, named after its last component without
  // ".app".
  const AppTrust missing = AppTrustScanner::check(env.inRoot("/Applications/Gone.app"));
  EXPECT_EQ(missing.level, Level::unsigned_);
  EXPECT_EQ(missing.detail, kNone);
  EXPECT_EQ(missing.name, "Gone");
  fixtures::makeDir(env.base() + "/Folder");
  // An existing folder with no code in it gets this text too, not the "absent or damaged" one that
  // an unsigned bundle gets.
  EXPECT_EQ(AppTrustScanner::check(env.base() + "/Folder").detail, kNone);
}

TEST(AppTrust, LevelsFromRawValues) {
  // Raw values run from 0, the worst, to 4, the best; the values just outside give no level.
  EXPECT_EQ(levelFromRaw(0), Level::adware);
  EXPECT_EQ(levelFromRaw(4), Level::apple);
  EXPECT_FALSE(levelFromRaw(5));
  EXPECT_FALSE(levelFromRaw(-1));
  // Adding or removing an adware entry means changing this number as well.
  EXPECT_EQ(AppTrustScanner::adware.size(), 30u);
  // Fixes the position as well as the text: reordering the requirements fails here.
  EXPECT_EQ(AppTrustScanner::reqs[1].text,
            "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.9] exists");
}

TEST(Signature, TeamNameIsTheCommonNameElseTheTeam) {
  testsupport::TestEnv env;
  const auto ca = signer::makeAuthority(env.base() + "/ca");
  ASSERT_TRUE(ca.ok);
  const std::string exe = env.base() + "/tool";
  fixtures::writeFile(exe, "binary");
  EXPECT_EQ(Signature::teamName(exe), std::nullopt);
  ASSERT_TRUE(signer::signExecutable(exe, "t", ca.developer("a", {"Jane Dev", "TEAM1", false, false})));
  EXPECT_EQ(Signature::teamName(exe), "Jane Dev");
  // Signs the same file again, this time with an empty common name, so the answer falls back to
  // the team and must not be remembered from the earlier call.
  ASSERT_TRUE(signer::signExecutable(exe, "t", ca.developer("b", {"", "TEAM1", false, false})));
  EXPECT_EQ(Signature::teamName(exe), "TEAM1");
  EXPECT_EQ(Signature::teamName(env.base() + "/missing"), std::nullopt);
}

}  // namespace
