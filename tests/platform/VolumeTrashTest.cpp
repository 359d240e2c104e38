// The Trash of another file system: an item on a memory file system mounted
// in the test's home goes to "$topdir/.Trash/<uid>" or "$topdir/.Trash-<uid>"
// of that file system, its info file naming its path from the mount point;
// links and foreign folders at those places are no Trash, and only when
// neither can be used is the item copied into the home Trash. Each case runs
// in a child process with a mount namespace of its own.
#include "fixtures/Fixtures.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "platform/TrashVolume.hpp"
#include "support/PrivateMount.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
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
using testsupport::TestEnv;

const std::string kUid = std::to_string(::getuid());

// What the "Path=" line of an info file names, after checking the file's form.
std::string pathLine(const std::string& infoFile) {
  const std::string lines = fixtures::trashInfoWithoutDate(infoFile);
  static const std::regex form("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=");
  std::smatch m;
  if (!std::regex_match(lines, m, form)) return "bad form: " + readFile(infoFile);
  return m[1].str();
}

void makeMode(const std::string& dir, mode_t mode) {
  makeDir(dir);
  ::chmod(dir.c_str(), mode);
}

struct VolumeCase {
  const char* label;
  std::function<void(const std::string& vol)> prepare;  // the volume's top before the move
  const char* root;  // the Trash the item lands in, from the volume's top; nullptr: the home Trash
};

TEST(VolumeTrash, TableOfPlaces) {
  const std::string u = kUid;
  const std::string sharedUser = ".Trash/" + u;
  const std::string own = ".Trash-" + u;
  const std::vector<VolumeCase> cases = {
      {"a sticky .Trash: the user's folder in it", [](const std::string& v) { makeMode(v + "/.Trash", 01777); },
       sharedUser.c_str()},
      {"a sticky .Trash holding the user's folder already",
       [u](const std::string& v) {
         makeMode(v + "/.Trash", 01777);
         makeMode(v + "/.Trash/" + u, 0700);
         writeFile(v + "/.Trash/" + u + "/files/older.txt", "older");
       },
       sharedUser.c_str()},
      {"no .Trash", [](const std::string&) {}, own.c_str()},
      {".Trash a link to a sticky folder",
       [](const std::string& v) {
         makeMode(v + "/elsewhere", 01777);
         makeLink("elsewhere", v + "/.Trash");
       },
       own.c_str()},
      {".Trash without the sticky bit", [](const std::string& v) { makeMode(v + "/.Trash", 0777); }, own.c_str()},
      {"the user's folder in .Trash a link",
       [u](const std::string& v) {
         makeMode(v + "/.Trash", 01777);
         makeDir(v + "/elsewhere");
         makeLink("../elsewhere", v + "/.Trash/" + u);
       },
       own.c_str()},
      {".Trash-uid there already",
       [own](const std::string& v) { writeFile(v + "/" + own + "/files/older.txt", "older"); }, own.c_str()},
      {".Trash-uid a link",
       [own](const std::string& v) {
         makeDir(v + "/elsewhere");
         makeLink("elsewhere", v + "/" + own);
       },
       nullptr},
      {".Trash-uid someone else's",
       [own](const std::string& v) {
         makeMode(v + "/" + own, 0700);
         ASSERT_EQ(::chown((v + "/" + own).c_str(), 4321, 4321), 0);
       },
       nullptr},
      {".Trash-uid with files a link",
       [own](const std::string& v) {
         makeMode(v + "/" + own, 0700);
         makeDir(v + "/elsewhere");
         makeLink("../elsewhere", v + "/" + own + "/files");
       },
       nullptr},
      {".Trash-uid a file", [own](const std::string& v) { writeFile(v + "/" + own, "not a folder"); }, nullptr},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    const std::string vol = env.inHome("Volume");
    makeDir(vol);
    ZELVAN_IN_PRIVATE_MOUNT(vol, [&] {
      c.prepare(vol);
      const std::string item = vol + "/Projets/rapport 100% été.txt";
      writeFile(item, "contenu");
      EXPECT_EQ(trash::volume::topdirOf(vol + "/Projets"), vol);
      const bool rootThere = c.root != nullptr && fileops::exists(vol + "/" + c.root);

      const trash::TrashResult r = trash::trashItem(item);
      ASSERT_TRUE(r.ok()) << r.error->description;
      EXPECT_FALSE(fileops::exists(item));
      EXPECT_EQ(readFile(r.path), "contenu");
      EXPECT_EQ(r.identity, trash::identityOf(r.path));
      const std::string homeFiles = env.inHome(".local/share/Trash/files");
      if (c.root == nullptr) {
        EXPECT_EQ(r.path, homeFiles + "/rapport 100% été.txt");
        EXPECT_EQ(pathLine(env.inHome(".local/share/Trash/info/rapport 100% été.txt.trashinfo")),
                  vol + "/Projets/rapport%20100%25%20%C3%A9t%C3%A9.txt");
        EXPECT_EQ(trash::volumeTrashHolding(r.path), "");
      } else {
        const std::string root = vol + "/" + c.root;
        EXPECT_EQ(r.path, root + "/files/rapport 100% été.txt");
        // From the mount point, as the desktop's other clients write it.
        EXPECT_EQ(pathLine(root + "/info/rapport 100% été.txt.trashinfo"),
                  "Projets/rapport%20100%25%20%C3%A9t%C3%A9.txt");
        struct stat st {};
        ASSERT_EQ(::lstat(root.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        if (!rootThere) {
          EXPECT_EQ(st.st_mode & 07777, 0700u);  // made by the move
        }
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(trash::volumeTrashHolding(r.path), root);
        EXPECT_TRUE(entryNames(homeFiles).empty());
        if (fileops::exists(root + "/files/older.txt")) {
          EXPECT_EQ(readFile(root + "/files/older.txt"), "older");
        }
      }
      // Nothing was written through a link, nor into a Trash that is not one.
      if (fs::is_directory(vol + "/elsewhere")) {
        EXPECT_TRUE(entryNames(vol + "/elsewhere").empty());
      }
      if (std::string(c.label) == ".Trash without the sticky bit") {
        EXPECT_TRUE(entryNames(vol + "/.Trash").empty());
      }
    });
  }
}

TEST(VolumeTrash, WithoutAUsableTrashTheItemIsCopiedIntoTheHomeTrash) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string vol = env.inHome("Volume");
  makeDir(vol);
  ZELVAN_IN_PRIVATE_MOUNT(vol, [&] {
    writeFile(vol + "/.Trash-" + kUid, "not a folder");
    writeFile(vol + "/folder/a.txt", "across");
    makeLink("a.txt", vol + "/folder/link");
    writeFile(env.inHome(".local/share/Trash/files/folder/old.txt"), "old");
    const trash::TrashResult r = trash::trashItem(vol + "/folder");
    ASSERT_TRUE(r.ok()) << r.error->description;
    EXPECT_EQ(r.path, env.inHome(".local/share/Trash/files/folder 2"));
    EXPECT_EQ(readFile(r.path + "/a.txt"), "across");
    EXPECT_EQ(fs::read_symlink(r.path + "/link").string(), "a.txt");
    EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/folder/old.txt")), "old");
    EXPECT_EQ(pathLine(env.inHome(".local/share/Trash/info/folder 2.trashinfo")), vol + "/folder");
    EXPECT_FALSE(fileops::exists(vol + "/folder"));
    EXPECT_EQ(readFile(vol + "/.Trash-" + kUid), "not a folder");
  });
}

TEST(VolumeTrash, PutBackForgetsTheInfoFileAndEmptyingTakesOnlyRealTrashes) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string vol = env.inHome("Volume");
  makeDir(vol);
  // Look-alikes on the home's own file system: not at a mount point.
  const std::string lookAlike = env.inHome(".Trash-" + kUid);
  writeFile(lookAlike + "/files/kept.txt", "kept");
  ZELVAN_IN_PRIVATE_MOUNT(vol, [&] {
    const std::string root = vol + "/.Trash-" + kUid;
    writeFile(vol + "/a.txt", "a");
    writeFile(vol + "/b.txt", "b");
    writeFile(vol + "/data/files/plain.txt", "plain");  // a folder named "files", in no Trash
    const trash::TrashResult a = trash::trashItem(vol + "/a.txt");
    const trash::TrashResult b = trash::trashItem(vol + "/b.txt");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(trash::volumeTrashHolding(vol + "/data/files/plain.txt"), "");
    EXPECT_EQ(trash::volumeTrashHolding(lookAlike + "/files/kept.txt"), "");
    EXPECT_EQ(trash::volumeTrashHolding(root + "/files/gone-already.txt"), root);

    // Put back by hand, as the history does: its info file goes with it.
    ASSERT_EQ(fileops::moveItem(a.path, vol + "/a.txt"), std::nullopt);
    trash::forgetInfo(a.path);
    EXPECT_EQ(entryNames(root + "/info"), (std::set<std::string>{"b.txt.trashinfo"}));

    writeFile(root + "/info/orphan.trashinfo", "[Trash Info]\n");
    writeFile(root + "/directorysizes", "1 2 x\n");
    EXPECT_EQ(trash::emptyTrash({root, vol + "/data", lookAlike, root}), std::nullopt);
    EXPECT_TRUE(entryNames(root + "/files").empty());
    EXPECT_TRUE(entryNames(root + "/info").empty());
    EXPECT_FALSE(fileops::exists(root + "/directorysizes"));
    EXPECT_EQ(readFile(vol + "/a.txt"), "a");
    EXPECT_EQ(readFile(vol + "/data/files/plain.txt"), "plain");
    EXPECT_EQ(readFile(lookAlike + "/files/kept.txt"), "kept");
  });
}

}  // namespace
