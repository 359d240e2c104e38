/*
 * Builds small trees on disk and checks that two ways of measuring a folder, and find as an
 * outside reference, give the same number of allocated bytes. The expected totals are summed from
 * each entry's own blocks, so they don't depend on the code under test. One tree builder serves
 * the tests on mixed entries. Tests that must give up privileges or mount a volume run their body
 * in a child process, which passes its numbers back in a vector and names a failed setup step
 * through its return code. The last tests check folder detection and the shortening of home paths,
 * changing HOME as they go.
 */
#include "engine/Files.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/SizeMeasures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using sizetest::dropToNobody;
using sizetest::inChild;
using sizetest::measures;

// A tree with every kind of entry the measure meets. Returns the expected
// total counted by hand from each entry's own allocated size; `lockedBytes`
// receives what lies inside the folder that nobody may read.
struct Tree {
  std::string dir;
  // Includes lockedBytes, so a test whose process cannot open the locked folder has to subtract
  // them.
  std::int64_t expected = 0;
  std::int64_t lockedBytes = 0;
};

// The order matters: entries are made and summed while everything is still open, then modes are
// set, and "locked" is closed at the end. A caller expecting the full total must be able to read a
// folder of mode 0, as root can.
Tree makeTree(const testsupport::TestEnv& env) {
  Tree t;
  t.dir = env.inHome("tree");
  const std::string& d = t.dir;
  fixtures::makeFile(d + "/one", 1);
  fixtures::makeFile(d + "/small", 5000);
  fixtures::makeFile(d + "/medium", 100000);
  fixtures::makeFile(d + "/a/b/c/deep", 12345);
  fixtures::makeFile(d + "/a/empty", 0);
  fixtures::makeFile(d + "/.hidden", 7000);
  fixtures::makeSparse(d + "/sparse.img", 1000000000);  // 1 GB logical, almost nothing allocated
  // Both names lead to one inode, so the blocks of "medium" enter the expected total twice.
  EXPECT_EQ(link((d + "/medium").c_str(), (d + "/a/hardlink").c_str()), 0);
  EXPECT_EQ(mkfifo((d + "/pipe").c_str(), 0644), 0);
  // Links are never followed: a big file and a folder outside the tree.
  fixtures::makeFile(env.base() + "/big.bin", 3000000);
  fixtures::makeFile(env.base() + "/outside/x", 200000);
  fixtures::makeLink(env.base() + "/big.bin", d + "/link-to-big");
  fixtures::makeLink(env.base() + "/outside", d + "/link-to-folder");
  fixtures::makeLink(d + "/nowhere", d + "/dangling");
  fixtures::makeFile(d + "/locked/secret", 20000);
  fixtures::makeFile(d + "/locked/inner/more", 30000);
  fixtures::makeDir(d + "/emptydir");

  // Only files and the FIFO are summed. The symbolic links, the empty folder and the folders' own
  // blocks are left out, so a measure that counts one with blocks of its own misses the total.
  for (const char* f : {"/one", "/small", "/medium", "/a/b/c/deep", "/a/empty", "/.hidden", "/sparse.img",
                        "/a/hardlink", "/pipe", "/locked/secret", "/locked/inner/more"}) {
    t.expected += fixtures::allocated(d + f);
  }
  // Read before "locked" loses its permissions, since a process without privileges could no longer
  // look inside.
  t.lockedBytes = fixtures::allocated(d + "/locked/secret") + fixtures::allocated(d + "/locked/inner/more");

  // Readable by everyone (the folders on the way included), except "locked".
  for (const std::string& up : {env.base(), env.home()}) chmod(up.c_str(), 0755);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The status of the link itself is read because chmod follows links: going by the target would
    // change modes outside the tree.
    const auto st = it->symlink_status(ec);
    if (fs::is_directory(st)) chmod(it->path().c_str(), 0755);
    else if (fs::is_regular_file(st)) chmod(it->path().c_str(), 0644);
  }
  // The recursive walk yields what lies below the root but not the root, which therefore gets its
  // mode here.
  chmod(d.c_str(), 0755);
  // Has to come after the walk, which would otherwise set this folder back to 0755.
  chmod((d + "/locked").c_str(), 0);
  return t;
}

TEST(FilesSize, TreeOfEveryKindAgreesWithReferenceAndFind) {
  testsupport::TestEnv env;
  const Tree t = makeTree(env);

  // The hard link counts once for each link met; links, the FIFO's
  // (empty) blocks and the folders' own blocks add nothing of their own.
  EXPECT_EQ(fixtures::allocated(t.dir + "/a/hardlink"), fixtures::allocated(t.dir + "/medium"));
  // Checks that the file system really left holes. If the full length were allocated, the upper
  // bound at the end of this test could not hold.
  EXPECT_LT(fixtures::allocated(t.dir + "/sparse.img"), 1000000);

  const auto m = measures(t.dir);
  EXPECT_EQ(m[0], t.expected) << "Files::size";
  EXPECT_EQ(m[1], t.expected) << "Files::sizeSlow";
  EXPECT_EQ(m[2], t.expected) << "find";
  // The summed files hold 274,346 bytes before rounding to blocks, the hard link included, so the
  // total stays far below this bound unless the 3,000,000-byte target or the sparse length slips
  // in.
  EXPECT_LT(m[0], 3000000) << "the linked big file or the sparse length was counted";
}

TEST(FilesSize, UnreadableFolderIsSkippedAndTheRestCounted) {
  testsupport::TestEnv env;
  const Tree t = makeTree(env);
  // With no blocks in the locked folder, skipping it and counting it would give the same number.
  ASSERT_GT(t.lockedBytes, 0);

  int status = 0;
  // Dropping to another user cannot be undone in this process, so the measuring is done in a child
  // and the parent keeps its rights.
  const auto got = inChild(
      [&](std::vector<std::int64_t>& out) {
        if (int rc = dropToNobody(); rc != 0) return rc;
        // The folder really is closed to this process.
        if (access((t.dir + "/locked").c_str(), R_OK) == 0) return 83;
        const auto m = measures(t.dir);
        out.assign(m.begin(), m.end());
        return 0;
      },
      status);
  // The code is checked before the numbers, because a child that stopped early has filled nothing
  // in.
  ASSERT_EQ(status, 0) << "child as nobody failed";
  ASSERT_EQ(got.size(), 3u);
  const std::int64_t expected = t.expected - t.lockedBytes;
  EXPECT_EQ(got[0], expected) << "Files::size";
  EXPECT_EQ(got[1], expected) << "Files::sizeSlow";
  EXPECT_EQ(got[2], expected) << "find";
}

TEST(FilesSize, MountedVolumeInsideIsNotCounted) {
  testsupport::TestEnv env;
  const std::string d = env.inHome("vol");
  fixtures::makeFile(d + "/kept", 40000);
  fixtures::makeDir(d + "/mnt");
  // Measured before the mount. The empty "mnt" folder adds nothing, so this equals the blocks of
  // "kept" alone.
  const std::int64_t before = Files::size(d);
  ASSERT_EQ(before, fixtures::allocated(d + "/kept"));

  int status = 0;
  const auto got = inChild(
      [&](std::vector<std::int64_t>& out) {
        // A private mount namespace: the mount vanishes with this process.
        if (unshare(CLONE_NEWNS) != 0) return 70;
        // A new mount namespace may still share mount events with the old one. Making the whole
        // tree private keeps the tmpfs below from showing up outside the child.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 71;
        if (mount("tmpfs", (d + "/mnt").c_str(), "tmpfs", 0, "size=8m") != 0) return 72;
        fixtures::makeFile(d + "/mnt/inside", 1000000);
        // Goes in first, which fixes the layout read by the parent: 0 is the mounted file, 1 to 3
        // the three measures, 4 the mount point measured as a root.
        out.push_back(fixtures::allocated(d + "/mnt/inside"));
        const auto m = measures(d);
        out.insert(out.end(), m.begin(), m.end());
        out.push_back(Files::size(d + "/mnt"));  // measured as its own root it counts
        return 0;
      },
      status);
  // These three codes come from the namespace and mount steps, which need privileges, so the test
  // is skipped where they are refused instead of failing.
  if (status >= 70 && status <= 72) GTEST_SKIP() << "cannot mount a volume here (code " << status << ")";
  ASSERT_EQ(status, 0);
  ASSERT_EQ(got.size(), 5u);
  ASSERT_GT(got[0], 0) << "the mounted file has no blocks; the test proves nothing";
  EXPECT_EQ(got[1], before) << "Files::size";
  EXPECT_EQ(got[2], before) << "Files::sizeSlow";
  EXPECT_EQ(got[3], before) << "find";
  EXPECT_EQ(got[4], got[0]);
}

TEST(FilesSize, RootsThatAreNotFolders) {
  testsupport::TestEnv env;
  const std::string d = env.inHome("roots");
  fixtures::makeFile(d + "/file", 123456);
  fixtures::makeFile(d + "/two/a", 1);
  fixtures::makeFile(d + "/two/b", 1);
  fixtures::makeLink(d + "/file", d + "/link");
  fixtures::makeLink(d + "/two", d + "/dirlink");
  fixtures::makeLink(d + "/gone", d + "/dangling");
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0644), 0);

  const std::int64_t file = fixtures::allocated(d + "/file");
  ASSERT_GE(file, 123456);
  struct Case {
    std::string path;
    std::int64_t bytes;
  };
  // Links, missing paths and the empty path are expected to give 0 rather than an error, so a
  // caller cannot tell them from an empty folder by the size alone.
  const Case cases[] = {
      {d + "/file", file},                  // a single file: its own allocated size
      {d + "/link", 0},                     // a link as root is not followed
      {d + "/dirlink", 0},
      {d + "/dangling", 0},
      {d + "/missing", 0},
      {d + "/missing/deeper", 0},
      {"", 0},
      {d + "/fifo", fixtures::allocated(d + "/fifo")},
      // Two one-byte files: one block each, the folder's own entries add nothing.
      {d + "/two", fixtures::allocated(d + "/two/a") + fixtures::allocated(d + "/two/b")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Files::size(c.path), c.bytes) << c.path;
    EXPECT_EQ(Files::sizeSlow(c.path), c.bytes) << c.path;
  }
  // Keeps the last row from passing as 0 equal to 0.
  EXPECT_GT(Files::size(d + "/two"), 0);
}

// Many walks at once, over different trees, never disturb each other (no
// walk changes the process's working directory).
TEST(FilesSize, ConcurrentWalksAgree) {
  testsupport::TestEnv env;
  std::vector<std::string> dirs;
  std::vector<std::int64_t> expected;
  for (int t = 0; t < 4; ++t) {
    const std::string d = env.inHome("par" + std::to_string(t));
    std::int64_t sum = 0;
    for (int i = 0; i < 40; ++i) {
      const std::string f = d + "/s" + std::to_string(i % 5) + "/f" + std::to_string(i);
      // Sizes grow with the tree's number: from 1,000 to 40,000 bytes in the first tree, from
      // 4,000 to 160,000 in the fourth. A walk that strayed into another tree would return a
      // different sum.
      fixtures::makeFile(f, 1000 * (t + 1) * (i + 1));
      sum += fixtures::allocated(f);
    }
    dirs.push_back(d);
    expected.push_back(sum);
  }
  // One slot for each thread, so the counters need no lock, and the checks run on the main thread
  // after the joins.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < 8; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < 50; ++round) {
        // Threads move from tree to tree, and several may walk the same one: thread 5 in round 2
        // takes (5 + 2) % 4 = 3, as thread 3 does in round 0.
        const std::size_t t = static_cast<std::size_t>(w + round) % dirs.size();
        if (Files::size(dirs[t]) != expected[t]) ++wrong[static_cast<std::size_t>(w)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w = 0; w < 8; ++w) EXPECT_EQ(wrong[static_cast<std::size_t>(w)], 0) << "thread " << w;
}

TEST(FilesIsDir, OnlyRealFolders) {
  testsupport::TestEnv env;
  const std::string d = env.inHome("kinds");
  fixtures::makeFile(d + "/file", 10);
  fixtures::makeDir(d + "/folder");
  fixtures::makeLink(d + "/folder", d + "/link-to-folder");
  EXPECT_TRUE(Files::isDir(d));
  EXPECT_TRUE(Files::isDir(d + "/folder"));
  EXPECT_FALSE(Files::isDir(d + "/file"));
  EXPECT_FALSE(Files::isDir(d + "/link-to-folder"));
  EXPECT_FALSE(Files::isDir(d + "/missing"));
  EXPECT_FALSE(Files::isDir(""));
}

TEST(FilesHome, IsTheStandardizedHome) {
  testsupport::TestEnv env;
  EXPECT_EQ(Files::home(), env.home());
  // "/." is dropped, "sub" is cancelled by "..", and the final slash goes, which leaves the plain
  // home. The second call also shows that a changed HOME is picked up.
  setenv("HOME", (env.home() + "/./sub/../").c_str(), 1);
  EXPECT_EQ(Files::home(), env.home());
}

TEST(FilesTilde, ShortensOnlyALeadingHomeAndRoundTrips) {
  testsupport::TestEnv env;
  struct Case {
    std::string home;
    std::string path;
    std::string shortened;
  };
  // The home must end at a slash or at the end of the path: "/Users/bobby/file" begins with
  // "/Users/bob" but goes on with "b", so it stays whole. With "/" as home nothing is shortened.
  const Case cases[] = {
      {"/Users/bob", "/Users/bob", "~"},
      {"/Users/bob", "/Users/bob/", "~/"},
      {"/Users/bob", "/Users/bob/Library/Caches", "~/Library/Caches"},
      {"/Users/bob", "/Users/bob/a/Users/bob/b", "~/a/Users/bob/b"},
      {"/Users/bob", "/Volumes/X/Users/bob/y", "/Volumes/X/Users/bob/y"},
      {"/Users/bob", "/Users/bobby/file", "/Users/bobby/file"},  // another user's home
      {"/Users/bob", "/Users/bo", "/Users/bo"},
      {"/Users/bob", "/Users", "/Users"},
      {"/Users/bob", "/", "/"},
      {"/Users/bob", "/tmp/~/x", "/tmp/~/x"},
      {"/Users/bob", "/Users/bob/~/x", "~/~/x"},
      {"/", "/", "/"},
      {"/", "/x", "/x"},
      {"/", "/Users/bob", "/Users/bob"},
  };
  for (const auto& c : cases) {
    setenv("HOME", c.home.c_str(), 1);
    EXPECT_EQ(Files::tilde(c.path), c.shortened) << "home " << c.home << ", path " << c.path;
    // Expanding must give back the exact input, even for "/Users/bob/~/x": it shortens to "~/~/x",
    // and only the first tilde is expanded.
    EXPECT_EQ(Files::expandTilde(Files::tilde(c.path)), c.path) << "home " << c.home << ", path " << c.path;
  }
}

TEST(FilesTilde, ExpandsOnlyOurOwnTilde) {
  testsupport::TestEnv env;
  const std::string h = env.home();
  struct Case {
    std::string text;
    std::string expanded;
  };
  const Case cases[] = {
      {"~", h},
      {"~/", h + "/"},
      {"~/Library/Caches", h + "/Library/Caches"},
      {"~bob/x", "~bob/x"},
      {"/abs/~/x", "/abs/~/x"},
      {"relative", "relative"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Files::expandTilde(c.text), c.expanded) << c.text;

  // A home of "/" already ends in a slash, so joining must not produce "//x".
  setenv("HOME", "/", 1);
  EXPECT_EQ(Files::expandTilde("~"), "/");
  EXPECT_EQ(Files::expandTilde("~/x"), "/x");
}

}  // namespace
