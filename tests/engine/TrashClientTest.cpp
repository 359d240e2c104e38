// The Trash as another client of it sees it: trash-cli (an independent
// implementation of the desktop's Trash) lists exactly the items the program
// moved, with their original paths, and puts one back, after which the
// program's history reads that item as gone. The same on another file
// system, whose own Trash also comes back from the history and is emptied
// with the rest.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "support/PrivateMount.hpp"
#include "support/TestEnv.hpp"
#include "support/TrashCli.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::exists;
using fixtures::readFile;
using fixtures::writeFile;
using testsupport::journalEvents;
using testsupport::TestEnv;

const std::string kGone = "n'est plus dans la Corbeille";
const std::string kUid = std::to_string(::getuid());

bool haveTrashCli() { return testsupport::trashcli::available(); }

std::multiset<std::string> trashList(const TestEnv& env, const std::string& under) {
  return testsupport::trashcli::list(env, under);
}

std::string trashRestore(const TestEnv& env, const std::string& original) {
  return testsupport::trashcli::restore(env, original);
}

Safety::Result batch(const std::vector<Safety::Item>& items) {
  Journal::log("clean_start", {{"reason", "clean"}, {"count", items.size()}});
  Safety::Result r = Safety::trash(items);
  Journal::log("clean_done", {{"reason", "clean"}, {"moved", r.moved}, {"freed", r.freed}});
  return r;
}

std::map<std::string, CleanedItem> listed() {
  std::map<std::string, CleanedItem> out;
  for (const CleanSession& s : History::sessions()) {
    for (const CleanedItem& item : s.items) out[Files::expandTilde(item.path)] = item;
  }
  return out;
}

TEST(TrashClient, TrashCliListsAndPutsBackWhatTheProgramMoved) {
  if (!haveTrashCli()) GTEST_SKIP() << "trash-cli (trash-list, trash-restore) is not installed";
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::vector<std::string> items = {
      env.inHome("Library/Caches/report.pdf"),   env.inHome("Library/Caches/dossier"),
      env.inHome("Library/Caches/mon fichier.txt"), env.inHome("Library/Caches/100%.txt"),
      env.inHome("Library/Caches/été.txt"),     env.inHome("Library/Logs/a.txt"),
      env.inHome("Library/Caches/a.txt"),  // the same name: "a 2.txt" in the Trash
  };
  std::vector<Safety::Item> handed;
  for (const std::string& item : items) {
    if (platform::lastComponent(item) == "dossier") {
      writeFile(item + "/sub/inner.txt", "dedans");
    } else {
      writeFile(item, platform::lastComponent(item));
    }
    handed.push_back({item, 100});
  }
  ASSERT_EQ(batch(handed).moved, static_cast<int>(items.size()));
  ASSERT_TRUE(exists(env.inHome(".local/share/Trash/files/a 2.txt")));

  EXPECT_EQ(trashList(env, env.base()), std::multiset<std::string>(items.begin(), items.end()));

  // trash-restore puts one back; the history then reads it as gone.
  const std::string back = env.inHome("Library/Caches/été.txt");
  const std::string said = trashRestore(env, back);
  ASSERT_TRUE(exists(back)) << said;
  EXPECT_EQ(readFile(back), "été.txt");
  EXPECT_FALSE(exists(env.inHome(".local/share/Trash/files/été.txt")));
  EXPECT_FALSE(exists(env.inHome(".local/share/Trash/info/été.txt.trashinfo")));
  std::map<std::string, CleanedItem> history = listed();
  ASSERT_EQ(history.size(), items.size());
  EXPECT_FALSE(history[back].restorable);
  EXPECT_TRUE(history[back].putBack);  // its place holds the very entry again
  EXPECT_EQ(History::restore(history[back]), std::optional<std::string>(kGone));
  EXPECT_TRUE(journalEvents("restore").empty());  // no error recorded

  // One put back from the history leaves trash-list's view as well.
  const std::string fromHistory = env.inHome("Library/Caches/mon fichier.txt");
  ASSERT_TRUE(history[fromHistory].restorable);
  EXPECT_EQ(History::restore(history[fromHistory]), std::nullopt);
  std::multiset<std::string> left(items.begin(), items.end());
  left.erase(back);
  left.erase(fromHistory);
  EXPECT_EQ(trashList(env, env.base()), left);
}

TEST(VolumeTrashHistory, AnotherFileSystemsTrashComesBackFromTheHistoryAndIsEmptied) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::string vol = env.inHome("Volume");
  fixtures::makeDir(vol);
  ZELVAN_IN_PRIVATE_MOUNT(vol, [&] {
    const std::string root = vol + "/.Trash-" + kUid;
    const std::string bad = vol + "/bad\xff.txt";  // not UTF-8
    writeFile(bad, "x");
    EXPECT_EQ(batch({{bad, 1}}).moved, 0);
    EXPECT_FALSE(exists(root)) << "a name refused still made a Trash";

    const std::vector<std::string> items = {vol + "/photos/IMG 1.jpg", vol + "/projet", vol + "/notes 100%.txt",
                                            env.inHome("Library/Caches/maison.txt")};
    std::vector<Safety::Item> handed;
    for (const std::string& item : items) {
      writeFile(platform::lastComponent(item) == "projet" ? item + "/src/main.c" : item, "data");
      handed.push_back({item, 4});
    }
    ASSERT_EQ(batch(handed).moved, 4);
    const auto records = journalEvents("trash_item");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1]["trash_path"], Files::tilde(root + "/files/IMG 1.jpg"));
    EXPECT_EQ(records[2]["trash_path"], Files::tilde(root + "/files/projet"));
    EXPECT_EQ(records[4]["trash_path"], "~/.local/share/Trash/files/maison.txt");

    if (haveTrashCli()) {
      // trash-list finds the Trash through the namespace's own mount table.
      EXPECT_EQ(trashList(env, env.base()), std::multiset<std::string>(items.begin(), items.end()));
    } else {
      std::printf("trash-cli is not installed: the other file system's Trash is not read by it\n");
    }

    // Put back from the history: its info file goes, the desktop's Trash
    // no longer lists it.
    std::map<std::string, CleanedItem> history = listed();
    ASSERT_TRUE(history[items[0]].restorable);
    EXPECT_EQ(History::restore(history[items[0]]), std::nullopt);
    EXPECT_EQ(readFile(items[0]), "data");
    EXPECT_FALSE(exists(root + "/files/IMG 1.jpg"));
    EXPECT_FALSE(exists(root + "/info/IMG 1.jpg.trashinfo"));
    EXPECT_TRUE(exists(root + "/info/projet.trashinfo"));

    // That Trash and its folders are never proposed nor removed; what is in
    // them may go.
    for (const std::string& place : {root, root + "/files", root + "/info"}) {
      EXPECT_FALSE(Safety::canRemove(place)) << place;
    }
    EXPECT_TRUE(Safety::canRemove(root + "/files/projet"));
    fixtures::makeDir(vol + "/.Trash");
    ::chmod((vol + "/.Trash").c_str(), 01777);
    EXPECT_FALSE(Safety::canRemove(vol + "/.Trash"));
    EXPECT_TRUE(Safety::canRemove(vol + "/projet-copie/.Trash-" + kUid));  // not at the mount point: anybody's

    // Emptying takes the home Trash and the Trash the program's records
    // name, with what the file manager put there too.
    writeFile(root + "/files/theirs.txt", "trashed by the file manager");
    writeFile(root + "/info/theirs.txt.trashinfo", "[Trash Info]\nPath=theirs.txt\nDeletionDate=2026-01-01T00:00:00\n");
    EXPECT_EQ(Safety::emptyTrash(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(root + "/files"));
    EXPECT_TRUE(fs::is_empty(root + "/info"));
    EXPECT_TRUE(fs::is_empty(env.inHome(".local/share/Trash/files")));
    EXPECT_EQ(readFile(items[0]), "data");
    history = listed();
    EXPECT_FALSE(history[items[1]].restorable);
    EXPECT_EQ(History::restore(history[items[1]]), std::optional<std::string>(kGone));
  });
}

}  // namespace
