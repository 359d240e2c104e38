// The user's Trash: free names, no replacement, no following of planted
// links, emptying (moves across file systems: VolumeTrashTest).
#include "fixtures/Fixtures.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
namespace trash = platform::trash;
using fixtures::makeDir;
using fixtures::makeLink;
using fixtures::entryNames;
using fixtures::readFile;
using fixtures::writeFile;
using testsupport::FaultGuard;


// The first candidate is the name itself; from the second on, the number goes before the last
// extension. A leading dot, as in ".profile", or a final one, as in "trailing.", does not start an
// extension, so the number goes at the end. Of "archive.tar.gz" only ".gz" counts as the
// extension.
TEST(Trash, CandidateNames) {
  struct Case {
    const char* name;
    int n;
    const char* expected;
  };
  const Case cases[] = {
      {"a.txt", 1, "a.txt"},         {"a.txt", 2, "a 2.txt"},
      {"a.txt", 3, "a 3.txt"},       {"dir", 2, "dir 2"},
      {"dir", 12, "dir 12"},         {".profile", 2, ".profile 2"},
      {"archive.tar.gz", 2, "archive.tar 2.gz"}, {"trailing.", 2, "trailing. 2"},
      {"My App.app", 2, "My App 2.app"},
  };
  for (const Case& c : cases) EXPECT_EQ(trash::candidateName(c.name, c.n), c.expected) << c.name;
}

TEST(Trash, MovesIntoAFreshTrashWithIdenticalBytes) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  EXPECT_EQ(trash::folder(), env.inHome(".local/share/Trash/files"));
  const std::string item = env.inHome("Library/Caches/report.pdf");
  fixtures::makeFile(item, 300000);
  // Read now, because the move takes the original away.
  const std::string bytes = readFile(item);

  auto r = trash::trashItem(item);
  ASSERT_TRUE(r.ok()) << r.error->description;
  EXPECT_EQ(r.path, env.inHome(".local/share/Trash/files/report.pdf"));
  EXPECT_EQ(readFile(r.path), bytes);
  EXPECT_FALSE(fileops::exists(item));
  struct stat st {};
  ASSERT_EQ(::stat(env.inHome(".local/share/Trash/files").c_str(), &st), 0);
  // The folder was created by the move itself and must be open to its owner alone. The mask also
  // covers the set-id and sticky bits, so none of those may be set either.
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The item has already gone, so a second attempt must report the missing file as an error value.
  auto missing = trash::trashItem(item);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->code, platform::kCodeNoSuchFile);
}

// Each item has the same last name but comes from a folder of its own, so the clash arises only in
// the Trash. The contents differ, which lets the checks at the end tell a renamed item from an
// overwritten one.
TEST(Trash, CollisionsGetFreeNamesAndNothingIsReplaced) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    const std::string item = env.inHome("f" + std::to_string(i) + "/a.txt");
    writeFile(item, "file " + std::to_string(i));
    auto r = trash::trashItem(item);
    ASSERT_TRUE(r.ok());
    got.push_back(platform::lastComponent(r.path));
  }
  for (int i = 0; i < 2; ++i) {
    const std::string item = env.inHome("d" + std::to_string(i) + "/dir");
    writeFile(item + "/inner.txt", "dir " + std::to_string(i));
    auto r = trash::trashItem(item);
    ASSERT_TRUE(r.ok());
    got.push_back(platform::lastComponent(r.path));
  }
  // Numbering is per name: the first "dir" keeps its name even though three files came before it.
  EXPECT_EQ(got, (std::vector<std::string>{"a.txt", "a 2.txt", "a 3.txt", "dir", "dir 2"}));
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/a.txt")), "file 0");
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/a 2.txt")), "file 1");
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/a 3.txt")), "file 2");
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/dir/inner.txt")), "dir 0");
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/dir 2/inner.txt")), "dir 1");
}

TEST(Trash, PlantedLinksAtTheDestinationAreNotFollowed) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  makeDir(env.inHome(".local/share/Trash/files"));
  const std::string elsewhere = env.inHome("elsewhere");
  makeDir(elsewhere);
  writeFile(env.inHome("victim.txt"), "victim");
  // The first argument is the target, the second the link. The three links take the first three
  // candidate names, so each kind of link is met in turn.
  makeLink(elsewhere, env.inHome(".local/share/Trash/files/a.txt"));                // a link to a folder
  makeLink(env.inHome("victim.txt"), env.inHome(".local/share/Trash/files/a 2.txt"));  // a link to a file
  // A check that follows links would find nothing behind this one and take the name for free.
  // Writing there would then create a file in the other folder.
  makeLink(elsewhere + "/new", env.inHome(".local/share/Trash/files/a 3.txt"));      // a dangling link

  const std::string item = env.inHome("Library/Caches/a.txt");
  writeFile(item, "item");
  auto r = trash::trashItem(item);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.path, env.inHome(".local/share/Trash/files/a 4.txt"));
  EXPECT_EQ(readFile(r.path), "item");
  // Moving the item through the folder link or the dangling link would have left an entry here.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(readFile(env.inHome("victim.txt")), "victim");
  EXPECT_TRUE(fs::is_symlink(env.inHome(".local/share/Trash/files/a.txt")));
  EXPECT_TRUE(fs::is_symlink(env.inHome(".local/share/Trash/files/a 2.txt")));
  EXPECT_TRUE(fs::is_symlink(env.inHome(".local/share/Trash/files/a 3.txt")));
}

// The link itself is trashed and the file it points to stays in place. Following the link would
// take away a document the user never chose.
TEST(Trash, ALinkItemIsMovedAsTheLink) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome("Documents/kept.txt"), "kept");
  const std::string link = env.inHome("Library/Caches/shortcut");
  makeLink(env.inHome("Documents/kept.txt"), link);
  auto r = trash::trashItem(link);
  ASSERT_TRUE(r.ok());
  // is_symlink looks at the entry itself, so this fails if the move had put a copy of the target
  // in the Trash.
  EXPECT_TRUE(fs::is_symlink(r.path));
  EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");
  EXPECT_FALSE(fileops::exists(link));
}

TEST(Trash, CopyRoadFindsAFreeNameToo) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome(".local/share/Trash/files/a.txt"), "older");
  writeFile(env.inHome("x/a.txt"), "newer");
  // The hook returns an error number to make an operation fail, or nullopt to let it go on.
  // Failing every rename with EXDEV imitates a Trash on another file system and forces the copy
  // instead. The guard lives until the end of the test.
  FaultGuard guard([](fileops::Op op, const std::string&) -> std::optional<int> {
    if (op == fileops::Op::Rename) return EXDEV;
    return std::nullopt;
  });
  auto r = trash::trashItem(env.inHome("x/a.txt"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.path, env.inHome(".local/share/Trash/files/a 2.txt"));
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/a.txt")), "older");
  EXPECT_EQ(readFile(r.path), "newer");
  // A copy alone would leave two files, so the original must be removed once the copy is in place.
  EXPECT_FALSE(fileops::exists(env.inHome("x/a.txt")));
}

TEST(Trash, EmptyingRemovesTheContentsOnly) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  // The result is an optional error, so no value means success. Having nothing to empty is not a
  // failure, whether the folder is missing or merely empty.
  EXPECT_FALSE(trash::emptyTrash().has_value());  // no Trash at all
  makeDir(env.inHome(".local/share/Trash/files"));
  EXPECT_FALSE(trash::emptyTrash().has_value());  // an empty Trash

  writeFile(env.inHome("Documents/kept.txt"), "kept");
  writeFile(env.inHome(".local/share/Trash/files/a.txt"), "a");
  writeFile(env.inHome(".local/share/Trash/files/.hidden"), "h");
  writeFile(env.inHome(".local/share/Trash/files/dir/sub/b.txt"), "b");
  // The link must be removed as an entry. Descending through it would delete the user's documents,
  // which is why the kept file is read again at the end.
  makeLink(env.inHome("Documents"), env.inHome(".local/share/Trash/files/link-to-documents"));
  EXPECT_FALSE(trash::emptyTrash().has_value());
  EXPECT_TRUE(fs::is_directory(env.inHome(".local/share/Trash/files")));
  EXPECT_TRUE(entryNames(env.inHome(".local/share/Trash/files")).empty());
  EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");
}

TEST(Trash, EmptyingReportsTheFirstFailureAndGoesOn) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome(".local/share/Trash/files/a.txt"), "a");
  writeFile(env.inHome(".local/share/Trash/files/guarded.txt"), "g");
  writeFile(env.inHome(".local/share/Trash/files/z.txt"), "z");
  // Only the removal of this one path fails, whatever order the folder is read in. The two other
  // files must go even if the failure comes before them.
  FaultGuard guard([&](fileops::Op op, const std::string& path) -> std::optional<int> {
    if (op == fileops::Op::Remove && path == env.inHome(".local/share/Trash/files/guarded.txt")) return EACCES;
    return std::nullopt;
  });
  auto err = trash::emptyTrash();
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(platform::isPermission(*err));
  // Just the refused file is left, so the error did not stop the work. The error itself still
  // reaches the caller, recognizable as a permission problem.
  EXPECT_EQ(entryNames(env.inHome(".local/share/Trash/files")), (std::set<std::string>{"guarded.txt"}));
}

}  // namespace
