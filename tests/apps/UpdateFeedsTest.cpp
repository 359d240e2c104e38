// Update feeds of other applications: the feed reader and the check of every
// feed against a loopback HTTPS server.
#include "apps/UpdateScanner.hpp"
#include "support/HttpsServer.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using UpdateScanner::FeedVersions;
using UpdateScanner::latestVersion;

namespace {

// Builds one feed entry in element form. The title carries no version, and the values go in
// unescaped, so a case can pass any text it likes.
std::string item(const std::string& shortVersion, const std::string& build) {
  return "<item><title>v</title><sparkle:shortVersionString>" + shortVersion +
         "</sparkle:shortVersionString><sparkle:version>" + build + "</sparkle:version></item>";
}

TEST(LatestVersion, ReadsFeeds) {
  struct Case {
    const char* what;
    std::string feed;
    // No value means that the feed offers nothing usable, which is distinct from a feed with
    // builds but no short version.
    std::optional<FeedVersions> expected;
  };
  // Short version and build are chosen separately: 2.8-rc.2 (80) and 2.7.4 (74) give 2.7.4 with
  // 80. Parts are compared as numbers, so 1.10 beats 1.9 and build 120 beats 99. Markers such as
  // "Beta" or "DEV" rule a value out whatever their case. A build is required, so 3.0 beside
  // "5-beta" alone gives nothing. Since 1.5 and 01.5 are equal as numbers, the later one is
  // returned, in its own spelling.
  const std::vector<Case> cases = {
      {"release candidate's short version dropped, its build kept", item("2.8-rc.2", "80") + item("2.7.4", "74"),
       FeedVersions{"2.7.4", "80"}},
      {"attribute form", R"(<enclosure sparkle:version="120" sparkle:shortVersionString="1.10" url="x"/>)"
                         R"(<enclosure sparkle:version="99" sparkle:shortVersionString="1.9"/>)",
       FeedVersions{"1.10", "120"}},
      {"builds only", "<sparkle:version>41</sparkle:version><sparkle:version>9</sparkle:version>",
       FeedVersions{std::nullopt, "41"}},
      {"short versions without an acceptable build",
       "<sparkle:shortVersionString>3.0</sparkle:shortVersionString><sparkle:version>5-beta</sparkle:version>",
       std::nullopt},
      {"markers in any case", item("3.0 Beta", "300 DEV") + item("2.0", "200"), FeedVersions{"2.0", "200"}},
      {"ties: the last of equal versions wins", item("1.5", "7") + item("01.5", "07"), FeedVersions{"01.5", "07"}},
      {"elements before attributes, empty values skipped",
       R"(<x sparkle:version="5"/><sparkle:version></sparkle:version><sparkle:version>5</sparkle:version>)",
       FeedVersions{std::nullopt, "5"}},
      {"value may not hold a tag", "<sparkle:version>1<b>2</b></sparkle:version>", std::nullopt},
      {"not UTF-8", item("9.0", "90") + "\xff\xfe", std::nullopt},
      {"error page", "<html><body>500 Internal Server Error</body></html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(latestVersion(c.feed), c.expected) << c.what;
}

// Guards the cost of reading. A reader that searched the rest of the feed again for each opening
// tag would take quadratic time here and visibly stall the run.
TEST(LatestVersion, HugeUnclosedTagsEndQuickly) {
  std::string feed;
  // Each piece is 24 bytes, so 16 MiB hold about 700 000 opening tags and not one closing tag.
  const std::string piece = "<sparkle:version>1234567";
  while (feed.size() < 16u * 1024 * 1024) feed += piece;
  // The attribute form gets the same treatment: its quote is never closed, so the 7 must not count
  // as a build.
  feed += R"(sparkle:version="7)";
  EXPECT_EQ(latestVersion(feed), std::nullopt);
}

TEST(UpdateItemTest, IdentityAndLabels) {
  UpdateItem a{"Paint", "1.0", "2.0", UpdateItem::Source::sparkle, std::nullopt};
  // The two literals join without a separator, so the identity is the source's label directly
  // followed by the name. The same name from two sources thus gives two identities.
  EXPECT_EQ(a.id(), "Mise à jour intégrée" "Paint");
  EXPECT_EQ(UpdateItem::rawValue(UpdateItem::Source::cask), "Appli Homebrew");
  EXPECT_EQ(UpdateItem::rawValue(UpdateItem::Source::formula), "Outil Homebrew");
  EXPECT_EQ(UpdateItem::fromRawValue("Outil Homebrew"), UpdateItem::Source::formula);
  // The raw values are the French labels; the name of the enumerator is not accepted in their
  // place.
  EXPECT_EQ(UpdateItem::fromRawValue("formula"), std::nullopt);
}

class SparkleTest : public ::testing::Test {
 protected:
  // The order of these members matters: trust needs the certificate file of a server that already
  // exists, and it is undone before the server goes away.
  testsupport::TestEnv env;
  testsupport::HttpsServer server;
  testsupport::TrustTestAuthority trust{server.caFile()};

  void SetUp() override {
    ASSERT_TRUE(server.running());
    // A limit of 4 s lets the check give up on the /slow feed instead of waiting for its answer.
    UpdateScanner::setFeedTimeoutForTests(4000ms);
  }
  // The limit is set through a free function and would outlive the fixture, so it is cleared for
  // the tests that follow.
  void TearDown() override { UpdateScanner::setFeedTimeoutForTests(std::nullopt); }

  // Installs an application with the given feed address and returns its path, which the expected
  // UpdateItem has to carry. The build defaults to "1", lower than the builds in the feeds, so a
  // comparison by build alone would report an update.
  std::string app(const std::string& name, const std::string& feed, const std::string& shortVersion,
                  const std::string& build = "1") {
    const std::string path = env.inRoot("/Applications/" + name + ".app");
    fixtures::makeBundle(path, {{"CFBundleIdentifier", "org.example." + name},
                                {"SUFeedURL", feed},
                                {"CFBundleShortVersionString", shortVersion},
                                {"CFBundleVersion", build}});
    return path;
  }
};

TEST_F(SparkleTest, ChecksHttpsFeedsOnly) {
  // Begins at "://" so that the cases below can put different schemes in front of the same host
  // and port.
  const std::string plainBase = "://127.0.0.1:" + std::to_string(server.port());
  const std::string localFeed = env.inHome("feed.xml");
  // Holds a newer version on purpose: if file addresses were read, "File" would turn up among the
  // results.
  fixtures::writeFile(localFeed, item("9.0", "900"));
  // The /error feed answers 500 but carries a version, and Failing is expected with 5.0, so the
  // content decides and not the status. /big and /slow offer 9.0 for an installed 1.0, yet neither
  // may be reported.
  server.setRoutes({
      {"/newer", {200, item("1.10", "110")}},
      {"/equal", {200, item("2.0", "20")}},
      {"/error", {500, "<html>" + item("5.0", "50") + "</html>"}},
      {"/builds", {200, "<sparkle:version>120</sparkle:version>"}},
      {"/to-http", {302, "", "", 0, 0, {{"Location", "http" + plainBase + "/newer"}}}},
      {"/big", {200, item("9.0", "900"), "", 16u * 1024 * 1024 / 100}},
      {"/slow", {200, item("9.0", "900"), "", 0, 20000}},
  });
  // Compared as text, 1.10 would come before 1.9; the update is found only by comparing the parts
  // as numbers.
  const std::string newer = app("Newer", server.url("/newer"), "1.9");
  // The feed's build 20 is higher than the installed 1, but the short versions are equal, so
  // nothing is reported: the build does not count when both sides have a short version.
  app("Equal", server.url("/equal"), "2.0");
  const std::string failing = app("Failing", server.url("/error"), "4.1");
  // This feed has builds only, so 120 is compared with the installed build 100. The result shows
  // the installed short version 3.1 beside the new build 120.
  const std::string builds = app("Builds", server.url("/builds"), "3.1", "100");
  // The first address is https and is therefore asked, but the redirect to plain http must not be
  // followed. If it were, this application would be reported with 1.10.
  app("Redirect", server.url("/to-http"), "1.0");
  app("Big", server.url("/big"), "1.0");
  app("Slow", server.url("/slow"), "1.0");
  app("Plain", "http" + plainBase + "/newer", "1.0");
  app("File", "file://" + localFeed, "1.0");
  app("Ftp", "ftp" + plainBase + "/newer", "1.0");
  app("Gopher", "gopher" + plainBase + "/newer", "1.0");
  app("Dict", "dict" + plainBase + "/newer", "1.0");
  // One folder deeper than the scan looks. Its version 0.1 is older than the feed's, so it would
  // be reported if it were found.
  fixtures::makeBundle(env.inRoot("/Applications/Tools/Nested.app"),
                       {{"SUFeedURL", server.url("/newer")}, {"CFBundleShortVersionString", "0.1"}});
  // A feed address that is not text is never looked at.
  fixtures::writeFile(env.inRoot("/Applications/NotText.app/Contents/Info.plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                      "<key>SUFeedURL</key><integer>7</integer></dict></plist>");

  auto found = UpdateScanner::sparkle();
  // The results are put in name order before comparing, so the test does not depend on the order
  // in which the feeds answer.
  std::sort(found.begin(), found.end(), [](const UpdateItem& a, const UpdateItem& b) { return a.name < b.name; });
  const std::vector<UpdateItem> expected = {
      {"Builds", "3.1", "120", UpdateItem::Source::sparkle, builds},
      {"Failing", "4.1", "5.0", UpdateItem::Source::sparkle, failing},
      {"Newer", "1.9", "1.10", UpdateItem::Source::sparkle, newer},
  };
  EXPECT_EQ(found, expected);

  std::vector<std::string> paths;
  for (const auto& r : server.requests()) {
    paths.push_back(r["path"]);
    EXPECT_EQ(r["headers"]["User-Agent"], "Zelvan Clean");
  }
  std::sort(paths.begin(), paths.end());
  // The seven https feeds were asked once each. A second "/newer" would mean that the nested
  // application had been looked at, and the addresses with other schemes leave no request at all.
  EXPECT_EQ(paths, (std::vector<std::string>{"/big", "/builds", "/equal", "/error", "/newer", "/slow", "/to-http"}));
}

// No bundle is created here, so the scan must return empty without an error and without contacting
// the server.
TEST_F(SparkleTest, NoApplicationsFolderGivesNothing) {
  EXPECT_TRUE(UpdateScanner::sparkle().empty());
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
