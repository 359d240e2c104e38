/*
 * Checks the text CLI::clutter writes about big files and duplicates laid out in the TestEnv home.
 * A report is a timed line, up to 25 group lines, then a second timed line. Durations vary from
 * run to run, so expectTimed checks the shape of the timed lines, while group lines can be
 * compared as exact text. The fixture puts the global gate and scanner settings back after each
 * test.
 */
#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/DiskAccessGate.hpp"
#include "shell/Reports.hpp"
#include "space/ClutterScanner.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMiB = 1'048'576;

using fixtures::splitLines;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// "<prefix>D.D s" with one decimal.
void expectTimed(const std::string& line, const std::string& prefix) {
  // An ASSERT here leaves only this helper; the calling test goes on with its next line.
  ASSERT_TRUE(startsWith(line, prefix)) << line;
  const std::string rest = line.substr(prefix.size());
  // Five characters is the shortest duration, as in "0.1 s".
  ASSERT_GE(rest.size(), 5u) << line;
  EXPECT_EQ(rest.substr(rest.size() - 2), " s") << line;
  const std::string number = rest.substr(0, rest.size() - 2);
  const auto dot = number.find('.');
  ASSERT_NE(dot, std::string::npos) << line;
  // Counts the dot and what follows it: "12.3" gives 4 - 2 = 2, so exactly one decimal.
  EXPECT_EQ(number.size() - dot, 2u) << line;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << line;
}

class ClutterReportTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  // CLI::clutter leaves forceRoots true, and both settings outlive the test object. The destructor
  // also runs after a failed ASSERT, so the next test starts from the same state.
  ~ClutterReportTest() override {
    platform::setDiskAccessGateForTests(std::nullopt);
    ClutterScanner::forceRoots = false;
  }
};

TEST_F(ClutterReportTest, MoreThan25GroupsPrint25LinesAndCountEveryGroup) {
  // 27 pairs of equal sparse files, each pair of its own size, plus big files.
  std::int64_t waste = 0;
  for (int k = 0; k < 27; ++k) {
    const std::int64_t size = kMiB + k * 4096;
    fixtures::makeSparse(env.inHome("Documents/g" + std::to_string(k) + "/a.bin"), size);
    fixtures::makeSparse(env.inHome("Downloads/g" + std::to_string(k) + "/b.bin"), size);
    // One copy of each pair is kept, so only the other is waste: 27 x 1048576 + 351 x 4096 =
    // 29749248 bytes.
    waste += size;
  }
  fixtures::makeSparse(env.inHome("Movies/film.mov"), 150 * kMiB);
  fixtures::makeSparse(env.inHome("Downloads/setup.pkg"), 101 * kMiB);
  // The report walks even when the access has not been confirmed.
  platform::setDiskAccessGateForTests(true);

  std::ostringstream out;
  CLI::clutter(out);
  EXPECT_TRUE(ClutterScanner::forceRoots.load());
  const auto l = splitLines(out.str());
  // With the most waste first, pairs 26 down to 2 get a line; pairs 1 and 0 appear only in the
  // counts and the total.
  ASSERT_EQ(l.size(), 1u + 25u + 1u) << out.str();
  expectTimed(l[0], "ancien: 2 gros, 27 groupes de doublons en ");
  for (std::size_t i = 1; i <= 25; ++i) {
    EXPECT_TRUE(startsWith(l[i], "   2x ")) << l[i];
    EXPECT_NE(l[i].find(" | ~/"), std::string::npos) << l[i];
  }
  // Most waste first: the largest pair, kept copy (shorter path) first.
  EXPECT_EQ(l[1], "   2x " + Files::byteFormatter(kMiB + 26 * 4096) +
                      " ~/Documents/g26/a.bin | ~/Downloads/g26/b.bin");
  expectTimed(l[26], "nouveau: 2 gros, 27 groupes de doublons (" + Files::byteFormatter(waste) + ") en ");
}

TEST_F(ClutterReportTest, OneGroupLineAndNoDuplicate) {
  std::string data(3 * kMiB, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 251);
  fixtures::writeFile(env.inHome("Documents/clip.mov"), data);
  fixtures::writeFile(env.inHome("Desktop/clip.mov"), data);
  fixtures::writeFile(env.inHome("Downloads/old/clip.mov"), data);
  {
    std::ostringstream out;
    CLI::clutter(out);
    const auto l = splitLines(out.str());
    ASSERT_EQ(l.size(), 3u) << out.str();
    expectTimed(l[0], "ancien: 0 gros, 1 groupe de doublons en ");
    EXPECT_EQ(l[1], "   3x " + Files::byteFormatter(3 * kMiB) +
                        " ~/Desktop/clip.mov | ~/Documents/clip.mov | ~/Downloads/old/clip.mov");
    // Two of the three copies are waste: 2 x 3 MiB = 6 MiB.
    expectTimed(l[2], "nouveau: 0 gros, 1 groupe de doublons (" + Files::byteFormatter(6 * kMiB) + ") en ");
  }
  // The new contents are 7 and 11 bytes long, so no two files match and no group line is left.
  fixtures::writeFile(env.inHome("Desktop/clip.mov"), "changed");
  fixtures::writeFile(env.inHome("Downloads/old/clip.mov"), "changed too");
  std::ostringstream out;
  CLI::clutter(out);
  const auto l = splitLines(out.str());
  ASSERT_EQ(l.size(), 2u) << out.str();
  expectTimed(l[0], "ancien: 0 gros, 0 groupe de doublons en ");
  expectTimed(l[1], "nouveau: 0 gros, 0 groupe de doublons (0\xC2\xA0octet) en ");
}

}  // namespace
