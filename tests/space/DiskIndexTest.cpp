#include "space/DiskIndex.hpp"

#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using fixtures::makeDir;
using fixtures::makeFile;
using fixtures::makeLink;

std::set<std::string> keysOf(const DiskIndex& index) {
  std::set<std::string> keys;
  for (const auto& [path, size] : index.sizes) keys.insert(path);
  return keys;
}

// A home shaped like a Mac user's, with every kind of position the walk
// treats differently, and a system root with one full, one missing and one
// empty root.
class DiskIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = [&](const std::string& rel) { return env.inHome(rel); };
    // Children of the home outside the split table: measured whole.
    makeFile(h(".Trash/old.zip"), 3000);
    makeFile(h("Applications/Local.app/Contents/MacOS/Local"), 5000);
    makeFile(h(".cargo/bin/rg"), 7000);
    makeFile(h("Projects/p/src/main.c"), 1000);
    makeFile(h(".npm"), 100);  // a plain file named like a split folder
    // Library and its split sub-folders.
    makeFile(h("Library/Mail/V10/box"), 4000);
    makeFile(h("Library/Logs/app.log"), 2000);
    makeFile(h("Library/Mobile Documents/iCloud/doc"), 9000);
    makeFile(h("Library/CloudStorage/Drive/file"), 9000);
    makeFile(h("Library/Application Support/Foo/deep/data"), 6000);
    makeFile(h("Library/Application Support/CloudStorage/x"), 9000);
    makeFile(h("Library/Containers/com.example.app/Data/x"), 1500);
    makeFile(h("Library/Group Containers/group.example/x"), 1500);
    makeFile(h("Library/Developer/Xcode/DerivedData/App/x"), 8000);
    makeLink(h("Projects"), h("Library/Caches"));  // a link in a split position
    // The expanded folders.
    makeFile(h("Documents/Report.pdf"), 2500);
    makeFile(h("Documents/Invoices/2023/jan.pdf"), 2500);
    makeFile(h("Documents/Invoices/note.txt"), 10);
    makeFile(h("Documents/GitHub/readme.md"), 10);
    makeFile(h("Documents/GitHub/app/node_modules/lib/index.js"), 4000);
    makeFile(h("Documents/GitHub/app/README"), 20);
    makeFile(h("Downloads/Tool.app/Contents/Info.plist"), 300);
    makeFile(h("Downloads/setup.dmg"), 5000);
    makeFile(h("Desktop/shot.png"), 700);
    makeFile(h("Desktop/CloudStorage"), 900);  // skipped even as a file
    makeDir(h("Desktop/Empty"));
    // Other split folders.
    makeFile(h("Movies/clip.mov"), 3000);
    makeFile(h("Pictures/Lib.photoslibrary/db"), 3000);
    makeFile(h(".nvm/versions/node/v20/bin/node"), 6000);
    makeFile(h(".cache/pip/wheel"), 1200);
    makeFile(h(".local/share/app/db"), 1200);
    makeFile(h(".local/share/Trash/files/old.log"), 1200);
    makeFile(h(".local/share/Trash/info/old.log.trashinfo"), 60);
    makeFile(h(".local/bin/tool"), 1200);
    makeFile(h(".vscode/extensions/ext/x.js"), 1200);
    // System roots: two applications, no /Library/Developer, an empty
    // /opt/homebrew.
    makeFile(env.inRoot("/Applications/A.app/Contents/MacOS/A"), 11000);
    makeFile(env.inRoot("/Applications/B.app/Contents/MacOS/B"), 12000);
    makeDir(env.inRoot("/opt/homebrew"));
  }

  std::set<std::string> expectedKeys() const {
    std::set<std::string> keys;
    for (const char* rel :
         {".Trash", "Applications", ".cargo", "Projects", ".npm", "Library/Mail", "Library/Logs",
          "Library/Application Support/Foo", "Library/Containers/com.example.app",
          "Library/Group Containers/group.example", "Library/Developer/Xcode", "Library/Caches",
          "Documents/Report.pdf", "Documents/Invoices/2023", "Documents/Invoices/note.txt",
          "Documents/GitHub/readme.md", "Documents/GitHub/app/node_modules",
          "Documents/GitHub/app/README", "Downloads/Tool.app/Contents", "Downloads/setup.dmg",
          "Desktop/shot.png", "Movies/clip.mov", "Pictures/Lib.photoslibrary",
          ".nvm/versions", ".cache/pip", ".local/share/app", ".local/share/Trash/files",
          ".local/share/Trash/info", ".local/bin", ".vscode/extensions"}) {
      keys.insert(env.inHome(rel));
    }
    for (const char* abs : {"/Applications/A.app", "/Applications/B.app", "/Library/Developer",
                            "/opt/homebrew"}) {
      keys.insert(env.inRoot(abs));
    }
    return keys;
  }

  testsupport::TestEnv env;
};

TEST_F(DiskIndexTest, KeysAreExactlyTheItemsMeasuredWholeAndNeverNest) {
  const DiskIndex index = DiskIndex::build();
  EXPECT_EQ(keysOf(index), expectedKeys());

  // No key lies inside the folder of another key, and the home has none.
  for (const auto& [a, sa] : index.sizes) {
    EXPECT_NE(a, env.home());
    for (const auto& [b, sb] : index.sizes) {
      EXPECT_FALSE(a != b && a.rfind(b + "/", 0) == 0) << a << " lies inside " << b;
    }
  }
}

TEST_F(DiskIndexTest, SizesAreTheAllocatedMeasuresAndAddUpWithoutDoubleCounting) {
  const DiskIndex index = DiskIndex::build();
  std::int64_t homeSum = 0;
  for (const auto& [path, size] : index.sizes) {
    EXPECT_EQ(size, Files::size(path)) << path;
    if (path.rfind(env.home() + "/", 0) == 0) homeSum += size;
  }
  // Everything under the home is counted once, except the skipped names.
  std::int64_t skipped = 0;
  for (const char* rel : {"Library/Mobile Documents", "Library/CloudStorage",
                          "Library/Application Support/CloudStorage", "Desktop/CloudStorage"}) {
    skipped += Files::size(env.inHome(rel));
  }
  EXPECT_GT(skipped, 0);
  EXPECT_EQ(homeSum, Files::size(env.home()) - skipped);

  // The missing root is one entry of 0; the link in a split position is
  // measured as a link (nothing) and not followed.
  EXPECT_EQ(index.sizes.at(env.inRoot("/Library/Developer")), 0);
  EXPECT_EQ(index.sizes.at(env.inHome("Library/Caches")), 0);
  EXPECT_GT(index.sizes.at(env.inHome("Projects")), 0);
}

TEST_F(DiskIndexTest, RepeatedBuildsGiveTheSameIndex) {
  const DiskIndex first = DiskIndex::build();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DiskIndex::build().sizes, first.sizes);
}

TEST_F(DiskIndexTest, UnlistableHomeGivesOnlyTheSystemRoots) {
  setenv("HOME", env.inHome("missing").c_str(), 1);  // TestEnv restores HOME
  const DiskIndex index = DiskIndex::build();
  EXPECT_EQ(keysOf(index),
            (std::set<std::string>{env.inRoot("/Applications/A.app"),
                                   env.inRoot("/Applications/B.app"),
                                   env.inRoot("/Library/Developer"), env.inRoot("/opt/homebrew")}));
}

}  // namespace
