/*
 * Tests the self-test in two ways. The built program is run as a child process, and its exit
 * status, output and journal are compared; elsewhere the self-test runs inside the test process
 * through SelfTestRun, which gives it a temporary folder, a main bundle and a stream to write to.
 * The in-process form keeps its tally in global state, so SelfTestRun resets it at both ends, and
 * checks recorded before run() count in the summary. Expected totals start from kPlainChecks, so
 * adding or removing a self-test check means changing that constant.
 */
#include "shell/SelfTest.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/MainBundle.hpp"
#include "support/RunProgram.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace {

using testsupport::TestEnv;

// Every check of the self-test on a machine without an Apple browser bundle.
constexpr int kPlainChecks = 39;

// TMPDIR pointed into the test's folder and a chosen main bundle, for one
// in-process self-test.
class SelfTestRun {
 public:
  SelfTestRun(const TestEnv& env, std::string bundle) : tmp_(env.base() + "/tmp"), tmpdir_("TMPDIR", tmp_) {
    fixtures::makeDir(tmp_);
    platform::setMainBundleForTests(std::move(bundle));
    SelfTest::resetForTests();
    SelfTest::setOutput(out_);
  }
  // This body runs before the members are destroyed, so the self-test is reset while out_, the
  // stream it was given, still exists.
  ~SelfTestRun() {
    SelfTest::resetForTests();
    platform::setMainBundleForTests(std::nullopt);
  }
  int run() { return SelfTest::run(); }
  std::string output() const { return out_.str(); }
  const std::string& tmp() const { return tmp_; }

 private:
  // Must stay declared before tmpdir_: members are initialised in declaration order, and tmpdir_
  // reads this path.
  std::string tmp_;
  testsupport::ScopedEnv tmpdir_;
  std::ostringstream out_;
};

// The Safari check is counted only when a bundle is there: none gives 39 passed, Apple's gives 40,
// and another maker's gives 39 passed and 1 failed.
TEST(SelfTest, PassesOnAPlainMachineAndCountsTheAppleBundleCheckWhenOneExists) {
  const std::string all = " réussis, 0 échec.\n";
  const struct {
    const char* what;
    const char* safari;  // identifier of a bundle at /Applications/Safari.app; nullptr: none
    int status;
    std::string out;
  } cases[] = {
      {"no Safari bundle", nullptr, 0, "Tests : " + std::to_string(kPlainChecks) + all},
      {"Apple's Safari bundle", "com.apple.Safari", 0, "Tests : " + std::to_string(kPlainChecks + 1) + all},
      {"a Safari bundle of another maker", "com.example.safari", 1,
       "ÉCHEC : les applis Apple sont intouchables\nTests : " + std::to_string(kPlainChecks) +
           " réussis, 1 ÉCHEC.\n"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    if (c.safari != nullptr) {
      fixtures::makeBundle(env.inRoot("/Applications/Safari.app"), {{"CFBundleIdentifier", c.safari}});
    }
    const auto r = testsupport::runProgram(ZELVAN_EXE, "--selftest", env.base());
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    // The refused scratch file is the only journal line.
    const auto items = testsupport::journalEvents("trash_item");
    // Fatal, because items[0] below needs the line to exist.
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0]["result"], "protected");
    EXPECT_EQ(testsupport::journalRecords().size(), 1u) << c.what;
  }
}

TEST(SelfTest, AKeysFolderInTheBundleFailsItsCheck) {
  TestEnv env;
  const std::string bundle = env.inRoot("/Applications/Zelvan Clean.app");
  fixtures::makeBundle(bundle, {{"CFBundleIdentifier", "com.tovarek.zelvanclean"}});
  // Only the folder name contains the letters "keys"; the file is named like an image. The folder
  // alone must be enough to fail the check.
  fixtures::writeFile(bundle + "/Contents/Resources/monkeys/face.png", "png");
  SelfTestRun run(env, bundle);
  EXPECT_EQ(run.run(), 1);
  // The executable named by the bundle does not exist: its check is skipped.
  const int passed = kPlainChecks - 2;
  // Of the 39 plain checks, one fails and one is skipped, which leaves 37 passed.
  EXPECT_EQ(run.output(), "ÉCHEC : aucun fichier de clés dans l'appli\nTests : " + std::to_string(passed) +
                              " réussis, 1 ÉCHEC.\n");
  EXPECT_EQ(SelfTest::failures(), (std::vector<std::string>{"aucun fichier de clés dans l'appli"}));
}

TEST(SelfTest, TwoFailuresAreListedInOrderBeforeTheSummary) {
  TestEnv env;
  SelfTestRun run(env, "");
  // These results are recorded before run(), which must add its own checks to the tally rather
  // than start it afresh.
  SelfTest::check(false, "premier");
  SelfTest::check(true, "tenu");
  SelfTest::check(false, "second");
  EXPECT_EQ(run.run(), 1);
  const std::string out = run.output();
  // rfind from position 0 is a prefix test: both failures come first, in the order they were
  // recorded, and the passed check between them prints nothing.
  EXPECT_EQ(out.rfind("ÉCHEC : premier\nÉCHEC : second\nTests : ", 0), 0u) << out;
  // The ending follows the count: "0 échec", "1 ÉCHEC", "2 ÉCHECS".
  EXPECT_NE(out.find(" réussis, 2 ÉCHECS.\n"), std::string::npos) << out;
}

TEST(SelfTest, APlantedScratchFolderIsNeverUsed) {
  TestEnv env;
  SelfTestRun run(env, "");
  // Another account got there first with the folder name the process would
  // have used and a FIFO in it.
  const std::string planted = run.tmp() + "/pellor-selftest-" + std::to_string(::getpid());
  fixtures::makeDir(planted);
  // Opening a FIFO for writing blocks until a reader comes, so a self-test that used this folder
  // could hang here.
  ASSERT_EQ(::mkfifo((planted + "/a.bin").c_str(), 0666), 0);
  const std::string victim = env.inHome("Documents/lettre.txt");
  fixtures::writeFile(victim, "cher ami");
  // A write to b.bin would follow this link and change the letter, which is read back after the
  // run.
  ASSERT_EQ(::symlink(victim.c_str(), (planted + "/b.bin").c_str()), 0);

  EXPECT_EQ(run.run(), 0) << run.output();
  struct stat st {};
  // lstat looks at the entry itself, so a FIFO replaced by a regular file or a link would be
  // noticed.
  ASSERT_EQ(::lstat((planted + "/a.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(fixtures::readFile(victim), "cher ami");
  // The private scratch folder is gone again.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(run.tmp())) {
    ++entries;
    EXPECT_EQ(e.path().string(), planted);
  }
  // One entry, the planted folder, also proves that the loop above ran and that the planted folder
  // was not removed.
  EXPECT_EQ(entries, 1);
}

}  // namespace
