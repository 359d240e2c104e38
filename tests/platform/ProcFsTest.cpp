/*
 * Checks the parsing of text from /proc and /sys, first on literal strings and then through files
 * in a fake tree. FakeSystem redirects the proc and sys roots and the clock while it lives, and
 * its end must restore them. Malformed or unreadable input is expected to give no value, except
 * for the uptime, which falls back to zero.
 */
#include "platform/ProcFs.hpp"

#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

using platform::procfs::parseStat;

TEST(ProcFs, StatLinesAreReadAfterTheLastParenthesis) {
  // Starts at field 3, the state. That makes 17 and 4 fields 14 and 15, the user and system ticks,
  // and 555 field 22, the start time.
  const std::string tail = " S 1 2 3 0 -1 4194304 100 0 0 0 17 4 0 0 20 0 1 0 555 1000 25";
  struct Row {
    std::string line;
    bool ok;
    std::string name;
  };
  // A process name may itself hold spaces and parentheses, so only the last ")" ends it: "(a) b )
  // c)" gives "a) b ) c". An empty name is valid, but a number with trailing letters such as 1x
  // rejects the whole line.
  const Row rows[] = {
      {"42 (bash)" + tail, true, "bash"},
      {"42 (a) b ) c)" + tail, true, "a) b ) c"},
      {"42 ()" + tail, true, ""},
      {"42 (x) S 1 2 3 0 -1 4194304 100 0 0 0 17 4 0 0 20 0 1 0", false, ""},  // cut before field 22
      {"42 (x) S 1 2 3 0 -1 4194304 100 0 0 0 1x 4 0 0 20 0 1 0 555", false, ""},
      {"42 x" + tail, false, ""},
      {"", false, ""},
  };
  for (const Row& r : rows) {
    auto st = parseStat(r.line);
    ASSERT_EQ(st.has_value(), r.ok) << r.line;
    if (!st) continue;
    EXPECT_EQ(st->name, r.name);
    EXPECT_EQ(st->state, 'S');
    EXPECT_EQ(st->userTicks, 17u);
    EXPECT_EQ(st->systemTicks, 4u);
    EXPECT_EQ(st->startTime, 555u);
  }
}

TEST(ProcFs, StatusAndMeminfoFields) {
  // The second Uid number is the effective one, hence 1001 and not 1000. The resident size is
  // given in kB: 2048 becomes 2097152 bytes.
  const auto s = platform::procfs::parseStatus("Name:\tx\nUid:\t1000\t1001\t1001\t1001\nVmRSS:\t  2048 kB\n");
  ASSERT_TRUE(s.effectiveUid);
  EXPECT_EQ(*s.effectiveUid, 1001u);
  ASSERT_TRUE(s.residentBytes);
  EXPECT_EQ(*s.residentBytes, 2048u * 1024);
  const auto kernel = platform::procfs::parseStatus("Name:\tkthreadd\nUid:\t0\t0\t0\t0\n");
  // A status without a VmRSS line leaves the size unset, which is distinct from zero.
  EXPECT_FALSE(kernel.residentBytes);

  const std::string meminfo = "MemTotal:       16000 kB\nMemTotalX:  1 kB\nHugePages_Total:   3\nBad: x kB\n";
  // The key must match in full, so MemTotalX is not taken for MemTotal. 16000 kB becomes 16384000
  // bytes, while HugePages_Total has no unit and stays 3.
  EXPECT_EQ(platform::procfs::meminfoBytes(meminfo, "MemTotal"), 16000u * 1024);
  EXPECT_EQ(platform::procfs::meminfoBytes(meminfo, "HugePages_Total"), 3u);
  EXPECT_FALSE(platform::procfs::meminfoBytes(meminfo, "MemAvailable"));
  EXPECT_FALSE(platform::procfs::meminfoBytes(meminfo, "Bad"));
}

TEST(ProcFs, OnlyRegularFilesAreRead) {
  testsupport::TestEnv env;
  fixtures::FakeSystem sys(env.base() + "/fake");
  ASSERT_EQ(::mkfifo((sys.proc() + "/uptime").c_str(), 0600), 0);  // would block a plain open
  EXPECT_FALSE(platform::procfs::readProc("uptime"));
  EXPECT_EQ(platform::procfs::uptimeSeconds(), 0.0);
  fixtures::makeDir(sys.proc() + "/meminfo");
  EXPECT_FALSE(platform::procfs::readProc("meminfo"));
  // Blanks and the line feed around the number are accepted; the "x" in the second content is not.
  fixtures::writeFile(sys.sys() + "/n", " 42\n");
  EXPECT_EQ(platform::procfs::sysInteger(sys.sys() + "/n"), 42);
  fixtures::writeFile(sys.sys() + "/n", "4x\n");
  EXPECT_FALSE(platform::procfs::sysInteger(sys.sys() + "/n"));
}

TEST(ProcFs, TheSeamSetsRootsAndClockAndPutsThemBack) {
  {
    testsupport::TestEnv env;
    fixtures::FakeSystem sys(env.base() + "/fake");
    EXPECT_EQ(platform::procfs::procRoot(), sys.proc());
    EXPECT_EQ(platform::procfs::sysRoot(), sys.sys());
    sys.setClock(5);
    EXPECT_EQ(platform::procfs::clockNanos(), 5u);
    fixtures::FakeTask t;
    t.pid = 9;
    sys.addTask(t);
    t.pid = 77;
    sys.addTask(t);
    // Neither entry is a process: "self" is not a number and 0 is not a valid pid here, so both
    // must be left out of the list.
    fixtures::makeDir(sys.proc() + "/self");
    fixtures::makeDir(sys.proc() + "/0");
    auto pids = platform::procfs::listPids();
    // Directory entries come in no fixed order, so the list is sorted before it is compared.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<pid_t>{9, 77}));
  }
  EXPECT_EQ(platform::procfs::procRoot(), "/proc");
  EXPECT_EQ(platform::procfs::sysRoot(), "/sys");
  const auto a = platform::procfs::clockNanos();
  // The clock was fixed at 5 inside the block, so a larger value shows that it runs again.
  EXPECT_GT(a, 5u);
}

}  // namespace
