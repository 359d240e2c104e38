// The --trust and --timing reports on fixtures: exact lines and formats.
#include "platform/CodeSigner.hpp"
#include "shell/CommandLine.hpp"
#include "shell/Reports.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/ReportSafety.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace {

// "D.DD s" with at least one digit before the point.
bool isDurationLine(const std::string& line) {
  // Worked on "0.05 s": the point is at 1, the size is 1 + 5 = 6 and the text from 4 on is " s".
  // The size is tested before substr, so a short line is refused without an out-of-range
  // exception.
  const std::size_t dot = line.find('.');
  if (dot == std::string::npos || dot == 0 || line.size() != dot + 5 || line.substr(dot + 3) != " s") return false;
  // Runs over the digits before the point and the two after it, so a second point or a padding
  // space is refused. The cast is needed because isdigit is undefined for negative char values.
  for (std::size_t i = 0; i < dot + 3; ++i)
    if (i != dot && !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  return true;
}

// With no application to list, the report still has to end with its duration and a line break.
TEST(TrustReport, EmptySystemPrintsTheDurationOnly) {
  testsupport::TestEnv env;
  std::ostringstream out;
  CLI::trust(out);
  const auto lines = fixtures::splitLines(out.str());
  ASSERT_EQ(lines.size(), 1u) << out.str();
  EXPECT_TRUE(isDurationLine(lines[0])) << lines[0];
  EXPECT_EQ(out.str().back(), '\n');
}

TEST(TrustReport, OneLinePerApplicationInTheScanOrder) {
  testsupport::TestEnv env;
  const auto ca = platform::codesigner::makeAuthority(env.base() + "/ca");
  ASSERT_TRUE(ca.ok);
  // Keeper is as unsigned as Plain, yet its line must show the adware verdict, so that verdict
  // takes precedence over a missing signature.
  fixtures::makeBundle(env.inRoot("/Applications/Keeper.app"), {{"CFBundleIdentifier", "com.mackeeper.x"}});
  fixtures::makeBundle(env.inRoot("/Applications/Plain.app"), {{"CFBundleName", "Plain"}});
  fixtures::makeBundle(env.inHome("Applications/Dev.app"), {{"CFBundleName", "Dev"}});
  // Signed after the bundle is complete, with a developer identity, which must be reported as
  // signed but not as validated by Apple.
  ASSERT_TRUE(platform::codesigner::signBundle(env.inHome("Applications/Dev.app"), "com.example.dev",
                                               ca.developer("d", {"D", "T", false, false})));
  std::ostringstream out;
  CLI::trust(out);
  const auto lines = fixtures::splitLines(out.str());
  // Three applications and the closing duration. The two under the system root come before the one
  // of the home.
  ASSERT_EQ(lines.size(), 4u) << out.str();
  EXPECT_EQ(lines[0],
            "[Logiciel publicitaire connu] Keeper \u2014 Connu pour afficher des publicités ou faire peur pour "
            "vendre. À désinstaller.");
  EXPECT_EQ(lines[1], "[Non signée] Plain \u2014 Signature absente ou abîmée.");
  EXPECT_EQ(lines[2], "[Signée, non validée par Apple] Dev \u2014 Développeur identifié, mais pas vérifiée par Apple.");
  EXPECT_TRUE(isDurationLine(lines[3])) << lines[3];
  // These two levels have no application in this test, so their labels are checked directly.
  EXPECT_EQ(CLI::trustLabel(AppTrust::Level::local), "Signature locale");
  EXPECT_EQ(CLI::trustLabel(AppTrust::Level::apple), "Validée par Apple");
}

TEST(TrustReport, HostileApplicationNamesStayOnTheirLineVisibleAndCut) {
  // A fresh environment for each name keeps the reports apart, so exactly one application line is
  // expected each time.
  for (const std::string& name : testsupport::hostileNames()) {
    testsupport::TestEnv env;
    // The folder and the name of the bundle both come from outside.
    fixtures::makeBundle(env.inRoot("/Applications/" + testsupport::asFileName(name) + ".app"),
                         {{"CFBundleName", name}}, true);
    std::ostringstream out;
    CLI::trust(out);
    testsupport::expectSafeReport(out.str(), "--trust " + testsupport::described(name));
    const auto lines = fixtures::splitLines(out.str());
    // A line break let through from the name would make a third line here.
    ASSERT_EQ(lines.size(), 2u) << out.str();
    // Bytes that are not UTF-8 are already repaired upstream.
    if (!platform::text::isValidUtf8(name)) continue;
    EXPECT_EQ(lines[0], "[Non signée] " + platform::text::shownText(name) + " \u2014 Signature absente ou abîmée.");
  }
}

TEST(TimingReport, TenLabelledDurationsInOrder) {
  // The number is rounded to two decimals and right-aligned in six columns, followed by " s " and
  // the label: 3.5 becomes "  3.50" and 123.456 becomes "123.46".
  EXPECT_EQ(CLI::timingLine(3.5, "apps"), "  3.50 s apps");
  EXPECT_EQ(CLI::timingLine(123.456, "diskIndex"), "123.46 s diskIndex");
  testsupport::TestEnv env;
  std::ostringstream out;
  CLI::timing(out);
  const auto lines = fixtures::splitLines(out.str());
  // Both the texts and their order are part of the format; a new measurement in the report needs
  // an entry at the same position here.
  const std::vector<std::string> labels = {"installedBundleIDs",     "orphans",    "bigLibraryOrphans", "hiddenCaches",
                                           "devCaches",              "tools (brew/simctl)",
                                           "JunkScanner.scan total", "protection", "apps",              "diskIndex"};
  ASSERT_EQ(lines.size(), labels.size()) << out.str();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Six columns of number and three of unit put the label at position 9. Stopping on a shorter
    // line keeps substr(9) from throwing.
    ASSERT_GE(lines[i].size(), 9u);
    EXPECT_EQ(lines[i].substr(9), labels[i]);
    // The padding has to go first, because isDurationLine accepts nothing but digits before the
    // point.
    std::string number = lines[i].substr(0, 6);
    while (!number.empty() && number[0] == ' ') number.erase(0, 1);
    EXPECT_TRUE(isDurationLine(number + " s")) << lines[i];
    EXPECT_EQ(lines[i].substr(6, 3), " s ");
  }
}

TEST(TrustReport, BothOptionsAreOffered) {
  EXPECT_EQ(CLI::choose({"zc", "--trust"}).job, CLI::Job::Trust);
  // The second option does not displace the timing report.
  EXPECT_EQ(CLI::choose({"zc", "--timing", "--bench"}).job, CLI::Job::Timing);
  // One job comes out even when two reports are asked for; with --trust first, that is the trust
  // report.
  EXPECT_EQ(CLI::choose({"zc", "--trust", "--timing"}).job, CLI::Job::Trust);
  const std::string line = CLI::offeredOptionsLine();
  // The leading space makes sure that the option stands as a word of its own in the line.
  EXPECT_NE(line.find(" --trust"), std::string::npos);
  EXPECT_NE(line.find(" --timing"), std::string::npos);
}

}  // namespace
