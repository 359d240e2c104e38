// The history against the Trash as it changes after a cleaning: names freed
// and taken again, items put back, and batches that find their items gone.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Trash.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::exists;
using fixtures::readFile;
using fixtures::writeFile;
using nlohmann::json;
using testsupport::journalEvents;
using testsupport::TestEnv;

const std::string kGone = "n'est plus dans la Corbeille";

// One batch framed as every caller frames it.
Safety::Result batch(const std::vector<Safety::Item>& items) {
  Journal::log("clean_start", {{"reason", "clean"}, {"count", items.size()}});
  Safety::Result r = Safety::trash(items);
  Journal::log("clean_done", {{"reason", "clean"}, {"moved", r.moved}, {"freed", r.freed}});
  return r;
}

// ---- a name of the Trash taken again ----------------------------------------

enum class Between { putBack, emptied, putBackThenDeleted };

struct SameNameCase {
  const char* name;
  Between between;  // what became of the first "x" before the second was trashed
  bool olderPutBack;
};

class SameNameInTheTrash : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(SameNameInTheTrash, TheOlderSessionNeverPutsBackTheNewerFile) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::string a = env.inHome("Documents/a/x");
  const std::string b = env.inHome("Documents/b/x");
  const std::string inTrash = env.inHome(".local/share/Trash/files/x");
  writeFile(a, "AAAA");
  ASSERT_EQ(batch({{a, 4096}}).moved, 1);
  ASSERT_EQ(readFile(inTrash), "AAAA");

  switch (GetParam().between) {
    case Between::putBack:
      ASSERT_EQ(History::restore(History::sessions().at(0).items.at(0)), std::nullopt);
      break;
    case Between::emptied:
      ASSERT_EQ(platform::trash::emptyTrash(), std::nullopt);
      break;
    case Between::putBackThenDeleted:
      ASSERT_EQ(History::restore(History::sessions().at(0).items.at(0)), std::nullopt);
      std::filesystem::remove(a);
      break;
  }
  // The first item as a list read before the second cleaning still holds it.
  CleanedItem stale = History::sessions().at(0).items.at(0);
  stale.restorable = true;

  writeFile(b, "BB");
  ASSERT_EQ(batch({{b, 8192}}).moved, 1);
  ASSERT_EQ(readFile(inTrash), "BB");  // the same name in the Trash

  std::vector<CleanSession> sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 2u);
  const CleanedItem& newer = sessions[0].items.at(0);
  const CleanedItem& older = sessions[1].items.at(0);
  EXPECT_EQ(older.trashPath, "~/.local/share/Trash/files/x");
  EXPECT_EQ(newer.trashPath, "~/.local/share/Trash/files/x");
  EXPECT_FALSE(older.restorable);
  EXPECT_EQ(older.putBack, GetParam().olderPutBack);
  EXPECT_TRUE(newer.restorable);
  EXPECT_FALSE(newer.putBack);

  // Whatever the older list says, its item is gone: B stays in the Trash.
  EXPECT_EQ(History::restore(stale), std::optional<std::string>(kGone));
  EXPECT_EQ(History::restore(older), std::optional<std::string>(kGone));
  EXPECT_EQ(readFile(inTrash), "BB");
  if (GetParam().between == Between::putBack) {
    EXPECT_EQ(readFile(a), "AAAA");
  } else {
    EXPECT_FALSE(exists(a));
  }

  // The newer session still puts B back where it was.
  EXPECT_EQ(History::restore(newer), std::nullopt);
  EXPECT_EQ(readFile(b), "BB");
  EXPECT_FALSE(exists(inTrash));
  sessions = History::sessions();
  EXPECT_TRUE(sessions[0].items.at(0).putBack);
  EXPECT_FALSE(sessions[0].items.at(0).restorable);
}

INSTANTIATE_TEST_SUITE_P(Cycles, SameNameInTheTrash,
                         ::testing::Values(SameNameCase{"PutBack", Between::putBack, true},
                                           SameNameCase{"Emptied", Between::emptied, false},
                                           SameNameCase{"PutBackThenDeleted", Between::putBackThenDeleted, true}),
                         [](const ::testing::TestParamInfo<SameNameCase>& info) { return info.param.name; });

// ---- the records the history reads ------------------------------------------

std::string line(const std::string& event, json fields, int second) {
  fields["event"] = event;
  fields["time"] = "2026-04-01T10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + "Z";
  return fields.dump();
}

json trashed(const std::string& path, const std::string& trashPath, std::int64_t size) {
  return {{"path", path}, {"size", size}, {"result", "trashed"}, {"trash_path", trashPath}};
}

TEST(HistoryRecords, RestoreRecordsAndIdentitiesDecideWhatCanComeBack) {
  TestEnv env;
  writeFile(env.inHome(".local/share/Trash/files/old"), "o");
  writeFile(env.inHome(".local/share/Trash/files/kept"), "k");
  writeFile(env.inHome(".local/share/Trash/files/broken"), "b");
  writeFile(env.inHome(".local/share/Trash/files/same 2"), "s");
  const auto kept = platform::trash::identityOf(env.inHome(".local/share/Trash/files/kept"));
  ASSERT_TRUE(kept.has_value());
  json keptRecord = trashed("~/kept", "~/.local/share/Trash/files/kept", 5);
  History::addTrashIdentity(keptRecord, *kept);
  json broken = trashed("~/broken", "~/.local/share/Trash/files/broken", 6);
  History::addTrashIdentity(broken, *kept);
  broken["trash_ino"] = "123";  // not a number
  json other = trashed("~/other", "~/.local/share/Trash/files/old", 7);
  History::addTrashIdentity(other, *kept);  // another entry's identity
  // An entry written into after the move is still that entry.
  writeFile(env.inHome(".local/share/Trash/files/grown.log"), "g");
  json grown = trashed("~/grown.log", "~/.local/share/Trash/files/grown.log", 1);
  History::addTrashIdentity(grown, *platform::trash::identityOf(env.inHome(".local/share/Trash/files/grown.log")));
  writeFile(env.inHome(".local/share/Trash/files/grown.log"), "grown since, and longer");
  // A record of the earlier form (size and time, no birth time) whose size
  // and time no longer match: device and inode decide.
  writeFile(env.inHome(".local/share/Trash/files/earlier"), "e");
  json earlierForm = trashed("~/earlier", "~/.local/share/Trash/files/earlier", 1);
  History::addTrashIdentity(earlierForm, *platform::trash::identityOf(env.inHome(".local/share/Trash/files/earlier")));
  earlierForm.erase("trash_btime_ns");
  earlierForm["trash_entry_size"] = 999;
  earlierForm["trash_mtime_ns"] = 12345;
  // The same inode number given to a newer file: its birth time tells.
  writeFile(env.inHome(".local/share/Trash/files/reborn"), "r");
  json reborn = trashed("~/reborn", "~/.local/share/Trash/files/reborn", 1);
  History::addTrashIdentity(reborn, *platform::trash::identityOf(env.inHome(".local/share/Trash/files/reborn")));
  reborn["trash_btime_ns"] = reborn.value("trash_btime_ns", std::int64_t{0}) - 1'000'000'000;
  json badBirth = keptRecord;
  badBirth["path"] = "~/badbirth";
  badBirth["trash_btime_ns"] = "hier";
  // Another client put it back: its former place holds the very entry.
  writeFile(env.inHome("backhome.txt"), "b");
  json backHome = trashed("~/backhome.txt", "~/.local/share/Trash/files/backhome.txt", 1);
  History::addTrashIdentity(backHome, *platform::trash::identityOf(env.inHome("backhome.txt")));
  const bool births = platform::trash::identityOf(env.home())->birthNs.has_value();

  std::string text;
  for (const std::string& l : {
           line("clean_start", {{"reason", "clean"}}, 0),
           line("trash_item", trashed("~/same", "~/.local/share/Trash/files/same", 1), 1),
           line("trash_item", trashed("~/same", "~/.local/share/Trash/files/same 2", 2), 2),
           line("trash_item", trashed("~/old", "~/.local/share/Trash/files/old", 3), 3),
           line("trash_item", keptRecord, 4),
           line("trash_item", broken, 5),
           line("trash_item", other, 6),
           line("trash_item", {{"path", "~/deleted"}, {"size", 8}, {"result", "deleted"}}, 7),
           line("trash_item", grown, 7),
           line("trash_item", earlierForm, 7),
           line("trash_item", reborn, 7),
           line("trash_item", badBirth, 7),
           line("trash_item", backHome, 7),
           line("clean_done", {{"reason", "clean"}}, 8),
           // Named by its Trash path: the first "~/same", not the latest.
           line("restore", {{"path", "~/same"}, {"trash_path", "~/.local/share/Trash/files/same"}, {"size", 1}}, 9),
           // A failed putting back brings nothing home.
           line("restore", {{"path", "~/old"}, {"error", "refusé"}}, 10),
           // A deleted item is never put back.
           line("restore", {{"path", "~/deleted"}, {"size", 8}}, 11),
       }) {
    text += l + "\n";
  }
  writeFile(Journal::file(), text);

  const std::vector<CleanSession> sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  struct Expected {
    const char* path;
    bool putBack;
    bool restorable;
    bool elsewhere = false;
  };
  const Expected expected[] = {
      {"~/same", true, false},    // the restore record names it
      {"~/same", false, true},    // an older record without identity: something is there
      {"~/old", false, true},     // the failed restore changed nothing
      {"~/kept", false, true},    // its entry still has the recorded identity
      {"~/broken", false, false}, // an identity that cannot be read is never trusted
      {"~/other", false, false},  // another file holds the name now
      {"~/deleted", false, false},
      {"~/grown.log", false, true},
      {"~/earlier", false, true},
      {"~/reborn", false, !births},  // without birth times, device and inode alone
      {"~/badbirth", false, false},
      {"~/backhome.txt", true, false, true},
  };
  const std::vector<CleanedItem>& items = sessions[0].items;
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].path, expected[i].path) << i;
    EXPECT_EQ(items[i].putBack, expected[i].putBack) << i;
    EXPECT_EQ(items[i].restorable, expected[i].restorable) << i;
    EXPECT_EQ(items[i].putBackElsewhere, expected[i].elsewhere) << i;
  }
  // The grown entry comes back whole.
  EXPECT_EQ(History::restore(items[7]), std::nullopt);
  EXPECT_EQ(readFile(env.inHome("grown.log")), "grown since, and longer");
  // Reading records nothing; the state object records what came back
  // elsewhere, once.
  std::vector<CleanSession> read = History::sessions();
  EXPECT_EQ(History::recordRestoresElsewhere(read), 1);
  EXPECT_EQ(History::recordRestoresElsewhere(read), 0);
  read = History::sessions();
  EXPECT_TRUE(read[0].items.back().putBack);
  EXPECT_FALSE(read[0].items.back().putBackElsewhere);
  EXPECT_EQ(History::recordRestoresElsewhere(read), 0);
  // The one whose identity does not match is refused and stays.
  EXPECT_EQ(History::restore(items[5]), std::optional<std::string>(kGone));
  EXPECT_EQ(History::restore(items[4]), std::optional<std::string>(kGone));
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/old")), "o");
  EXPECT_EQ(readFile(env.inHome(".local/share/Trash/files/broken")), "b");
}

TEST(HistoryRecords, ARestoreRecordWithoutTrashPathTakesTheLatestItemOfThePath) {
  TestEnv env;
  std::string text;
  for (const std::string& l : {
           line("trash_item", trashed("~/f", "~/.local/share/Trash/files/f", 1), 1),
           line("restore", {{"path", "~/f"}, {"size", 1}}, 2),
           line("trash_item", trashed("~/f", "~/.local/share/Trash/files/f", 2), 3),
           line("trash_item", trashed("~/f", "~/.local/share/Trash/files/f 2", 3), 4),
           line("restore", {{"path", "~/f"}, {"size", 3}}, 5),
       }) {
    text += l + "\n";
  }
  writeFile(Journal::file(), text);
  const std::vector<CleanSession> sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(sessions[0].items.size(), 3u);
  EXPECT_TRUE(sessions[0].items[0].putBack);   // by the first record
  EXPECT_FALSE(sessions[0].items[1].putBack);  // the earlier record came before it
  EXPECT_TRUE(sessions[0].items[2].putBack);   // the latest before the second record
}

// ---- a second batch over what is already gone ---------------------------------

class ItemsGoneBeforeTheirTurn : public ::testing::TestWithParam<bool> {};

TEST_P(ItemsGoneBeforeTheirTurn, LeaveTheBatchWithoutRecordErrorOrBytes) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", GetParam()));
  std::vector<Safety::Item> stale;
  for (const char* name : {"a.cache", "b.cache", "c.cache"}) {
    const std::string path = env.inHome(std::string("Library/Caches/com.example/") + name);
    fixtures::makeFile(path, 5000);
    stale.push_back({path, 5000});
  }
  const std::string fresh = env.inHome("Library/Caches/com.example.new/d.cache");
  fixtures::makeFile(fresh, 5000);

  // The weekly job removes them between the window's scan and its cleaning.
  const Safety::Result first = batch(stale);
  ASSERT_EQ(first.moved, 3);
  ASSERT_EQ(first.freed, 15000);
  const std::size_t recordsBefore = journalEvents("trash_item").size();
  ASSERT_EQ(recordsBefore, 3u);

  std::vector<Safety::Item> window = stale;
  window.push_back({fresh, 5000});
  const Safety::Result second = batch(window);
  EXPECT_EQ(second.moved, 1);
  EXPECT_EQ(second.freed, 5000);
  EXPECT_TRUE(second.errors.empty()) << second.errors.front();
  const auto records = journalEvents("trash_item");
  ASSERT_EQ(records.size(), recordsBefore + 1);
  EXPECT_EQ(records.back()["path"], "~/Library/Caches/com.example.new/d.cache");
  EXPECT_FALSE(exists(fresh));

  // The history lists each item once.
  std::size_t listed = 0;
  for (const CleanSession& s : History::sessions()) listed += s.items.size();
  EXPECT_EQ(listed, 4u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ItemsGoneBeforeTheirTurn, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Permanent") : std::string("Trash");
                         });

}  // namespace
