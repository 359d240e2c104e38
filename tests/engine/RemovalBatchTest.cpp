// One removal per path in a batch, and the removal road against homes built
// to hurt: linked junk folders, file systems mounted inside an item, very
// deep trees, names that are not UTF-8, a Trash that is a link.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::exists;
using fixtures::makeDir;
using fixtures::makeFile;
using fixtures::makeLink;
using fixtures::readFile;
using fixtures::writeFile;
using testsupport::TestEnv;

std::vector<std::string> urlsOf(const std::vector<JunkCategory>& categories) {
  std::vector<std::string> out;
  for (const JunkCategory& c : categories) {
    for (const CleanItem& i : c.items) out.push_back(i.url);
  }
  return out;
}

// ---- one removal per path ----------------------------------------------------

struct BatchCase {
  bool permanent;
  bool folderFirst;
};

class OneRemovalPerPath : public ::testing::TestWithParam<BatchCase> {};

TEST_P(OneRemovalPerPath, AFileInsideAFolderOfTheSameBatchGoesWithTheFolder) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", GetParam().permanent));
  const std::string folder = env.inHome("Library/Caches/com.example.App");
  const std::string inner = folder + "/blobs/b.bin";
  makeFile(inner, 16384);
  writeFile(folder + "/index", "index");
  const std::int64_t folderSize = Files::size(folder);
  const std::vector<Safety::Item> batch =
      GetParam().folderFirst ? std::vector<Safety::Item>{{folder, folderSize}, {inner, Files::size(inner)}}
                             : std::vector<Safety::Item>{{inner, Files::size(inner)}, {folder, folderSize}};
  EXPECT_EQ(Safety::oncePerPath(batch), (std::vector<Safety::Item>{{folder, folderSize}}));

  const Safety::Result r = Safety::trash(batch);
  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(r.freed, folderSize);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(exists(folder));
  const auto records = testsupport::journalEvents("trash_item");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["path"], "~/Library/Caches/com.example.App");
  EXPECT_EQ(records[0]["size"], folderSize);

  if (GetParam().permanent) return;
  // The history puts the folder back whole.
  CleanedItem item;
  item.path = records[0]["path"];
  item.size = folderSize;
  item.trashPath = records[0]["trash_path"];
  EXPECT_EQ(History::restore(item), std::nullopt);
  EXPECT_EQ(Files::size(folder), folderSize);
  EXPECT_EQ(readFile(folder + "/index"), "index");
  EXPECT_TRUE(exists(inner));
}

INSTANTIATE_TEST_SUITE_P(ModesAndOrders, OneRemovalPerPath,
                         ::testing::Values(BatchCase{true, true}, BatchCase{true, false}, BatchCase{false, true},
                                           BatchCase{false, false}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) {
                           return std::string(info.param.permanent ? "Permanent" : "Trash") +
                                  (info.param.folderFirst ? "FolderFirst" : "FileFirst");
                         });

TEST(OneRemovalPerPathRules, RepeatsAndRefusedEnclosingItems) {
  TestEnv env;
  const std::string a = env.inHome("Library/Caches/a");
  const std::string b = env.inHome("Library/Caches/b");
  makeFile(a + "/x", 4096);
  makeFile(b + "/y", 4096);
  const std::string caches = env.inHome("Library/Caches");
  // A repeat keeps the first; an item inside a folder the road refuses
  // (the Caches folder itself) stays its own item; order is kept.
  const std::vector<Safety::Item> batch = {{b, 2}, {caches, 9}, {a, 1}, {b, 3}, {a + "/x", 4}, {a + "/../a", 5}};
  EXPECT_EQ(Safety::oncePerPath(batch), (std::vector<Safety::Item>{{b, 2}, {caches, 9}, {a, 1}}));

  // With the paths read beforehand: the same answer, as the disk was when
  // they were read. Read anew, the batch follows the disk (here a folder
  // replaced by a link into another item).
  auto keysOf = [](const std::vector<Safety::Item>& items) {
    std::vector<Safety::PathKey> keys;
    for (const Safety::Item& item : items) keys.push_back(Safety::pathKey(item.path));
    return keys;
  };
  EXPECT_EQ(Safety::oncePerPath(batch, keysOf(batch)), Safety::oncePerPath(batch));
  const std::vector<Safety::Item> two = {{b, 2}, {a + "/x", 4}};
  const std::vector<Safety::PathKey> keys = keysOf(two);
  EXPECT_EQ(Safety::oncePerPath(two, keys), two);
  std::filesystem::remove_all(a);
  makeLink(b, a);
  EXPECT_EQ(Safety::oncePerPath(two, keys), two);
  EXPECT_EQ(Safety::oncePerPath(two), (std::vector<Safety::Item>{{b, 2}}));
}

// ---- the fixture of a sandboxed application's caches -------------------------

class ContainerCaches : public ::testing::TestWithParam<bool> {};

TEST_P(ContainerCaches, AreProposedCheckedWhetherTheApplicationIsInstalledOrNot) {
  TestEnv env;
  const bool installed = GetParam();
  const std::string container = env.inHome("Library/Containers/org.zelvanbatch.notes");
  const std::string cache = container + "/Data/Library/Caches/c.bin";
  makeFile(cache, 8192);
  if (installed) fixtures::makeBundle(env.inRoot("/Applications/Notes.app"), {{"CFBundleIdentifier", "org.zelvanbatch.notes"}});
  Leftovers::resetCacheForTests();
  const auto categories = JunkScanner::scan();
  Leftovers::resetCacheForTests();
  bool proposed = false, leftover = false;
  for (const JunkCategory& c : categories) {
    for (const CleanItem& i : c.items) {
      if (c.id == "containers" && i.url == cache) proposed = i.checked && i.recommended;
      if (c.id == "leftovers" && i.url == container) leftover = true;
    }
  }
  EXPECT_TRUE(proposed);
  EXPECT_EQ(leftover, !installed);
}

INSTANTIATE_TEST_SUITE_P(Installed, ContainerCaches, ::testing::Bool());

// ---- junk folders that are links ------------------------------------------------

// Each junk folder, or a folder on the way to it, replaced by a link to the
// personal Documents folder: the scan proposes nothing from it.
TEST(LinkedJunkFolders, GiveNoCandidates) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Library/Caches", "Library/Caches"},
      {".cache", ".cache"},
      {"Library/Logs", "Library/Logs"},
      {"Library/Developer/Xcode/DerivedData", "Library/Developer/Xcode/DerivedData"},
      {"Library/Developer/Xcode", "Library/Developer/Xcode/DerivedData"},
      {"Library/Containers/org.zelvanbatch.notes/Data/Library/Caches", "Library/Containers/org.zelvanbatch.notes/Data/Library/Caches"},
      {"Library/Containers/org.zelvanbatch.notes/Data", "Library/Containers/org.zelvanbatch.notes/Data/Library/Caches"},
      {"Library/Application Support", "Library/Application Support/Chatterly/Cache"},
      {".npm", ".npm/_cacache"},
  };
  for (const auto& [linked, junk] : cases) {
    TestEnv env;
    const std::string documents = env.inHome("Documents");
    makeFile(documents + "/thesis.txt", 4096);
    makeFile(documents + "/Chatterly/Cache/notes.txt", 4096);
    makeFile(documents + "/_cacache/letter.txt", 4096);
    makeFile(documents + "/Library/Caches/draft.txt", 4096);
    makeDir(platform::parentPath(env.inHome(linked)));
    makeLink(documents, env.inHome(linked));
    for (const std::string& url : urlsOf(JunkScanner::scan())) {
      EXPECT_FALSE(platform::isInside(platform::resolve(url), documents)) << linked << ": " << url;
    }
  }
}

// A candidate that is itself a link is acted on as the link.
TEST(LinkedJunkFolders, ACandidateThatIsALinkIsRemovedAsTheLink) {
  TestEnv env;
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  makeFile(env.inHome("Projects/build/thesis.txt"), 4096);
  makeFile(env.inHome("Library/Caches/real/x"), 4096);
  makeLink(env.inHome("Projects/build"), env.inHome("Library/Caches/Build"));
  const Safety::Result r =
      Safety::trash({{env.inHome("Library/Caches/Build"), 1}, {env.inHome("Library/Caches/real"), 4096}});
  EXPECT_EQ(r.moved, 2);
  EXPECT_FALSE(exists(env.inHome("Library/Caches/Build")));
  EXPECT_TRUE(exists(env.inHome("Projects/build/thesis.txt")));
}

// ---- a file system mounted inside an item -----------------------------------------

TEST(MountInsideAnItem, IsLeftWholeAndTheItemFails) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  const std::string documents = env.inHome("Documents");
  makeFile(documents + "/thesis.txt", 4096);
  const std::string item = env.inHome("Library/Caches/com.example.App");
  makeFile(item + "/a.bin", 8192);
  const std::string mountPoint = item + "/mnt";
  makeDir(mountPoint);
  if (::mount(documents.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  const std::int64_t size = Files::size(item);
  const Safety::Result r = Safety::trash({{item, size}});
  EXPECT_EQ(::umount2(mountPoint.c_str(), MNT_DETACH), 0);
  EXPECT_EQ(readFile(documents + "/thesis.txt").size(), 4096u);
  EXPECT_EQ(r.moved, 0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "com.example.App : " + platform::describeErrno(EXDEV));
  EXPECT_FALSE(exists(item + "/a.bin"));
  EXPECT_EQ(r.freed, size);  // all of it was on the item's own file system
  EXPECT_EQ(Files::size(item), 0);
}

// ---- deep trees -------------------------------------------------------------------

// Makes a chain of `depth` folders named "d" below `top` with a file at the
// bottom, by walking down with openat (a path would be far too long).
void makeDeepTree(const std::string& top, int depth) {
  makeDir(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "bottom", 6), 6);
  ::close(file);
  ::close(fd);
}

// The deep trees live on a memory file system mounted over ~/Library/Caches
// (removing 20,000 nested folders from a disk file system takes a minute).
class DeepTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    caches = env.inHome("Library/Caches");
    makeDir(caches);
    if (::mount("tmpfs", caches.c_str(), "tmpfs", 0, "size=256m") != 0) {
      GTEST_SKIP() << "mounting is not permitted here";
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(caches.c_str(), MNT_DETACH);
  }

  TestEnv env;
  std::string caches;
  bool mounted = false;
};

TEST_F(DeepTrees, AreMeasuredCopiedAndRemovedAtTwentyThousandLevels) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  const std::string item = caches + "/deep";
  makeDeepTree(item, 20000);
  const std::int64_t size = Files::size(item);
  EXPECT_GT(size, 0);  // the file at the bottom is counted
  testsupport::OtherDeviceFolder other(env);
  if (other.available()) {
    // Across devices the move copies the tree, then removes it.
    EXPECT_EQ(platform::fileops::moveItem(item, other.path() + "/deep"), std::nullopt);
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(Files::size(other.path() + "/deep"), size);
    EXPECT_EQ(platform::fileops::moveItem(other.path() + "/deep", item), std::nullopt);
    EXPECT_FALSE(exists(other.path() + "/deep"));
    EXPECT_EQ(Files::size(item), size);
  }
  const Safety::Result r = Safety::trash({{item, size}});
  EXPECT_EQ(r.moved, 1);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(exists(item));
  EXPECT_EQ(testsupport::journalEvents("trash_item").size(), 1u);
}

TEST_F(DeepTrees, AreMeasuredAndRemovedUnderALowLimitOfOpenFiles) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string item = caches + "/deep";
  makeDeepTree(item, 2000);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit limit {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    const bool measured = Files::size(item) > 0;
    const auto failure = platform::fileops::removeItem(item);
    ::_exit(measured && !failure && !exists(item) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(exists(item));
}

// ---- names that are not UTF-8 --------------------------------------------------------

TEST(NamesNotUtf8, AreNeitherProposedNorRemoved) {
  for (const bool permanent : {true, false}) {
    TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    ASSERT_TRUE(platform::defaults::set("permanentDelete", permanent));
    const std::string bad = env.inHome("Library/Caches/caf\xE9");
    makeFile(bad + "/x", 4096);
    makeFile(env.inHome(".cache/\xFF\xFE/x"), 4096);
    for (const std::string& url : urlsOf(JunkScanner::scan())) {
      EXPECT_EQ(url.find('\xE9'), std::string::npos) << url;
      EXPECT_EQ(url.find('\xFF'), std::string::npos) << url;
    }
    const Safety::Result r = Safety::trash({{bad, 4096}});
    EXPECT_EQ(r.moved, 0);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "caf\uFFFD : nom illisible (pas en UTF-8), laissé en place");
    EXPECT_TRUE(exists(bad + "/x"));
    const auto records = testsupport::journalEvents("trash_item");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["path"], "~/Library/Caches/caf\uFFFD");
    EXPECT_EQ(records[0]["result"], "error");
  }
}

// ---- a Trash that is a link -------------------------------------------------------------

// The rule for both roads: a link at the Trash's folder is no Trash. Nothing is moved
// through it, nothing is put back from where it points, and emptying the
// Trash leaves what it points to alone.
TEST(LinkedTrash, IsRefusedByBothRoads) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::string other = env.inHome("elsewhere");
  makeFile(other + "/kept.txt", 4096);
  makeLink(other, env.inHome(".local/share/Trash/files"));
  const std::string item = env.inHome("Library/Caches/com.example.App");
  makeFile(item + "/x", 4096);

  const Safety::Result r = Safety::trash({{item, 4096}});
  EXPECT_EQ(r.moved, 0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "com.example.App : " + platform::trash::linkedTrashError().description);
  EXPECT_TRUE(exists(item + "/x"));

  CleanedItem planted;
  planted.path = "~/Documents/kept.txt";
  planted.size = 4096;
  planted.trashPath = "~/.local/share/Trash/files/kept.txt";
  EXPECT_EQ(History::restore(planted), "n'est pas dans la Corbeille");
  EXPECT_TRUE(exists(other + "/kept.txt"));

  const auto emptied = platform::trash::emptyTrash();
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(emptied->description, platform::trash::linkedTrashError().description);
  EXPECT_TRUE(exists(other + "/kept.txt"));
}

}  // namespace
