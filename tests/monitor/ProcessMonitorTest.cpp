/*
 * Checks the records ProcessMonitor::sample() makes, mostly on a fake process table with a clock
 * the test moves by hand, and once on the kernel's own /proc. A processor share comes from the
 * difference between two samples, so the table of cases takes one sample, moves the clock, changes
 * the tree and samples again. What the monitor remembers between the two is visible through
 * last(), and several cases check that memory as well as the returned list.
 */
#include "monitor/ProcessMonitor.hpp"

#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/ProcFs.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

using fixtures::FakeSystem;
using fixtures::FakeTask;

// In nanoseconds, the unit advanceClock() counts in.
constexpr std::uint64_t kSecond = 1'000'000'000ull;

// The result points into the list, so the list must be kept in a variable and left unchanged while
// the pointer is used. A pid that is not listed gives nullptr.
const monitor::ProcInfo* find(const std::vector<monitor::ProcInfo>& list, pid_t pid) {
  for (const auto& p : list) {
    if (p.id == pid) return &p;
  }
  return nullptr;
}

// The task belongs to the user running the test, so a case that expects "mine" to be false gets
// that from its path or its missing status unless it changes the uid itself. An empty exe makes a
// task whose exe link cannot be read.
FakeTask task(pid_t pid, std::string name, std::string exe, std::uint64_t ticks = 0) {
  FakeTask t;
  t.pid = pid;
  t.name = std::move(name);
  t.exe = std::move(exe);
  t.userTicks = ticks;
  t.uid = ::getuid();
  t.rssKb = 2048;
  return t;
}

// One case: the tree before the first sample, the change before the second,
// and what the second sample says of pid 42.
struct Case {
  const char* what;
  // Both get the environment too, so that a case can create files, such as an application bundle,
  // for its process to run from.
  std::function<void(FakeSystem&, const testsupport::TestEnv&)> before, between;
  // The record is null when the second sample leaves pid 42 out.
  std::function<void(const monitor::ProcInfo*, const monitor::ProcessMonitor&)> check;
};

TEST(ProcessMonitor, SamplesAsTheProcessTableSays) {
  // Processor time is counted in ticks whose length depends on the system, so the cases scale with
  // this value instead of assuming 100 per second.
  const std::uint64_t tick = static_cast<std::uint64_t>(platform::procfs::ticksPerSecond());
  const uid_t me = ::getuid();
  const Case cases[] = {
      {"a process first seen has share 0",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) { s.addTask(task(42, "new", "/opt/tool/new", 500)); },
       [](const monitor::ProcInfo* p, auto&) {
         // A failed ASSERT leaves just this lambda, so the loop still goes on to check pid 7.
         ASSERT_TRUE(p);
         EXPECT_EQ(p->cpu, 0.0);
       }},
      {"two busy cores for one second: about 200",
       [](FakeSystem& s, auto&) { s.addTask(task(42, "busy", "/opt/tool/busy", 100)); },
       [tick](FakeSystem& s, auto&) { s.addTask(task(42, "busy", "/opt/tool/busy", 100 + 2 * tick)); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         // At 100 ticks per second the time goes from 100 to 300: 200 ticks are 2 seconds of work
         // within 1 second, thus 200 %.
         EXPECT_NEAR(p->cpu, 200.0, 1e-9);
       }},
      {"half a core",
       [](FakeSystem& s, auto&) { s.addTask(task(42, "half", "/opt/tool/half", 0)); },
       [tick](FakeSystem& s, auto&) { s.addTask(task(42, "half", "/opt/tool/half", tick / 2)); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         // tick / 2 is an integer division, and the tolerance leaves room for an odd tick rate.
         EXPECT_NEAR(p->cpu, 50.0, 1.0);
       }},
      {"a pid reused with a lower time: 0 and a fresh measure",
       [](FakeSystem& s, auto&) { s.addTask(task(42, "old", "/opt/tool/old", 9000)); },
       [](FakeSystem& s, auto&) { s.addTask(task(42, "reused", "/opt/tool/reused", 10)); },
       [](const monitor::ProcInfo* p, const monitor::ProcessMonitor& m) {
         ASSERT_TRUE(p);
         // The time falls from 9000 to 10. Subtracted as unsigned numbers that would wrap to a
         // huge share, so a lower time has to count as a new process.
         EXPECT_EQ(p->cpu, 0.0);
         // The new process's time replaces the old one, so the next difference starts from 10.
         EXPECT_EQ(m.last().at(42).time, 10u);
       }},
      {"the application's name over the process name",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, const testsupport::TestEnv& env) {
         const std::string b = env.inRoot("/Applications/Photo Lab.app");
         fixtures::makeBundle(b, {{"CFBundleDisplayName", "Labo Photo"}, {"CFBundleExecutable", "lab"}});
         // The path leads into the bundle's Contents/MacOS folder, and this is what ties the
         // process to the application whose display name is then shown.
         s.addTask(task(42, "lab-bin", b + "/Contents/MacOS/lab"));
       },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_EQ(p->name, "Labo Photo");
         ASSERT_TRUE(p->app);
         EXPECT_EQ(p->app->pid, 42);
         EXPECT_TRUE(p->app->regular);
         EXPECT_TRUE(p->mine);
       }},
      {"an empty name shows the pid",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) { s.addTask(task(42, "", "/opt/tool/x")); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_EQ(p->name, "pid 42");
       }},
      {"a name that is not UTF-8 is repaired",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) { s.addTask(task(42, "caf\xe9 (x)", "/opt/tool/x")); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         // The single byte E9 is é in Latin-1 but no complete UTF-8 sequence. It becomes U+FFFD,
         // written EF BF BD, and the text after it stays.
         EXPECT_EQ(p->name, "caf\xEF\xBF\xBD (x)");
       }},
      {"a name with blanks and \")\" keeps the fields after it",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) {
         // The stat line puts the name between parentheses, so its end is the last ")". Stopping
         // at the first one would shift the fields that follow, including the start time checked
         // below.
         FakeTask t = task(42, "a) b ) c", "/opt/tool/x");
         t.rssKb = 3;
         t.startTime = 777;
         s.addTask(t);
       },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_EQ(p->name, "a) b ) c");
         EXPECT_EQ(p->memory, 3u * 1024);
         EXPECT_EQ(p->startTime, 777u);
       }},
      {"under /Library/Apple/: system, never mine",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) { s.addTask(task(42, "apple", "/Library/Apple/usr/bin/tool")); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_TRUE(p->system);
         // The task has the test user's uid, so it is the path that rules out "mine" here.
         EXPECT_FALSE(p->mine);
       }},
      {"an unreadable exe: system, never mine",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) { s.addTask(task(42, "kworker/0:1", "")); },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         // The exe path is empty, and isSystemPath("") is true.
         EXPECT_TRUE(p->system);
         EXPECT_FALSE(p->mine);
         EXPECT_FALSE(p->app);
       }},
      {"another user's program: not mine, not system",
       [](FakeSystem&, auto&) {},
       [me](FakeSystem& s, auto&) {
         FakeTask t = task(42, "theirs", "/home/other/bin/theirs");
         // Any uid other than the test's own will do. The path is outside the system folders, so
         // neither flag may be set.
         t.uid = me + 1;
         s.addTask(t);
       },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_FALSE(p->system);
         EXPECT_FALSE(p->mine);
       }},
      {"no status: memory 0, not mine",
       [](FakeSystem&, auto&) {},
       [](FakeSystem& s, auto&) {
         FakeTask t = task(42, "quiet", "/opt/tool/quiet");
         // The owner and the resident memory come from the status file. Without it the owner is
         // unknown, so the process is not counted as mine although task() gave it the test's uid.
         t.noStatus = true;
         s.addTask(t);
       },
       [](const monitor::ProcInfo* p, auto&) {
         ASSERT_TRUE(p);
         EXPECT_EQ(p->memory, 0u);
         EXPECT_FALSE(p->mine);
       }},
      {"a truncated stat: left out and forgotten",
       [](FakeSystem& s, auto&) { s.addTask(task(42, "cut", "/opt/tool/cut", 100)); },
       [](FakeSystem& s, auto&) {
         FakeTask t = task(42, "cut", "/opt/tool/cut", 100);
         t.truncatedStat = true;
         s.addTask(t);
       },
       [](const monitor::ProcInfo* p, const monitor::ProcessMonitor& m) {
         EXPECT_FALSE(p);
         // The first sample had stored pid 42. Dropping it means a later sample finds no old time
         // to compare with.
         EXPECT_EQ(m.last().count(42), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TestEnv env;
    FakeSystem sys(env.base() + "/fake");
    sys.addTask(task(7, "other", "/usr/bin/other", 10));  // keeps the listing non-empty
    c.before(sys, env);
    monitor::ProcessMonitor m;
    // This sample supplies the starting times, and its list is not needed.
    m.sample();
    // The clock and the tree must both change before the second sample, which then sees exactly
    // one second gone by.
    sys.advanceClock(kSecond);
    c.between(sys, env);
    const auto list = m.sample();
    c.check(find(list, 42), m);
    const monitor::ProcInfo* other = find(list, 7);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->system);
  }
}

TEST(ProcessMonitor, AnEmptyListingKeepsThePreviousSample) {
  testsupport::TestEnv env;
  FakeSystem sys(env.base() + "/fake");
  sys.addTask(task(42, "busy", "/opt/tool/busy", 100));
  monitor::ProcessMonitor m;
  EXPECT_EQ(m.sample().size(), 1u);
  // Pid 42 was the sole task, so the next listing has no process in it.
  sys.removeTask(42);
  sys.advanceClock(kSecond);
  EXPECT_TRUE(m.sample().empty());
  // An empty listing does not count as the end of the processes seen before: the caller gets an
  // empty list, while the stored times stay.
  EXPECT_EQ(m.last().count(42), 1u);
  // The same clock reading twice gives 0, never a division by zero.
  sys.addTask(task(42, "busy", "/opt/tool/busy", 100));
  // Stores 100 ticks at the present clock reading as the starting point.
  m.sample();
  // The clock is not moved this time, so 200 more ticks fall into an interval of zero.
  sys.addTask(task(42, "busy", "/opt/tool/busy", 300));
  const auto list = m.sample();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].cpu, 0.0);
}

// /bin/sleep itself, started by this test, asleep until it is killed.
class SystemSleeper {
 public:
  SystemSleeper() {
    // posix_spawn() takes pointers to non-const characters but does not write to them. The
    // argument list must end with a null pointer. The 30 seconds also end the child if the
    // destructor never runs.
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
    // A failed start leaves pid_ at 0, which the test checks before using it.
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~SystemSleeper() {
    // This check is essential: kill() with pid 0 would signal the test's whole process group.
    // After the kill, waitpid() collects the child so that no zombie stays behind.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// What the full reads of /proc say of a process: exe link and status.
struct FullRead {
  std::string exe;
  // Empty when there is no status or when it has no resident figure, as for a kernel thread.
  std::optional<std::uint64_t> resident;
  std::optional<uid_t> uid;
  // Compares all three fields, so two equal reads mean that neither the program, its memory nor
  // its owner changed between them.
  bool operator==(const FullRead&) const = default;
};

// The root is given explicitly, so these reads go to the kernel's table whatever root the monitor
// uses. A missing exe link becomes an empty string.
FullRead fullRead(pid_t pid) {
  const auto status = platform::procfs::taskStatus(pid, "/proc");
  return {platform::procfs::taskExe(pid, "/proc").value_or(""), status ? status->residentBytes : std::nullopt,
          status ? status->effectiveUid : std::nullopt};
}

TEST(ProcessMonitor, OnTheKernelsTableEachRecordIsWhatTheFullReadsSay) {
  // There the sample reads less: a kernel thread's stat alone, and for a
  // program of the system its stat, exe link and statm (no status). Each
  // record must still be what the exe link and status read in full say.
  testsupport::TestEnv env;
  // No FakeSystem is created here, and the test means something just when the monitor reads the
  // real table too.
  ASSERT_EQ(platform::procfs::procRoot(), "/proc");
  // The program lies in the test's home, outside the system folders, while /bin/sleep lies inside
  // them. The pair covers both ways of reading.
  fixtures::FakeProcess user(env.inHome("bin/sleeper"));
  SystemSleeper system;
  ASSERT_GT(system.pid(), 0);
  const struct {
    const char* what;
    pid_t pid;
    bool system, mine;
  } cases[] = {
      {"a program of the user's: status read", user.pid(), false, true},
      {"a program of the system", system.pid(), true, false},
  };
  monitor::ProcessMonitor m;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Until the program is asleep: nothing it shows changes across the sample.
    std::vector<monitor::ProcInfo> list;
    FullRead full;
    // A child just started may not have loaded its program yet, and its memory still grows. The
    // sample is taken between two full reads and accepted when they agree and show resident
    // memory. After 1000 tries the last sample is used as it is.
    for (int tries = 0; tries < 1000; ++tries) {
      full = fullRead(c.pid);
      list = m.sample();
      if (full == fullRead(c.pid) && full.resident) break;
    }
    const monitor::ProcInfo* p = find(list, c.pid);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->system, c.system);
    // The path from the full read must lead to the same answer as the flag in the record.
    EXPECT_EQ(monitor::isSystemPath(full.exe), c.system);
    EXPECT_EQ(p->mine, c.mine);
    ASSERT_TRUE(full.resident);
    EXPECT_GT(*full.resident, 0u);
    EXPECT_EQ(p->memory, *full.resident);
  }
  // Every kernel thread: no exe link, no resident memory, so none read.
  for (const monitor::ProcInfo& p : m.sample()) {
    const auto stat = platform::procfs::taskStat(p.id, "/proc");
    // A process may have ended since the sample, and then it has no stat and is passed over. Where
    // no kernel thread is visible, as in some containers, the loop checks nothing.
    if (!stat || !stat->kernelThread) continue;
    SCOPED_TRACE(p.name);
    const FullRead full = fullRead(p.id);
    EXPECT_EQ(full.exe, "");
    EXPECT_FALSE(full.resident);
    EXPECT_EQ(p.memory, 0u);
    EXPECT_TRUE(p.system);
    EXPECT_FALSE(p.mine);
    EXPECT_FALSE(p.app);
  }
}

TEST(ProcessMonitor, SystemFoldersAreExactlyTheKnownPrefixes) {
  struct Row {
    const char* path;
    bool system;
  };
  // The prefixes end at a folder boundary: "/usrlocal/x" starts with "/usr" but is not below
  // "/usr/". Of /Library just the Apple folder counts. The empty path is what a process with an
  // unreadable exe link has.
  const Row rows[] = {{"/System/Library/x", true}, {"/usr/bin/x", true},     {"/sbin/init", true},
                      {"/bin/sh", true},           {"/Library/Apple/x", true}, {"", true},
                      {"/Library/x", false},        {"/usrlocal/x", false},    {"/opt/homebrew/bin/x", false},
                      {"/home/me/bin/x", false}};
  for (const Row& r : rows) EXPECT_EQ(monitor::isSystemPath(r.path), r.system) << r.path;
}

}  // namespace
