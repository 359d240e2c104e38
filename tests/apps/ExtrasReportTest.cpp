// The --extras report on fixtures: exact lines.
#include "engine/Files.hpp"
#include "shell/Reports.hpp"
#include "support/HttpsServer.hpp"
#include "support/ReportSafety.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <sstream>

namespace {

// Runs the report into a string stream and checks the lines it prints, from an empty system to one
// with a fake brew script, a local HTTPS feed and shell histories. Update lines come first,
// Homebrew's before the feed applications', then privacy traces, then the quick clean total, which
// is printed even at zero. The environment, the server and the trust in its authority are scoped
// objects that must all be alive while the report runs.
TEST(ExtrasReport, EmptySystemPrintsTheQuickCleanOnly) {
  testsupport::TestEnv env;
  std::ostringstream out;
  CLI::extras(out);
  EXPECT_EQ(out.str(), "Nettoyage rapide possible : 0\u00a0octet\n");
}

TEST(ExtrasReport, CasksFeedsTracesAndQuickClean) {
  testsupport::TestEnv env;
  testsupport::HttpsServer server;
  ASSERT_TRUE(server.running());
  testsupport::TrustTestAuthority trust(server.caFile());
  const std::string brew = env.inRoot("/usr/local/bin/brew");
  // The script prints the same report whatever its arguments. Only the cask is expected below: the
  // outdated wget formula has no line in this report.
  fixtures::writeFile(brew,
                      "#!/bin/sh\ncat <<'EOF'\n"
                      R"({"formulae":[{"name":"wget","installed_versions":["1.20"],"current_version":"1.21"}],)"
                      R"("casks":[{"name":"firefox","installed_versions":["120.0"],"current_version":"121.0"}]})"
                      "\nEOF\n");
  ::chmod(brew.c_str(), 0755);
  // The feed offers 1.10 against the installed 1.9. Compared as text 1.10 would be the older one;
  // by number 10 is above 9, so an update is reported.
  server.setRoute("/feed.xml", {200, "<sparkle:shortVersionString>1.10</sparkle:shortVersionString>"
                                     "<sparkle:version>110</sparkle:version>"});
  fixtures::makeBundle(env.inRoot("/Applications/Paint.app"),
                       {{"SUFeedURL", server.url("/feed.xml")}, {"CFBundleShortVersionString", "1.9"}});
  fixtures::makeFile(env.inHome(".zsh_history"), 5000);
  fixtures::makeFile(env.inHome(".bash_history"), 100);

  std::ostringstream out;
  CLI::extras(out);
  const auto lines = fixtures::splitLines(out.str());
  // Measured from the disk space allocated to the two files rather than from their 5100 bytes,
  // since the allocation depends on the file system.
  const std::string size = Files::byteFormatter(fixtures::allocated(env.inHome(".zsh_history")) +
                                                fixtures::allocated(env.inHome(".bash_history")));
  ASSERT_EQ(lines.size(), 4u) << out.str();
  EXPECT_EQ(lines[0], "[maj] firefox 120.0 \u2192 121.0");
  EXPECT_EQ(lines[1], "[maj] Paint 1.9 \u2192 1.10 (intégrée)");
  EXPECT_EQ(lines[2], "[vie privée] Historique du Terminal : " + size + ", 2 fichiers");
  // The histories found above do not count towards the quick clean, which stays at zero.
  EXPECT_EQ(lines[3], "Nettoyage rapide possible : 0\u00a0octet");
}

TEST(ExtrasReport, HostileNamesAndVersionsStayOnTheirLineVisibleAndCut) {
  // One server serves all the names, while the environment is made anew in the loop so that no
  // bundle or script from one name reaches the next.
  testsupport::HttpsServer server;
  ASSERT_TRUE(server.running());
  server.setRoute("/feed.xml", {200, "<sparkle:shortVersionString>1.10</sparkle:shortVersionString>"
                                     "<sparkle:version>110</sparkle:version>"});
  for (const std::string& name : testsupport::hostileNames()) {
    testsupport::TestEnv env;
    testsupport::TrustTestAuthority trust(server.caFile());
    // Homebrew's list: a cask whose name and versions are the hostile text.
    using nlohmann::json;
    const json casks = {{"casks", {{{"name", name}, {"installed_versions", {name}}, {"current_version", name}}}}};
    const std::string brew = env.inRoot("/usr/local/bin/brew");
    // By default dump throws on text that is not valid UTF-8; the replace handler substitutes such
    // bytes so the script can still be written.
    fixtures::writeFile(brew, "#!/bin/sh\ncat <<'EOF'\n" +
                                  casks.dump(-1, ' ', false, json::error_handler_t::replace) + "\nEOF\n");
    ::chmod(brew.c_str(), 0755);
    // An application with its own update feed, its folder named by the
    // hostile text.
    fixtures::makeBundle(env.inRoot("/Applications/" + testsupport::asFileName(name) + ".app"),
                         {{"SUFeedURL", server.url("/feed.xml")}, {"CFBundleShortVersionString", "1.9"}});

    std::ostringstream out;
    CLI::extras(out);
    testsupport::expectSafeReport(out.str(), "--extras " + testsupport::described(name));
    const auto lines = fixtures::splitLines(out.str());
    // The cask, the application and the total: a line break inside a name must not add a fourth
    // line. This holds for invalid UTF-8 too, as it is checked before those names are skipped.
    ASSERT_EQ(lines.size(), 3u) << out.str();
    // Bytes that are not UTF-8 are already repaired or left out upstream.
    if (!platform::text::isValidUtf8(name)) continue;
    // The expected text comes from the display function itself, so what is tested here is that
    // each field passes through it, not how it rewrites a name.
    const std::string shown = platform::text::shownText(name);
    EXPECT_EQ(lines[0], "[maj] " + shown + ' ' + shown + " \u2192 " + shown);
    EXPECT_EQ(lines[1], "[maj] " + shown + " 1.9 \u2192 1.10 (intégrée)");
  }
}

}  // namespace
