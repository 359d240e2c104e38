// The desktop's own Trash: where it is, the info file written with each move,
// names taken in "files" or only in "info", links planted at its places,
// emptying both it and the Trash of earlier versions, and its measure.
#include "fixtures/Fixtures.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
namespace trash = platform::trash;
using fixtures::makeDir;
using fixtures::makeLink;
using fixtures::entryNames;
using fixtures::readFile;
using fixtures::trashInfoWithoutDate;
using fixtures::writeFile;
using testsupport::FaultGuard;
using testsupport::TestEnv;

// With no `rel` this is the files folder itself; with one, a slash and the name are added, so
// "a.txt" ends in Trash/files/a.txt. It only builds the path and creates nothing.
std::string files(const TestEnv& env, const std::string& rel = "") {
  return env.inHome(".local/share/Trash/files" + (rel.empty() ? "" : "/" + rel));
}
// The suffix goes after the whole name, extension included: "a.txt" gives a.txt.trashinfo. Pass
// the name the item has in files/, which differs from its own name once a number was added.
std::string info(const TestEnv& env, const std::string& name) {
  return env.inHome(".local/share/Trash/info/" + name + ".trashinfo");
}

TEST(DesktopTrash, PlaceFollowsTheDataFolder) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  EXPECT_EQ(trash::homeTrash(), env.inHome(".local/share/Trash"));
  EXPECT_EQ(trash::folder(), files(env));
  EXPECT_EQ(trash::infoFolder(), env.inHome(".local/share/Trash/info"));
  EXPECT_EQ(trash::earlierFolder(), env.inHome(".Trash"));
  ::setenv("XDG_DATA_HOME", (env.base() + "/data/").c_str(), 1);
  // The variable was set with a slash at its end, yet the result must hold just one: /data/Trash,
  // not /data//Trash.
  EXPECT_EQ(trash::homeTrash(), env.base() + "/data/Trash");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(trash::homeTrash(), env.inHome(".local/share/Trash"));
  ::setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(trash::homeTrash(), env.inHome(".local/share/Trash"));
}

TEST(DesktopTrash, PercentEncoding) {
  // Slashes stay, so the result is still a path. The percent sign itself must become %25, or a
  // reader would decode the text after it as an escape.
  EXPECT_EQ(trash::percentEncode("/home/a b/100%.txt"), "/home/a%20b/100%25.txt");
  // Encoding goes byte by byte: é is the two UTF-8 bytes C3 A9, written in upper-case hex.
  // Letters, digits and - _ . ~ stay as they are.
  EXPECT_EQ(trash::percentEncode("/été/A-z_0.~"), "/%C3%A9t%C3%A9/A-z_0.~");
  // A raw line break would cut the Path line of the info file in two, so it has to come out as
  // %0A.
  EXPECT_EQ(trash::percentEncode("/x\n#?&=+"), "/x%0A%23%3F%26%3D%2B");
}

// One row of the table of moves. `expected` and `encodedName` part ways when a name is taken: the
// item lands as "a 2.txt", while its info file still records "a.txt" as the place it came from.
struct MoveCase {
  const char* label;
  const char* name;                // the item's own name, in ~/Library/Caches
  std::function<void(const std::string&)> make;  // makes the item at the path
  std::vector<std::string> inFiles;  // names already taken in files/
  std::vector<std::string> inInfo;   // names whose info file already exists
  const char* expected;            // its name in files/
  const char* encodedName;         // its name as the info file's Path ends
};

TEST(DesktopTrash, TableOfMoves) {
  const auto file = [](const std::string& p) { writeFile(p, "contenu"); };
  const auto folder = [](const std::string& p) { writeFile(p + "/sub/inner.txt", "dedans"); };
  // The target is relative: from Library/Caches it leads to Documents/kept.txt, but from
  // Trash/files the same text leads to .local/share/Documents, which does not exist. The moved
  // link therefore dangles, and the checks on it must not follow it.
  const auto link = [](const std::string& p) { makeLink("../../Documents/kept.txt", p); };
  // A name is free only when both files/ and info/ lack it. For b.txt, the name is taken in both
  // and "b 2.txt" has an info file alone, so the move goes on to "b 3.txt". The number goes before
  // the extension.
  const std::vector<MoveCase> cases = {
      {"a file", "report.pdf", file, {}, {}, "report.pdf", "report.pdf"},
      {"a folder", "dossier", folder, {}, {}, "dossier", "dossier"},
      {"a link, moved as the link", "raccourci", link, {}, {}, "raccourci", "raccourci"},
      {"a name taken in files", "a.txt", file, {"a.txt"}, {}, "a 2.txt", "a.txt"},
      {"a name taken in files and info", "b.txt", file, {"b.txt"}, {"b.txt", "b 2.txt"}, "b 3.txt", "b.txt"},
      {"a name taken only in info", "c.txt", file, {}, {"c.txt"}, "c 2.txt", "c.txt"},
      {"a name with spaces", "mon fichier.txt", file, {}, {}, "mon fichier.txt", "mon%20fichier.txt"},
      {"a name with a percent sign", "100%.txt", file, {}, {}, "100%.txt", "100%25.txt"},
      {"a name that is not ASCII", "été.txt", file, {}, {}, "été.txt", "%C3%A9t%C3%A9.txt"},
  };
  // Each row gets a fresh environment, so names taken in one case cannot push the numbering of the
  // next.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    writeFile(env.inHome("Documents/kept.txt"), "kept");
    // The content carries the name, so an older item that was overwritten or swapped shows up when
    // it is read back below.
    for (const std::string& n : c.inFiles) writeFile(files(env, n), "older " + n);
    for (const std::string& n : c.inInfo) writeFile(info(env, n), "not ours");
    const std::string item = env.inHome(std::string("Library/Caches/") + c.name);
    c.make(item);
    // Read before the move, because the item is gone afterwards. symlink_status reports a link as
    // a link and not as what it points to.
    const auto before = fs::symlink_status(item).type();

    const trash::TrashResult r = trash::trashItem(item);
    ASSERT_TRUE(r.ok()) << r.error->description;
    EXPECT_EQ(r.path, files(env, c.expected));
    EXPECT_FALSE(fileops::exists(item));
    EXPECT_EQ(fs::symlink_status(r.path).type(), before);
    EXPECT_EQ(r.identity, trash::identityOf(r.path));
    // The info file is looked up under the name in files/, but its Path must give the original
    // place. The home part is expected unencoded, so this holds only while the home path has no
    // character that needs encoding.
    EXPECT_EQ(trashInfoWithoutDate(info(env, c.expected)),
              "[Trash Info]\nPath=" + env.inHome("Library/Caches/") + c.encodedName + "\nDeletionDate=");
    // What was there before is as it was.
    for (const std::string& n : c.inFiles) EXPECT_EQ(readFile(files(env, n)), "older " + n);
    for (const std::string& n : c.inInfo) EXPECT_EQ(readFile(info(env, n)), "not ours");
    EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");
    // With names planted beforehand, writeFile has already made some of these folders, and their
    // modes would say nothing about the move.
    if (!c.inFiles.empty() || !c.inInfo.empty()) continue;  // folders the fixture made
    struct stat st {};  // folders the move made
    // The mask 07777 drops the file type and keeps all the permission bits, so the folders must be
    // open to their owner and to nobody else. lstat keeps a link from passing for the folder.
    for (const char* rel : {".local/share/Trash", ".local/share/Trash/files", ".local/share/Trash/info"}) {
      ASSERT_EQ(::lstat(env.inHome(rel).c_str(), &st), 0) << rel;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << rel;
    }
  }
}

// Both names are free in files/ and taken in info/ by links, so the item must become "a 3.txt".
// The dangling link matters because a check that follows links would call that name free, and a
// plain create would then write to wherever the link leads.
TEST(DesktopTrash, AnInfoFileIsNeverWrittenThroughALink) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome("victim.txt"), "victim");
  makeDir(files(env));
  makeDir(env.inHome(".local/share/Trash/info"));
  makeLink(env.inHome("victim.txt"), info(env, "a.txt"));
  makeLink(env.inHome("nowhere/new"), info(env, "a 2.txt"));  // dangling
  writeFile(env.inHome("x/a.txt"), "item");
  const trash::TrashResult r = trash::trashItem(env.inHome("x/a.txt"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.path, files(env, "a 3.txt"));
  EXPECT_EQ(readFile(env.inHome("victim.txt")), "victim");
  EXPECT_FALSE(fileops::exists(env.inHome("nowhere")));
  // The links count as somebody else's entries: they are neither replaced nor removed.
  EXPECT_TRUE(fs::is_symlink(info(env, "a.txt")));
  EXPECT_TRUE(fs::is_symlink(info(env, "a 2.txt")));
}

TEST(DesktopTrash, AFailedMoveTakesItsInfoFileBack) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome("x/a.txt"), "item");
  // An errno returned here becomes the failure of that operation; nullopt lets it run as usual.
  // Only the renames fail.
  FaultGuard guard([](fileops::Op op, const std::string&) -> std::optional<int> {
    if (op == fileops::Op::Rename) return EACCES;
    return std::nullopt;
  });
  const trash::TrashResult r = trash::trashItem(env.inHome("x/a.txt"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(platform::isPermission(*r.error));
  EXPECT_EQ(readFile(env.inHome("x/a.txt")), "item");
  // An info file left behind would describe an item that never arrived, and would keep the name
  // "a.txt" taken for later moves.
  EXPECT_TRUE(entryNames(env.inHome(".local/share/Trash/info")).empty());
  EXPECT_TRUE(entryNames(files(env)).empty());
}

TEST(DesktopTrash, ALinkAtOneOfItsPlacesIsNoTrash) {
  for (const char* rel : {".local/share/Trash", ".local/share/Trash/files", ".local/share/Trash/info"}) {
    SCOPED_TRACE(rel);
    TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    const std::string elsewhere = env.base() + "/elsewhere";
    makeDir(elsewhere);
    makeDir(env.inHome(".local/share/Trash"));
    if (std::string(rel) != ".local/share/Trash") makeDir(env.inHome(".local/share/Trash/files"));
    // The place is made first so that its parent folders exist for the link, then cleared to make
    // room for it. In the info case files/ stays a real folder and info/ was never made, which
    // remove_all accepts.
    fs::remove_all(env.inHome(rel));
    makeLink(elsewhere, env.inHome(rel));
    writeFile(env.inHome("x/a.txt"), "item");
    const trash::TrashResult r = trash::trashItem(env.inHome("x/a.txt"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->description, trash::linkedTrashError().description);
    EXPECT_EQ(readFile(env.inHome("x/a.txt")), "item");
    // Neither the item nor an info file may have gone through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Emptying leaves what the link points to alone.
    writeFile(elsewhere + "/kept.txt", "kept");
    // A link in place of the Trash is reported as an error, whereas a Trash that does not exist at
    // all empties without one.
    EXPECT_TRUE(trash::emptyTrash().has_value());
    EXPECT_EQ(readFile(elsewhere + "/kept.txt"), "kept");
  }
}

// Pins the exact wording. The test above compares against linkedTrashError() itself and would not
// notice a changed text.
TEST(DesktopTrash, TheLinkedTrashTextNamesItsPlace) {
  TestEnv env;
  EXPECT_EQ(trash::linkedTrashError().description,
            "La Corbeille (~/.local/share/Trash) n’est pas un vrai dossier : rien n’y est déplacé.");
}

TEST(DesktopTrash, EmptyingTakesBothErasAndKeepsWhatItCouldNotRemove) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  // Nothing to empty counts as success.
  EXPECT_FALSE(trash::emptyTrash().has_value());  // no Trash at all
  writeFile(env.inHome("Documents/kept.txt"), "kept");
  for (const char* n : {"a.txt", "dossier", "guarded.txt"}) {
    const std::string item = env.inHome(std::string("Library/Caches/") + n);
    // "dossier" becomes a folder with one file inside and the other two plain files, so emptying
    // meets both kinds.
    writeFile(std::string(n) == "dossier" ? item + "/in.txt" : item, n);
    ASSERT_TRUE(trash::trashItem(item).ok());
  }
  writeFile(info(env, "orphan"), "[Trash Info]\n");  // its item is gone already
  writeFile(env.inHome(".local/share/Trash/directorysizes"), "1 2 dossier\n");
  // Emptying must remove this link and leave the documents behind it; kept.txt is read again at
  // the end to prove it.
  makeLink(env.inHome("Documents"), files(env, "link-to-documents"));
  writeFile(env.inHome(".Trash/old.txt"), "earlier");
  writeFile(env.inHome(".Trash/.hidden/x"), "earlier");
  makeLink(env.inHome("Documents"), env.inHome(".Trash/docs"));
  // Removal fails for this one path only, to show that emptying carries on with the rest and still
  // reports the failure.
  FaultGuard guard([&](fileops::Op op, const std::string& path) -> std::optional<int> {
    if (op == fileops::Op::Remove && path == files(env, "guarded.txt")) return EACCES;
    return std::nullopt;
  });

  const auto err = trash::emptyTrash();
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(platform::isPermission(*err));
  EXPECT_EQ(entryNames(files(env)), (std::set<std::string>{"guarded.txt"}));
  // The item that stayed keeps its info file, which still tells where it came from. The orphan and
  // the info files of removed items are gone.
  EXPECT_EQ(entryNames(env.inHome(".local/share/Trash/info")), (std::set<std::string>{"guarded.txt.trashinfo"}));
  EXPECT_FALSE(fileops::exists(env.inHome(".local/share/Trash/directorysizes")));
  // The earlier Trash loses its contents, hidden names included, but the folder itself stays.
  EXPECT_TRUE(fs::is_directory(env.inHome(".Trash")));
  EXPECT_TRUE(entryNames(env.inHome(".Trash")).empty());
  EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");
}

TEST(DesktopTrash, ALinkAtTheEarlierTrashIsLeftAlone) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome("Documents/kept.txt"), "kept");
  makeLink(env.inHome("Documents"), env.inHome(".Trash"));
  // Unlike a link at the desktop's Trash, a link here is passed over without an error.
  EXPECT_FALSE(trash::emptyTrash().has_value());
  EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");
  // The link is not listed as a bin, so its target is not measured either. The desktop's Trash is
  // listed although nothing has created it yet.
  EXPECT_EQ(trash::bins(), (std::vector<trash::Bin>{{env.inHome(".local/share/Trash"), files(env), false}}));
}

TEST(DesktopTrash, TheMeasureAddsTheEarlierTrashWhileItIsThere) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  std::vector<std::string> asked;
  // Stands in for the real measuring: it notes each folder asked for and answers 1000, so the
  // total also tells how many were counted.
  const auto size = [&asked](const std::string& dir) {
    asked.push_back(dir);
    return std::int64_t{1000};
  };
  EXPECT_EQ(trash::measure(trash::bins(), size), 1000);
  // The files folder is measured, not the Trash above it, so info files add nothing.
  EXPECT_EQ(asked, std::vector<std::string>{files(env)});
  makeDir(env.inHome(".Trash"));
  asked.clear();
  EXPECT_EQ(trash::measure(trash::bins(), size), 2000);
  EXPECT_EQ(asked, (std::vector<std::string>{files(env), env.inHome(".Trash")}));
  // Two bins of INT64_MAX each would overflow a plain sum, which is undefined for signed integers;
  // the total must stop at the maximum.
  EXPECT_EQ(trash::measure(trash::bins(), [](const std::string&) { return INT64_MAX; }), INT64_MAX);
}

}  // namespace
