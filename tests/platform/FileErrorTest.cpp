// File errors and the file operations of the removal road: removal of whole
// trees without following links, moves that never replace anything, and the
// copy road across devices.
#include "fixtures/Fixtures.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using fixtures::makeDir;
using fixtures::makeLink;
using fixtures::readFile;
using fixtures::writeFile;
using testsupport::FaultGuard;

// lstat gives the mode of a link itself, which expectRichCopy relies on. If the call fails, the
// expectation is recorded and the zeroed struct yields 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Every entry below `root` (relative path → "d", "l:target" or the file's bytes).
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error_code forms do not throw: a root that cannot be opened gives an empty map, and an
  // error midway ends the walk with what was gathered so far. The iterator does not descend into
  // links to folders by default, so what lies behind them stays out of the map.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root).string();
    // Must come before the folder test: is_directory follows links, so a link to a folder would be
    // recorded as "d" and its target lost from the comparison.
    if (it->is_symlink()) {
      out[rel] = "l:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "d";
    } else {
      out[rel] = readFile(it->path().string());
    }
  }
  return out;
}

// EACCES and EPERM share a code, chosen by whether the operation was writing or reading. An errno
// without a code of its own, such as EEXIST or EBUSY, passes through unchanged.
TEST(FileError, MapsErrnoToTheEngineCodes) {
  struct Case {
    int err;
    bool writing;
    int code;
    bool missing;
    bool permission;
  };
  const Case cases[] = {
      {ENOENT, true, platform::kCodeNoSuchFile, true, false},
      {EACCES, true, platform::kCodeNoWritePermission, false, true},
      {EACCES, false, platform::kCodeNoReadPermission, false, true},
      {EPERM, true, platform::kCodeNoWritePermission, false, true},
      {EPERM, false, platform::kCodeNoReadPermission, false, true},
      {EEXIST, true, EEXIST, false, false},
      {EBUSY, true, EBUSY, false, false},
  };
  for (const Case& c : cases) {
    platform::FsError e = platform::fsError(c.err, c.writing);
    EXPECT_EQ(e.code, c.code) << c.err;
    // The raw errno is kept beside the mapped code, so EACCES and EPERM can still be told apart.
    EXPECT_EQ(e.posix, c.err);
    EXPECT_FALSE(e.description.empty());
    EXPECT_EQ(platform::isMissing(e), c.missing) << c.err;
    EXPECT_EQ(platform::isPermission(e), c.permission) << c.err;
  }
}

TEST(FileOps, RemovesAWholeTreeWithoutFollowingLinks) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string outside = env.inHome("keep");
  writeFile(outside + "/precious.txt", "precious");
  const std::string item = env.inHome("Library/Caches/item");
  writeFile(item + "/a.txt", "a");
  writeFile(item + "/sub/deep/b.txt", "b");
  // Three kinds of link: to a folder, to a file and to nothing. The first is the dangerous one,
  // since a removal that entered it would delete precious.txt.
  makeLink(outside, item + "/sub/link-to-folder");
  makeLink(outside + "/precious.txt", item + "/link-to-file");
  makeLink(env.inHome("nowhere"), item + "/dangling");
  // Removing an entry needs write permission on the folder holding it, and 0500 denies that to an
  // ordinary user. The removal must cope with this by itself. c.txt is written before the mode
  // changes for the same reason.
  makeDir(item + "/locked");
  writeFile(item + "/locked/c.txt", "c");
  ::chmod((item + "/locked").c_str(), 0500);

  EXPECT_FALSE(fileops::removeItem(item).has_value());
  EXPECT_FALSE(fileops::exists(item));
  EXPECT_EQ(readFile(outside + "/precious.txt"), "precious");
  EXPECT_TRUE(fs::is_directory(outside));

  // A link given as the item is removed itself; its target stays.
  const std::string link = env.inHome("Library/Caches/link");
  makeLink(outside, link);
  EXPECT_FALSE(fileops::removeItem(link).has_value());
  EXPECT_FALSE(fileops::exists(link));
  EXPECT_EQ(readFile(outside + "/precious.txt"), "precious");
}

TEST(FileOps, MissingItemsAndExistence) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  auto missing = fileops::removeItem(env.inHome("nothing"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->code, platform::kCodeNoSuchFile);
  // A missing parent folder gives the same code as a missing item.
  auto missingParent = fileops::removeItem(env.inHome("no/such/thing"));
  ASSERT_TRUE(missingParent.has_value());
  EXPECT_EQ(missingParent->code, platform::kCodeNoSuchFile);

  writeFile(env.inHome("f"), "x");
  makeLink(env.inHome("nowhere"), env.inHome("dangling"));
  EXPECT_TRUE(fileops::exists(env.inHome("f")));
  EXPECT_TRUE(fileops::exists(env.inHome("dangling")));  // the link itself is there
  EXPECT_FALSE(fileops::exists(env.inHome("nowhere")));
  // "f" is a regular file, so the system answers ENOTDIR here and not ENOENT; that too must count
  // as not there.
  EXPECT_FALSE(fileops::exists(env.inHome("f/below")));
}

TEST(FileOps, InjectedPermissionFailureKeepsTheRestGoing) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string item = env.inHome("Library/Caches/item");
  writeFile(item + "/a.txt", "a");
  writeFile(item + "/guarded/b.txt", "b");
  writeFile(item + "/z.txt", "z");
  // Only the one nested file refuses to go. Its neighbours a.txt and z.txt must still be removed,
  // whichever order the folder is read in.
  FaultGuard guard([&](fileops::Op op, const std::string& path) -> std::optional<int> {
    if (op == fileops::Op::Remove && path == item + "/guarded/b.txt") return EACCES;
    return std::nullopt;
  });
  auto err = fileops::removeItem(item);
  ASSERT_TRUE(err.has_value());
  // The error returned is the cause, the refused file, and not the later fact that its folders
  // could not be removed because they were not empty.
  EXPECT_EQ(err->code, platform::kCodeNoWritePermission);
  EXPECT_TRUE(platform::isPermission(*err));
  // b.txt stays, so "guarded" and the item above it have to stay too; everything else is gone.
  EXPECT_EQ(tree(item), (std::map<std::string, std::string>{{"guarded", "d"}, {"guarded/b.txt", "b"}}));

  // A failure on the item itself: nothing is touched.
  const std::string other = env.inHome("other.txt");
  writeFile(other, "o");
  // The operation is not looked at, so whichever one is tried on this path fails.
  FaultGuard second([&](fileops::Op, const std::string& path) -> std::optional<int> {
    if (path == other) return EPERM;
    return std::nullopt;
  });
  auto refused = fileops::removeItem(other);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->code, platform::kCodeNoWritePermission);
  EXPECT_EQ(readFile(other), "o");
}

// Whatever stands at the destination, the move must answer EEXIST and change neither side. Each
// row pairs a kind of source with a kind of obstacle.
TEST(FileOps, MoveNeverReplacesNorEntersNorFollows) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string dst = env.inHome("dst");
  makeDir(dst + "/folder");
  writeFile(dst + "/folder/inside.txt", "inside");
  makeDir(dst + "/empty");
  writeFile(dst + "/file.txt", "old");
  makeDir(env.inHome("target"));
  makeLink(env.inHome("target"), dst + "/link");
  // A check that follows links would find nothing at this name, yet the link occupies it.
  makeLink(env.inHome("target/made-through-link"), dst + "/dangling");

  struct Case {
    const char* source;  // "f" = a file, "d" = a folder
    const char* dest;
  };
  // A bare POSIX rename would silently succeed in several of these: a file replaces a file or a
  // link, and a folder replaces an empty folder. {"d", "empty"} covers that last case, which is
  // easy to miss.
  const Case cases[] = {{"f", "file.txt"}, {"f", "folder"}, {"d", "folder"}, {"d", "empty"},
                        {"f", "link"},     {"d", "link"},   {"f", "dangling"}};
  // Taken once for all rounds, since no round may change the destination.
  const auto before = tree(dst);
  for (const Case& c : cases) {
    // The source is built anew in each round and removed at its end, because the same path is a
    // file in one case and a folder in another.
    const std::string src = env.inHome("src");
    if (std::string(c.source) == "f") {
      writeFile(src, "new");
    } else {
      writeFile(src + "/n.txt", "new");
    }
    auto err = fileops::moveItem(src, dst + "/" + c.dest);
    ASSERT_TRUE(err.has_value()) << c.source << " -> " << c.dest;
    EXPECT_EQ(err->posix, EEXIST) << c.source << " -> " << c.dest;
    EXPECT_TRUE(fileops::exists(src));
    EXPECT_EQ(tree(dst), before) << c.source << " -> " << c.dest;
    // Checked apart from the tree, which does not look behind links: nothing may have been moved
    // into the folder through "link" or created through "dangling".
    EXPECT_TRUE(fs::is_empty(env.inHome("target")));
    fs::remove_all(src);
  }

  // A free name takes the item, a folder with its contents.
  writeFile(env.inHome("src/n.txt"), "new");
  EXPECT_FALSE(fileops::moveItem(env.inHome("src"), dst + "/moved").has_value());
  EXPECT_EQ(readFile(dst + "/moved/n.txt"), "new");
  EXPECT_FALSE(fileops::exists(env.inHome("src")));
  // The move above took the source away, so a second one finds it missing.
  auto missing = fileops::moveItem(env.inHome("src"), dst + "/again");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->code, platform::kCodeNoSuchFile);
}

// A source tree with what a copy must keep: links, modes, times, holes.
void makeRichTree(const std::string& src) {
  writeFile(src + "/plain.txt", "plain bytes");
  writeFile(src + "/tool.sh", "#!/bin/sh\n");
  ::chmod((src + "/tool.sh").c_str(), 0751);
  writeFile(src + "/sub/deep.txt", "deep");
  // The target is relative to the link's own folder, so the copy must carry the text over as it is
  // and not a resolved path.
  makeLink("sub/deep.txt", src + "/relative-link");
  makeLink("/nonexistent/target", src + "/dangling-link");
  // 64 MiB in size with hardly any blocks allocated, so that a copy which writes out the zeros can
  // be told from one that keeps the holes.
  fixtures::makeSparse(src + "/sparse.img", 64LL * 1024 * 1024);
  // The folder becomes read-only only after its file is in place. A copy has to keep the same
  // order, or it could not write r.txt.
  makeDir(src + "/readonly");
  writeFile(src + "/readonly/r.txt", "r");
  ::chmod((src + "/readonly").c_str(), 0555);
  // The first entry is the access time and the second the modification time, which expectRichCopy
  // checks. Both lie well in the past, so a copy that leaves the current time fails.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ::utimensat(AT_FDCWD, (src + "/plain.txt").c_str(), times, 0);
}

void expectRichCopy(const std::string& dst) {
  EXPECT_EQ(readFile(dst + "/plain.txt"), "plain bytes");
  // 0751 is not a mode that a newly created file ends up with under the usual umasks, so it must
  // have been copied over.
  EXPECT_EQ(modeOf(dst + "/tool.sh") & 07777, 0751u);
  EXPECT_EQ(readFile(dst + "/sub/deep.txt"), "deep");
  EXPECT_TRUE(S_ISLNK(modeOf(dst + "/relative-link")));
  EXPECT_EQ(fs::read_symlink(dst + "/relative-link").string(), "sub/deep.txt");
  EXPECT_EQ(fs::read_symlink(dst + "/dangling-link").string(), "/nonexistent/target");
  EXPECT_EQ(fs::file_size(dst + "/sparse.img"), 64u * 1024 * 1024);
  // The size above is the full 64 MiB, while less than 1 MiB may really be allocated: the holes
  // were kept.
  EXPECT_LT(fixtures::allocated(dst + "/sparse.img"), 1024 * 1024);
  EXPECT_EQ(modeOf(dst + "/readonly") & 07777, 0555u);
  EXPECT_EQ(readFile(dst + "/readonly/r.txt"), "r");
  struct stat st {};
  ASSERT_EQ(::stat((dst + "/plain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
}

TEST(FileOps, CopyRoadKeepsLinksModesTimesAndHoles) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string src = env.inHome("src");
  makeRichTree(src);
  // Each rename reports another device, which sends moveItem down the copy road without needing a
  // second one.
  FaultGuard guard([](fileops::Op op, const std::string&) -> std::optional<int> {
    if (op == fileops::Op::Rename) return EXDEV;  // as if on another device
    return std::nullopt;
  });
  EXPECT_FALSE(fileops::moveItem(src, env.inHome("dst")).has_value());
  // The source must be gone as well, its read-only folder included.
  EXPECT_FALSE(fileops::exists(src));
  expectRichCopy(env.inHome("dst"));

  // Onto an existing item: refused, and the existing item is not touched.
  writeFile(env.inHome("again.txt"), "again");
  // Renames still fail with EXDEV here, so the refusal has to come from the copy road itself. It
  // must not copy into or over the folder at that name.
  auto taken = fileops::moveItem(env.inHome("again.txt"), env.inHome("dst"));
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->posix, EEXIST);
  EXPECT_EQ(readFile(env.inHome("again.txt")), "again");
  expectRichCopy(env.inHome("dst"));
}

TEST(FileOps, FailedCopyLeavesNoPartialCopyAndKeepsTheSource) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string src = env.inHome("src");
  writeFile(src + "/a.txt", "a");
  writeFile(src + "/sub/b.txt", "b");
  writeFile(src + "/z.txt", "z");
  const auto before = tree(src);
  FaultGuard guard([&](fileops::Op op, const std::string& path) -> std::optional<int> {
    if (op == fileops::Op::Rename) return EXDEV;
    // The failure sits inside a subfolder, so part of the tree may already have been copied when
    // it strikes.
    if (op == fileops::Op::Copy && path == src + "/sub/b.txt") return EIO;
    return std::nullopt;
  });
  auto err = fileops::moveItem(src, env.inHome("dst"));
  ASSERT_TRUE(err.has_value());
  // The caller sees the copy's own error, not the EXDEV that led to it.
  EXPECT_EQ(err->posix, EIO);
  EXPECT_FALSE(fileops::exists(env.inHome("dst")));
  // No part of the source may be removed before the whole copy has succeeded.
  EXPECT_EQ(tree(src), before);
}

TEST(FileOps, SourceThatCannotGoKeepsTheCompleteCopy) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string src = env.inHome("src");
  writeFile(src + "/a.txt", "a");
  writeFile(src + "/b.txt", "b");
  FaultGuard guard([&](fileops::Op op, const std::string& path) -> std::optional<int> {
    if (op == fileops::Op::Rename) return EXDEV;
    // The copy succeeds in full and only the clean-up of the source fails. By then a.txt may
    // already be gone from the source, so taking the copy back could lose it.
    if (op == fileops::Op::Remove && path == src + "/b.txt") return EACCES;
    return std::nullopt;
  });
  auto err = fileops::moveItem(src, env.inHome("dst"));
  ASSERT_TRUE(err.has_value());
  // An error from moveItem therefore does not mean that the destination is still free.
  EXPECT_TRUE(platform::isPermission(*err));
  // Nothing is lost: the whole item is at the destination.
  EXPECT_EQ(tree(env.inHome("dst")), (std::map<std::string, std::string>{{"a.txt", "a"}, {"b.txt", "b"}}));
}

TEST(FileOps, MovesAcrossRealDevices) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  testsupport::OtherDeviceFolder other(env);
  // Without a second device a plain rename would do, and the test would prove nothing about
  // copying.
  if (!other.available()) GTEST_SKIP() << "/dev/shm is missing or on the same device as the home";
  const std::string src = other.path() + "/src";
  // The source lies on the other device and the destination in the home, so the kernel itself
  // refuses the rename; no fault is injected.
  makeRichTree(src);
  auto err = fileops::moveItem(src, env.inHome("dst"));
  EXPECT_FALSE(err.has_value()) << (err ? err->description : "");
  EXPECT_FALSE(fileops::exists(src));
  expectRichCopy(env.inHome("dst"));
}

}  // namespace
