// The parallel size walk against the sequential one and the independent
// measures, on the trees where sharing the work could go wrong: many folders
// at many depths, huge folders, very deep trees, mounts and links below the
// first level.
#include "engine/Files.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/SizeMeasures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using sizetest::dropToNobody;
using sizetest::inChild;
using sizetest::measures;
using sizetest::sequentialSize;

// A one-byte file made through an open folder (paths deep trees cannot name).
void smallFileAt(int dirFd, const char* name) {
  const int f = openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(f, 0) << name;
  ASSERT_EQ(write(f, "x", 1), 1);
  close(f);
}

// Allocated bytes of a one-byte file on the file system of `dir`.
std::int64_t oneByteFile(const std::string& dir) {
  const std::string probe = dir + "/.probe";
  fixtures::makeFile(probe, 1);
  const std::int64_t bytes = fixtures::allocated(probe);
  unlink(probe.c_str());
  return bytes;
}

// Folders at several depths (so that many workers share them), hard links
// between them, FIFOs and a socket that must not hang the walk, links to
// folders and files inside and outside, and closed folders at several depths.
// As root and as nobody, the parallel walk, the sequential walk, the slow
// reference and find agree with the hand count.
TEST(FilesSize, ParallelWalkAgreesWithTheSequentialOneOnAMixedTree) {
  testsupport::TestEnv env;
  const std::string d = env.inHome("mixed");
  std::int64_t all = 0, locked = 0;
  for (int i = 0; i < 400; ++i) {
    std::string rel;
    for (int level = 0; level < i % 7; ++level) rel += "/l" + std::to_string(level) + "_" + std::to_string(i % (3 + level));
    const std::string f = d + rel + "/f" + std::to_string(i);
    fixtures::makeFile(f, 700 * (i % 13) + 1);
    all += fixtures::allocated(f);
    if (rel.find("/l1_2") != std::string::npos) locked += fixtures::allocated(f);
  }
  const std::string lockedDirs[] = {d + "/l0_0/l1_2", d + "/l0_1/l1_2", d + "/l0_2/l1_2"};
  for (const char* rel : {"/l0_1/l1_1/l2_0/fifo", "/l0_0/fifo", "/fifo", "/l0_2/l1_2/fifo"}) {
    ASSERT_EQ(mkfifo((d + rel).c_str(), 0644), 0) << rel;
  }
  {
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string where = d + "/l0_2/sock";
    ASSERT_LT(where.size(), sizeof addr.sun_path);
    where.copy(addr.sun_path, where.size());
    EXPECT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    close(sock);
  }
  ASSERT_EQ(link((d + "/l0_0/f15").c_str(), (d + "/l0_1/l1_1/hard").c_str()), 0);
  all += fixtures::allocated(d + "/l0_0/f15");
  fixtures::makeFile(env.base() + "/outside/big", 3000000);
  fixtures::makeLink(env.base() + "/outside", d + "/l0_1/l1_1/l2_0/to-outside");
  fixtures::makeLink(env.base() + "/outside/big", d + "/l0_2/to-big");
  fixtures::makeLink(d + "/l0_0", d + "/l0_2/l1_2/l2_1/to-inside");

  for (const std::string& up : {env.base(), env.home()}) chmod(up.c_str(), 0755);
  std::error_code ec;
  chmod(d.c_str(), 0755);
  for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  for (const std::string& l : lockedDirs) chmod(l.c_str(), 0);
  ASSERT_GT(locked, 0);

  for (const bool nobody : {false, true}) {
    SCOPED_TRACE(nobody ? "as nobody" : "as root");
    int status = 0;
    const auto got = inChild(
        [&](std::vector<std::int64_t>& out) {
          alarm(120);  // a walk stuck on a FIFO ends the child instead of the test run
          if (nobody) {
            if (int rc = dropToNobody(); rc != 0) return rc;
          }
          const auto m = measures(d);
          out.assign(m.begin(), m.end());
          out.push_back(sequentialSize(d));
          return 0;
        },
        status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got.size(), 4u);
    const std::int64_t expected = nobody ? all - locked : all;
    EXPECT_EQ(got[0], expected) << "Files::size";
    EXPECT_EQ(got[1], expected) << "Files::sizeSlow";
    EXPECT_EQ(got[2], expected) << "find";
    EXPECT_EQ(got[3], expected) << "sequential walk";
  }
}

// A folder of thousands of entries (its listing takes many reads, handed to
// several workers) on the disk and on a memory file system: every entry is
// counted once.
TEST(FilesSize, ManySiblingsAreEachCountedOnce) {
  testsupport::TestEnv env;
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory file system" : "disk");
    const std::string d = env.inHome(memory ? "wide-mem" : "wide");
    fixtures::makeDir(d);
    int status = 0;
    const auto got = inChild(
        [&](std::vector<std::int64_t>& out) {
          alarm(120);
          if (memory) {
            if (unshare(CLONE_NEWNS) != 0) return 70;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 71;
            if (mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64m") != 0) return 72;
          }
          const int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (fd < 0) return 73;
          const std::string pad(40, 'n');
          for (int i = 0; i < 6000; ++i) {
            const std::string name = pad + std::to_string(i);
            if (i % 100 == 0) {
              if (mkdirat(fd, name.c_str(), 0755) != 0) return 74;
              const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              smallFileAt(sub, "inside");
              close(sub);
            } else if (i % 250 == 1) {
              if (symlinkat("/", fd, name.c_str()) != 0) return 75;
            } else {
              smallFileAt(fd, name.c_str());
            }
          }
          close(fd);
          // 6000 names: 60 folders of one file, 24 links, the rest files.
          out.push_back((6000 - 24) * oneByteFile(d));
          out.push_back(Files::size(d));
          out.push_back(Files::sizeSlow(d));
          out.push_back(sequentialSize(d));
          return 0;
        },
        status);
    if (status >= 70 && status <= 72) GTEST_SKIP() << "cannot mount a memory file system here (code " << status << ")";
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got.size(), 4u);
    ASSERT_GT(got[0], 0);
    EXPECT_EQ(got[1], got[0]) << "Files::size";
    EXPECT_EQ(got[2], got[0]) << "Files::sizeSlow";
    EXPECT_EQ(got[3], got[0]) << "sequential walk";
  }
}

// Trees deeper than the workers share (by depth, and by path length with
// long names) and than the limit of open files allows one descriptor per
// level: each level holds a file and a side folder with one more.
TEST(FilesSize, DeepTreesAreCountedWholeUnderALowLimitOfOpenFiles) {
  testsupport::TestEnv env;
  const struct {
    const char* root;
    std::size_t nameLength;
    int depth;
  } cases[] = {{"deep-short", 1, 300}, {"deep-long", 200, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    const std::string d = env.inHome(c.root);
    fixtures::makeDir(d);
    const std::string name(c.nameLength, 'd');
    int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < c.depth; ++i) {
      smallFileAt(fd, "f");
      ASSERT_EQ(mkdirat(fd, "side", 0755), 0);
      const int side = openat(fd, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      smallFileAt(side, "g");
      close(side);
      ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    close(fd);
    const std::int64_t expected = 2 * c.depth * oneByteFile(d);
    EXPECT_EQ(sequentialSize(d), expected);
    int status = 0;
    const auto got = inChild(
        [&](std::vector<std::int64_t>& out) {
          alarm(120);
          const struct rlimit limit {64, 64};
          if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 60;
          out.push_back(Files::size(d));
          return 0;
        },
        status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected);
  }
}

// Below the first level, where other workers list the folders: a memory file
// system, a folder of the same disk mounted again (same device, another
// mount) and links to folders are all left out.
TEST(FilesSize, MountsAndLinksDeepInsideAreLeftOut) {
  testsupport::TestEnv env;
  const std::string d = env.inHome("nested");
  fixtures::makeFile(d + "/a/kept", 5000);
  fixtures::makeFile(d + "/a/b/c/kept", 9000);
  fixtures::makeDir(d + "/a/b/mem");
  fixtures::makeDir(d + "/a/b/c/again");
  fixtures::makeFile(env.base() + "/elsewhere/big", 2000000);
  fixtures::makeLink(env.base() + "/elsewhere", d + "/a/b/c/link");
  const std::int64_t kept = fixtures::allocated(d + "/a/kept") + fixtures::allocated(d + "/a/b/c/kept");
  ASSERT_EQ(Files::size(d), kept);

  int status = 0;
  const auto got = inChild(
      [&](std::vector<std::int64_t>& out) {
        alarm(120);
        if (unshare(CLONE_NEWNS) != 0) return 70;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 71;
        if (mount("tmpfs", (d + "/a/b/mem").c_str(), "tmpfs", 0, "size=8m") != 0) return 72;
        if (mount((env.base() + "/elsewhere").c_str(), (d + "/a/b/c/again").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
          return 72;
        }
        fixtures::makeFile(d + "/a/b/mem/inside", 1000000);
        out.push_back(fixtures::allocated(d + "/a/b/mem/inside"));
        out.push_back(fixtures::allocated(d + "/a/b/c/again/big"));
        out.push_back(Files::size(d));
        out.push_back(sequentialSize(d));
        return 0;
      },
      status);
  if (status >= 70 && status <= 72) GTEST_SKIP() << "cannot mount here (code " << status << ")";
  ASSERT_EQ(status, 0);
  ASSERT_EQ(got.size(), 4u);
  ASSERT_GT(got[0], 0);
  ASSERT_GT(got[1], 0) << "the folder mounted again shows nothing; the test proves nothing";
  EXPECT_EQ(got[2], kept) << "Files::size";
  EXPECT_EQ(got[3], kept) << "sequential walk";
}

}  // namespace
