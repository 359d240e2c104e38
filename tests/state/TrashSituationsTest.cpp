// The Trash as the user meets it with other clients beside the program: the
// home Trash, the earlier ~/.Trash and another file system's Trash under the
// home; items of the program, of trash-cli and of a file manager; an item
// that grew after the move and one that trash-cli put back. Each situation is
// read by the state object over the real removal road and checked against
// the storage report, the Trash measure, the history, what emptying removes
// and the lifetime total before and after.
#include "FakeCleaning.hpp"

#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "space/DiskIndex.hpp"
#include "space/StorageScanner.hpp"
#include "support/PrivateMount.hpp"
#include "support/SchedulerThreads.hpp"
#include "support/TrashCli.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using statetest::CleaningFixture;

constexpr std::int64_t kKiB = 1024;

// What a situation left, for the checks that follow.
struct Left {
  std::vector<std::string> trashes;   // the Trash folders the measure and emptying must cover
  std::vector<std::string> itemFolders;  // their item folders ("files", or ~/.Trash itself)
  std::vector<std::string> kept;      // what emptying must leave (put back, outside the Trashes)
  std::int64_t recordedInTrash = 0;   // recorded sizes of the program's items still in the Trash
};

struct Situation {
  const char* name;
  bool onAVolume;  // needs a file system of its own under the home
  bool withTrashCli;
  std::size_t restorable;  // items the history offers to put back
  std::size_t putBack;     // items it reads "remis en place"
  std::function<Left(const testsupport::TestEnv&, Store&, const std::string& volume)> make;
};

std::string homeTrash(const testsupport::TestEnv& env) { return env.inHome(".local/share/Trash"); }

// The program cleans `paths` into the Trash through the state object's road.
void cleanToTrash(Store& store, const std::vector<std::string>& paths) {
  std::vector<Safety::Item> items;
  for (const std::string& path : paths) items.push_back({path, Files::size(path)});
  statetest::await(store.clean(items, "clean"));
}

// A file manager moves a file into a Trash with its info file.
void fileManagerTrashes(const std::string& trash, const std::string& name, std::int64_t bytes) {
  fixtures::makeFile(trash + "/files/" + name, bytes);
  fixtures::writeFile(trash + "/info/" + name + ".trashinfo",
                      "[Trash Info]\nPath=/elsewhere/" + name + "\nDeletionDate=2026-12-01T10:00:00\n");
}

void grow(const std::string& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << std::string(static_cast<std::size_t>(bytes), 'z');
}

void loadHistory(Store& store) {
  QSignalSpy loaded(&store, &Store::sessionsChanged);
  store.loadHistory();
  statetest::waitFor([&] { return loaded.count() > 0; });
}

const Situation kSituations[] = {
    {"HomeTrashWithEveryClient", false, true, 1, 0,
     [](const testsupport::TestEnv& env, Store& store, const std::string&) {
       const std::string cache = env.inHome("Library/Caches/com.app/cache.db");
       fixtures::makeFile(cache, 300 * kKiB);
       cleanToTrash(store, {cache});
       const std::string theirs = env.inHome("Documents/brouillon.txt");
       fixtures::makeFile(theirs, 200 * kKiB);
       EXPECT_EQ(testsupport::trashcli::put(env, theirs), "");
       fileManagerTrashes(homeTrash(env), "photo.jpg", 100 * kKiB);
       return Left{{homeTrash(env)}, {homeTrash(env) + "/files"}, {}, Files::size(homeTrash(env) + "/files/cache.db")};
     }},
    {"EarlierTrashBesideTheHomeTrash", false, false, 2, 0,
     [](const testsupport::TestEnv& env, Store& store, const std::string&) {
       // An item of an earlier version, recorded without an identity.
       const std::string old = env.inHome(".Trash/ancien.log");
       fixtures::makeFile(old, 50 * kKiB);
       Journal::log("clean_start", {{"reason", "auto"}});
       Journal::log("trash_item", {{"path", "~/Library/Logs/ancien.log"},
                                   {"size", Files::size(old)},
                                   {"result", "trashed"},
                                   {"trash_path", "~/.Trash/ancien.log"}});
       Journal::log("clean_done", {{"reason", "auto"}});
       platform::defaults::addInt("totalFreed", Files::size(old));
       fixtures::makeFile(env.inHome(".Trash/leur fichier"), 20 * kKiB);
       const std::string log = env.inHome("Library/Caches/a.log");
       fixtures::makeFile(log, 30 * kKiB);
       cleanToTrash(store, {log});
       return Left{{homeTrash(env), env.inHome(".Trash")},
                   {homeTrash(env) + "/files", env.inHome(".Trash")},
                   {},
                   Files::size(old) + Files::size(homeTrash(env) + "/files/a.log")};
     }},
    {"VolumeTrashOfTheProgramAndAFileManagersItemAtHome", true, false, 1, 0,
     [](const testsupport::TestEnv& env, Store& store, const std::string& volume) {
       const std::string cache = volume + "/com.app/cache";
       fixtures::makeFile(cache + "/blob", 3 * 1024 * kKiB);
       cleanToTrash(store, {cache});
       const std::string root = volume + "/.Trash-" + std::to_string(::getuid());
       EXPECT_TRUE(fixtures::exists(root + "/files/cache"));
       fileManagerTrashes(homeTrash(env), "video.mp4", 2 * 1024 * kKiB);
       return Left{{homeTrash(env), root}, {homeTrash(env) + "/files", root + "/files"}, {},
                   Files::size(root + "/files/cache")};
     }},
    {"ALogThatGrewAfterTheMove", false, false, 1, 0,
     [](const testsupport::TestEnv& env, Store& store, const std::string&) {
       const std::string log = env.inHome("Library/Caches/app/app.log");
       fixtures::makeFile(log, 980 * kKiB);
       cleanToTrash(store, {log});
       const std::string moved = homeTrash(env) + "/files/app.log";
       const std::int64_t recorded = Files::size(moved);
       // The application still holds it open and writes on.
       grow(moved, 1024 * kKiB);
       return Left{{homeTrash(env)}, {homeTrash(env) + "/files"}, {}, recorded};
     }},
    {"AnItemTrashCliPutBack", false, true, 1, 1,
     [](const testsupport::TestEnv& env, Store& store, const std::string&) {
       const std::string back = env.inHome("Library/Caches/retour.bin");
       const std::string stays = env.inHome("Library/Caches/reste.bin");
       fixtures::makeFile(back, 400 * kKiB);
       fixtures::makeFile(stays, 100 * kKiB);
       cleanToTrash(store, {back, stays});
       const std::string said = testsupport::trashcli::restore(env, back);
       EXPECT_TRUE(fixtures::exists(back)) << said;
       return Left{{homeTrash(env)}, {homeTrash(env) + "/files"}, {back},
                   Files::size(homeTrash(env) + "/files/reste.bin")};
     }},
};

class TrashSituations : public CleaningFixture, public ::testing::WithParamInterface<Situation> {
 protected:
  void check(const std::string& volume) {
    const Situation& s = GetParam();
    ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
    auto store = makeRealRoadStore();
    const Left left = s.make(env, *store, volume);
    if (::testing::Test::HasFailure()) return;

    // The measure: every Trash emptying would empty, nothing else.
    std::int64_t items = 0;
    for (const std::string& folder : left.itemFolders) items += Files::size(folder);
    statetest::await(store->scanJunk());
    EXPECT_EQ(store->trashSize(), items);

    // The storage report: the Trashes are "Corbeille" and nothing else.
    std::int64_t trashes = 0;
    for (const std::string& trash : left.trashes) trashes += Files::size(trash);
    const StorageReport report = StorageScanner::scan(DiskIndex::build());
    std::int64_t corbeille = 0;
    for (const StorageSlice& slice : report.slices) {
      if (slice.name == "Corbeille") corbeille = slice.size;
      EXPECT_NE(slice.name, "Développement") << "the desktop Trash lies under ~/.local";
    }
    // (The index measures the Trash's items, not the blocks of its own folders.)
    EXPECT_GE(corbeille, items);
    EXPECT_LE(corbeille, trashes);

    // The history, as the window reads it: what another client put back
    // leaves the lifetime total once.
    const std::int64_t cleaned = platform::defaults::getInt("totalFreed").value_or(0);
    loadHistory(*store);
    loadHistory(*store);
    std::size_t restorable = 0, putBack = 0;
    std::int64_t putBackBytes = 0;
    for (const CleanSession& session : store->sessions()) {
      for (const CleanedItem& item : session.items) {
        restorable += item.restorable ? 1 : 0;
        putBack += item.putBack ? 1 : 0;
        if (item.putBack) putBackBytes += item.size;
        EXPECT_FALSE(item.putBackElsewhere) << item.path << ": recorded on the first reading";
      }
    }
    EXPECT_EQ(restorable, s.restorable);
    EXPECT_EQ(putBack, s.putBack);
    EXPECT_EQ(testsupport::journalEvents("restore").size(), s.putBack);
    EXPECT_EQ(store->totalFreed(), cleaned - putBackBytes);

    // Emptying empties every Trash of the set and adds what no cleaning
    // counted: the lifetime total then holds every byte that left, once.
    const std::int64_t before = store->totalFreed();
    statetest::await(store->emptyTrash());
    EXPECT_EQ(store->toast(), std::optional<std::string>("Corbeille vidée."));
    for (const std::string& folder : left.itemFolders) {
      EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
    }
    for (const std::string& path : left.kept) EXPECT_TRUE(fixtures::exists(path)) << path;
    EXPECT_EQ(store->totalFreed(), before + items - left.recordedInTrash);
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), store->totalFreed());
    EXPECT_EQ(store->trashSize(), 0);
    for (const CleanSession& session : store->sessions()) {
      for (const CleanedItem& item : session.items) EXPECT_FALSE(item.restorable) << item.path;
    }
  }
};

TEST_P(TrashSituations, CountedOnceAndKnownAlikeByEveryClient) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  if (GetParam().withTrashCli && !testsupport::trashcli::available()) {
    GTEST_SKIP() << "trash-cli (trash-put, trash-list, trash-restore) is not installed";
  }
  if (!GetParam().onAVolume) {
    check("");
    return;
  }
  const std::string volume = env.inHome("Library/Caches");
  fixtures::makeDir(volume);
  ASSERT_TRUE(testsupport::endSchedulerThreads()) << "the task scheduler's threads could not be ended before the fork";
  ZELVAN_IN_PRIVATE_MOUNT(volume, [&] { check(volume); });
}

INSTANTIATE_TEST_SUITE_P(Trash, TrashSituations, ::testing::ValuesIn(kSituations),
                         [](const ::testing::TestParamInfo<Situation>& info) { return info.param.name; });

}  // namespace
