// The history and the desktop's Trash shared with the file manager: items
// cleaned in Trash mode go to its "files" with an info file, come back from
// the history with their info file gone, read as gone once the file manager
// restored or emptied them, and items of earlier versions in ~/.Trash stay
// restorable.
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
#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::exists;
using fixtures::readFile;
using fixtures::writeFile;
using testsupport::journalEvents;
using testsupport::TestEnv;

// The exact text that restoring returns for an item no longer in the Trash, compared word for word
// below.
const std::string kGone = "n'est plus dans la Corbeille";

// Relative to the home, so the same string serves for a real path through inHome and for the "~/"
// form kept in the journal.
std::string filesRel(const std::string& name) { return ".local/share/Trash/files/" + name; }
std::string infoRel(const std::string& name) { return ".local/share/Trash/info/" + name + ".trashinfo"; }

// One batch framed as every caller frames it.
Safety::Result batch(const std::vector<Safety::Item>& items) {
  // The history rebuilds its sessions from the journal, so the two records mark where this batch
  // begins and ends. The item records between them are written by Safety::trash.
  Journal::log("clean_start", {{"reason", "clean"}, {"count", items.size()}});
  Safety::Result r = Safety::trash(items);
  Journal::log("clean_done", {{"reason", "clean"}, {"moved", r.moved}, {"freed", r.freed}});
  return r;
}

// Rebuilds the history at each call, so calling it again after a restore shows the new state of
// the same records.
std::vector<CleanedItem> listed() {
  std::vector<CleanedItem> out;
  for (const CleanSession& s : History::sessions()) out.insert(out.end(), s.items.begin(), s.items.end());
  return out;
}

TEST(HistoryDesktopTrash, ACleanedItemGoesToTheSharedTrashAndComesBack) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  // Selects the Trash mode, since a permanent deletion would leave nothing to restore.
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
  const std::string item = env.inHome("Library/Caches/mon cache.db");
  writeFile(item, "data");
  ASSERT_EQ(batch({{item, 4096}}).moved, 1);

  ASSERT_EQ(readFile(env.inHome(filesRel("mon cache.db"))), "data");
  // The info file's name keeps the space, while the path inside it is absolute and writes the
  // space as "%20". The line feeds around the text make the search match the whole line.
  EXPECT_NE(readFile(env.inHome(infoRel("mon cache.db"))).find("\nPath=" + env.inHome("Library/Caches/mon%20cache.db") + "\n"),
            std::string::npos);
  const auto records = journalEvents("trash_item");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["trash_path"], "~/" + filesRel("mon cache.db"));
  // The record keeps the inode number of the trashed item, by which it can later be told from
  // another file of the same name.
  EXPECT_TRUE(records[0].contains("trash_ino"));
  EXPECT_FALSE(exists(env.inHome(".Trash")));  // nothing new goes to the earlier Trash

  const std::vector<CleanedItem> items = listed();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].restorable);
  EXPECT_EQ(History::restore(items[0]), std::nullopt);
  EXPECT_EQ(readFile(item), "data");
  EXPECT_FALSE(exists(env.inHome(filesRel("mon cache.db"))));
  EXPECT_FALSE(exists(env.inHome(infoRel("mon cache.db"))));
  // The journal still lists the item after the restore. Only its restorable flag changes, because
  // its place in the Trash is now empty.
  EXPECT_FALSE(listed()[0].restorable);
}

// What the file manager did with the item before the history was opened.
struct FileManagerCase {
  const char* label;
  std::function<void(const TestEnv&)> act;
};

TEST(HistoryDesktopTrash, AnItemTheFileManagerHandledReadsAsGone) {
  const std::vector<FileManagerCase> cases = {
      {"restored it",
       [](const TestEnv& env) {
         std::filesystem::rename(env.inHome(filesRel("x.log")), env.inHome("Library/Logs/x.log"));
         std::filesystem::remove(env.inHome(infoRel("x.log")));
       }},
      {"emptied the Trash",
       [](const TestEnv& env) {
         std::filesystem::remove(env.inHome(filesRel("x.log")));
         std::filesystem::remove(env.inHome(infoRel("x.log")));
       }},
      {"restored it, then trashed another x.log",
       [](const TestEnv& env) {
         // The original is moved, not copied, so it keeps its inode and the new "x.log" must get
         // another. The name in the Trash still matches the record, and only the identity shows
         // that this is a different file.
         std::filesystem::rename(env.inHome(filesRel("x.log")), env.inHome("Library/Logs/x.log"));
         writeFile(env.inHome(filesRel("x.log")), "another one, trashed by the file manager");
       }},
  };
  for (const FileManagerCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new environment for each case, so no journal record or leftover file reaches the next one.
    TestEnv env;
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    ASSERT_TRUE(platform::defaults::set("permanentDelete", false));
    const std::string item = env.inHome("Library/Logs/x.log");
    writeFile(item, "log");
    ASSERT_EQ(batch({{item, 100}}).moved, 1);
    c.act(env);
    // Both places are read before the restore attempt and again after it. Equal contents, with an
    // empty text for a missing file, show that the refusal moved and replaced nothing.
    const std::string atPlace = exists(item) ? readFile(item) : std::string();
    const std::string inTrash = exists(env.inHome(filesRel("x.log"))) ? readFile(env.inHome(filesRel("x.log"))) : "";

    const std::vector<CleanedItem> items = listed();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].restorable);
    // In two of the cases the former place is occupied as well, yet the answer is that the item is
    // gone, so that is settled before the destination matters.
    EXPECT_EQ(History::restore(items[0]), std::optional<std::string>(kGone));
    EXPECT_TRUE(journalEvents("restore").empty());  // no error recorded
    EXPECT_EQ(exists(item) ? readFile(item) : std::string(), atPlace);
    EXPECT_EQ(exists(env.inHome(filesRel("x.log"))) ? readFile(env.inHome(filesRel("x.log"))) : "", inTrash);
  }
}

TEST(HistoryDesktopTrash, ItemsOfEarlierVersionsStayRestorable) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome(".Trash/ancien.txt"), "earlier");
  const auto identity = platform::trash::identityOf(env.inHome(".Trash/ancien.txt"));
  ASSERT_TRUE(identity);
  // The record is built by hand because a batch run now would put the item in the shared Trash.
  // The identity comes from the file itself, so the two agree.
  nlohmann::json record = {{"path", "~/Documents/ancien.txt"}, {"size", 7}, {"result", "trashed"},
                           {"trash_path", "~/.Trash/ancien.txt"}};
  History::addTrashIdentity(record, *identity);
  Journal::log("clean_start", {{"reason", "clean"}});
  Journal::log("trash_item", record);
  Journal::log("clean_done", {{"reason", "clean"}});

  const std::vector<CleanedItem> items = listed();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].restorable);
  EXPECT_EQ(History::restore(items[0]), std::nullopt);
  EXPECT_EQ(readFile(env.inHome("Documents/ancien.txt")), "earlier");
  EXPECT_FALSE(exists(env.inHome(".local/share/Trash")));  // nothing was made for it
}

TEST(HistoryDesktopTrash, NothingIsTakenBackThroughALinkAtTheSharedTrash) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  writeFile(env.inHome("Documents/secret.txt"), "secret");
  std::filesystem::create_directories(env.inHome(".local/share"));
  // Through this link "~/.local/share/Trash/secret.txt" is really Documents/secret.txt. A check on
  // the text of the path alone would accept it and move a document that was never trashed.
  fixtures::makeLink(env.inHome("Documents"), env.inHome(".local/share/Trash"));
  CleanedItem planted;
  planted.path = "~/Desktop/secret.txt";
  planted.trashPath = "~/.local/share/Trash/secret.txt";
  planted.size = 6;
  // Set although the item was never in the Trash: restoring has to examine the place itself and
  // not rely on the flag.
  planted.restorable = true;
  EXPECT_EQ(History::restore(planted), std::optional<std::string>("n'est pas dans la Corbeille"));
  EXPECT_EQ(readFile(env.inHome("Documents/secret.txt")), "secret");
  EXPECT_FALSE(exists(env.inHome("Desktop/secret.txt")));
}

}  // namespace
