/*
 * Checks how the cleaning history is rebuilt from the journal and how its items are put back. The
 * reading tests write a journal by hand, good and damaged lines mixed, and compare the sessions
 * that come out. The restoring tests mostly skip the journal: they build an item directly, place
 * files in a temporary home, and check the answer, the files on both sides and the restore record.
 * The final test joins the two halves, trashing real files, reading the session back and restoring
 * it. An empty optional from a restore means success, and a text gives the reason for a refusal or
 * failure.
 */
#include "engine/History.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using std::chrono::system_clock;
using testsupport::journalEvents;

// Writes the journal file byte for byte (lines joined with line feeds; the
// last one gets no line feed when `cutLast` is set, as after a crash).
void writeJournal(const std::vector<std::string>& lines, bool cutLast = false) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // With three lines and cutLast set, the feed is left out at i = 2 only. An empty list writes
    // an empty file, which is not the same case as no file.
    if (!(cutLast && i + 1 == lines.size())) text += '\n';
  }
  fixtures::writeFile(Journal::file(), text);
}

// Gives one record on a single line. The event, time and version are set last, so they replace
// fields of the same name passed in. Since dump throws on text that is not UTF-8, tests that need
// bad bytes assemble their line by hand.
std::string line(const std::string& event, json fields, const std::string& time) {
  fields["event"] = event;
  fields["time"] = time;
  fields["version"] = "dev";
  return fields.dump();
}

system_clock::time_point at(long long unixSeconds) {
  return system_clock::time_point(std::chrono::seconds(unixSeconds));
}

TEST(History, ParsesInternetDateTimesToTheSecond) {
  struct Case {
    const char* text;
    std::optional<long long> seconds;
  };
  // The two rows with an offset name the same instant: 02:00 at +02:00 and 22:30 at -01:30 are
  // both midnight UTC on 1 January 2000. The rejected rows include a 29 February in a common year,
  // a month 13 and an hour 24.
  const Case cases[] = {
      {"2026-03-01T09:15:00Z", 1772356500},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2000-01-01T02:00:00+02:00", 946684800},
      {"1999-12-31T22:30:00-01:30", 946684800},
      {"2026-03-01T09:15:00.123Z", std::nullopt},  // fractional seconds
      {"2026-03-01 09:15:00Z", std::nullopt},
      {"2026-03-01T09:15:00", std::nullopt},  // no zone
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"", std::nullopt},
      {"hier", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = History::parseISODate(c.text);
    if (c.seconds) {
      // Stops the test here on a failed parse, because the next line reads the value.
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(*parsed, at(*c.seconds)) << c.text;
    } else {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    }
  }
}

TEST(History, TitleNamesTheReason) {
  // Two reasons have a title of their own and the others share the general one. The match is
  // exact: "Uninstall" with a capital falls back to the general title.
  const std::pair<const char*, const char*> table[] = {
      {"uninstall", "Désinstallation"}, {"disable_launch_item", "Service retiré"},
      {"clean", "Nettoyage"},           {"space_map", "Nettoyage"},
      {"auto", "Nettoyage"},            {"menubar", "Nettoyage"},
      {"assistant", "Nettoyage"},       {"privacy", "Nettoyage"},
      {"", "Nettoyage"},                {"Uninstall", "Nettoyage"},
  };
  for (const auto& [reason, title] : table) {
    CleanSession s;
    s.reason = reason;
    EXPECT_EQ(s.title(), title) << reason;
  }
}

TEST(History, NoJournalOrNoCleaningGivesNoSession) {
  testsupport::TestEnv env;
  EXPECT_TRUE(History::events().empty());
  EXPECT_TRUE(History::sessions().empty());

  // An empty journal file has to behave like a missing one, which was checked just above.
  writeJournal({});
  EXPECT_TRUE(History::sessions().empty());

  writeJournal({line("app_launch", json::object(), "2026-03-01T09:15:00Z")});
  EXPECT_EQ(History::events().size(), 1u);
  EXPECT_TRUE(History::sessions().empty());
}

TEST(History, RebuildsSessionsNewestFirstSkippingBadLines) {
  testsupport::TestEnv env;
  // Only these two files are in the Trash. The journal below also names "gone.zip" there, and its
  // absence is what makes that item not restorable.
  fixtures::writeFile(env.inHome(".Trash/rapport 2.pdf"), "pdf");
  fixtures::writeFile(env.inHome(".Trash/cache"), "c");

  // C3 announces a two-byte character, but 28 cannot be its second byte, so the line is not valid
  // UTF-8 and cannot be read as JSON.
  const std::string notUtf8 = std::string("{\"event\":\"trash_item\",\"path\":\"~/") + "\xC3\x28" +
                              "\",\"result\":\"trashed\"}";
  writeJournal(
      {
          line("app_launch", json::object(), "2026-01-01T00:00:00Z"),
          // Before any "clean_start": a session of its own, reason "clean".
          line("trash_item", {{"path", "~/Library/Caches/a"}, {"size", 10}, {"result", "deleted"}},
               "2026-01-10T08:00:00Z"),
          line("trash_item",
               {{"path", "~/Library/Caches/cache"}, {"size", 20}, {"result", "trashed"},
                {"trash_path", "~/.Trash/cache"}},
               "2026-01-10T08:00:01Z"),
          "{\"event\":\"clean_start\",\"reason\":",  // malformed
          line("clean_start", {{"reason", "uninstall"}, {"count", 3}}, "2026-02-01T10:00:00Z"),
          line("trash_item", {{"path", "/Applications/X.app"}, {"size", 5}, {"result", "protected"}},
               "2026-02-01T10:00:01Z"),
          notUtf8,  // one bad byte spoils its own line only
          line("trash_item",
               {{"path", "~/Documents/rapport.pdf"}, {"size", 4096}, {"result", "trashed"},
                {"trash_path", "~/.Trash/rapport 2.pdf"}},
               "2026-02-01T10:00:02Z"),
          line("trash_item", {{"path", "~/Library/Logs/old"}, {"size", 7}, {"result", "error"}},
               "2026-02-01T10:00:03Z"),
          "[1,2,3]",  // valid JSON, not an object
          line("clean_done", {{"reason", "uninstall"}, {"moved", 1}}, "2026-02-01T10:00:04Z"),
          // Empty session and a session of failures only: not listed.
          line("clean_start", {{"reason", "auto"}}, "2026-02-02T10:00:00Z"),
          line("clean_done", {{"reason", "auto"}}, "2026-02-02T10:00:01Z"),
          line("clean_start", {{"reason", "menubar"}}, "2026-02-03T10:00:00Z"),
          line("trash_item", {{"path", "~/x"}, {"size", 1}, {"result", "error"}}, "2026-02-03T10:00:01Z"),
          line("clean_done", {{"reason", "menubar"}}, "2026-02-03T10:00:02Z"),
          // A "clean_done" with no open session changes nothing.
          line("clean_done", {{"reason", "auto"}}, "2026-02-03T11:00:00Z"),
          // An orphan item after a "clean_done": its own session with reason "clean".
          line("trash_item",
               {{"path", "~/Downloads/gone.zip"}, {"size", 30}, {"result", "trashed"},
                {"trash_path", "~/.Trash/gone.zip"}},
               "2026-02-04T09:00:00Z"),
          // A "clean_start" with no reason and never closed, ended by the next one.
          line("clean_start", json::object(), "2026-02-05T09:00:00Z"),
          line("trash_item",
               {{"path", "~/Library/Caches/b"}, {"size", "12"}, {"result", "trashed"}},  // size as text
               "2026-02-05T09:00:01Z"),
          line("trash_item", {{"path", "/Library/LaunchDaemons/com.example.plist"}, {"size", 2},
                              {"admin", true}, {"result", "trashed"}, {"error", ""}},
               "2026-02-05T09:00:02Z"),
          line("clean_start", {{"reason", "disable_launch_item"}}, "2026-02-06T09:00:00Z"),
          line("trash_item", {{"path", "~/Library/LaunchAgents/c.plist"}, {"size", 3.9}, {"result", "deleted"}},
               "2026-02-06T09:00:00.5Z"),  // fractional seconds: the current time is used
          "{\"event\":\"trash_item\",\"path\":\"~/Library/Caches/cut",  // cut short at the end
      },
      /*cutLast=*/true);

  const std::vector<CleanSession> sessions = History::sessions();
  // Seven groups of records come out of the journal: two runs of items with no start, and five
  // opened by a readable "clean_start". The "auto" one has no items and the "menubar" one only a
  // failure, which leaves five.
  ASSERT_EQ(sessions.size(), 5u);

  // Newest first.
  const CleanSession& launch = sessions[0];
  EXPECT_EQ(launch.reason, "disable_launch_item");
  EXPECT_EQ(launch.title(), "Service retiré");
  // The session takes the time of its "clean_start". The item's own time has a fraction of a
  // second and could not be parsed.
  EXPECT_EQ(launch.date, *History::parseISODate("2026-02-06T09:00:00Z"));
  ASSERT_EQ(launch.items.size(), 1u);
  EXPECT_EQ(launch.items[0].path, "~/Library/LaunchAgents/c.plist");
  // A size of 3.9 is cut to 3, not rounded.
  EXPECT_EQ(launch.items[0].size, 3);
  EXPECT_TRUE(launch.items[0].trashPath.empty());
  EXPECT_FALSE(launch.items[0].restorable);

  const CleanSession& unclosed = sessions[1];
  EXPECT_EQ(unclosed.reason, "clean");
  // The start record gives the date here too, one second before the first item.
  EXPECT_EQ(unclosed.date, *History::parseISODate("2026-02-05T09:00:00Z"));
  ASSERT_EQ(unclosed.items.size(), 2u);
  EXPECT_EQ(unclosed.items[0].size, 0);  // "12" is a text, not a number
  EXPECT_TRUE(unclosed.items[0].trashPath.empty());  // "trashed" without "trash_path"
  EXPECT_FALSE(unclosed.items[0].restorable);
  EXPECT_EQ(unclosed.items[1].path, "/Library/LaunchDaemons/com.example.plist");
  EXPECT_FALSE(unclosed.items[1].restorable);  // administrator records are never put back

  const CleanSession& orphan = sessions[2];
  EXPECT_EQ(orphan.reason, "clean");
  // With no start record, the time of the item that opened the session is used.
  EXPECT_EQ(orphan.date, *History::parseISODate("2026-02-04T09:00:00Z"));
  ASSERT_EQ(orphan.items.size(), 1u);
  EXPECT_EQ(orphan.items[0].trashPath, "~/.Trash/gone.zip");
  EXPECT_FALSE(orphan.items[0].restorable);  // emptied since

  const CleanSession& uninstall = sessions[3];
  EXPECT_EQ(uninstall.reason, "uninstall");
  EXPECT_EQ(uninstall.title(), "Désinstallation");
  EXPECT_EQ(uninstall.date, *History::parseISODate("2026-02-01T10:00:00Z"));
  // Only items with the result "trashed" or "deleted" are kept. The session was closed by its
  // "clean_done", so the later items cannot join it.
  ASSERT_EQ(uninstall.items.size(), 1u);  // protected, error and bad lines left out
  EXPECT_EQ(uninstall.items[0].path, "~/Documents/rapport.pdf");
  EXPECT_EQ(uninstall.items[0].trashPath, "~/.Trash/rapport 2.pdf");
  EXPECT_EQ(uninstall.items[0].size, 4096);
  EXPECT_TRUE(uninstall.items[0].restorable);

  const CleanSession& first = sessions[4];
  EXPECT_EQ(first.reason, "clean");
  EXPECT_EQ(first.title(), "Nettoyage");
  // Two items without a start share one session, dated by the first at 08:00:00 and not by the
  // second a second later.
  EXPECT_EQ(first.date, *History::parseISODate("2026-01-10T08:00:00Z"));
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].path, "~/Library/Caches/a");
  EXPECT_EQ(first.items[0].size, 10);
  EXPECT_FALSE(first.items[0].restorable);
  // This record carries no identity of the trashed file, so finding something at its trash path is
  // enough to offer it. The item before it was deleted outright and has no such path.
  EXPECT_TRUE(first.items[1].restorable);

  // Identifiers are fresh and distinct.
  std::vector<std::string> ids;
  // Sessions and items go into one list, so an identifier shared between a session and an item
  // would be found as well. After sorting, equal identifiers would stand side by side.
  for (const CleanSession& s : sessions) {
    ids.push_back(s.id);
    for (const CleanedItem& i : s.items) ids.push_back(i.id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front().size(), 36u);
  // A second reading gives the same session another identifier, so identifiers cannot be used to
  // find an entry again after a reload.
  EXPECT_NE(History::sessions()[0].id, launch.id);
}

TEST(History, ATruncatedLastLineDoesNotHideTheOthers) {
  testsupport::TestEnv env;
  // A crash cut the last line in the middle of a two-byte character.
  const std::string cut = std::string("{\"event\":\"trash_item\",\"path\":\"~/Documents/r") + "\xC3";
  writeJournal({line("clean_start", {{"reason", "clean"}}, "2026-02-01T10:00:00Z"),
                line("trash_item", {{"path", "~/Documents/é"}, {"size", 1}, {"result", "deleted"}},
                     "2026-02-01T10:00:01Z"),
                cut},
               /*cutLast=*/true);
  // The start and the whole item are kept and the cut line is dropped. Decoding the file as one
  // piece would lose all three to the one bad byte.
  EXPECT_EQ(History::events().size(), 2u);
  const auto sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(sessions[0].items.size(), 1u);
  EXPECT_EQ(sessions[0].items[0].path, "~/Documents/é");
}

TEST(History, AnOverlongLineIsSkippedWithoutHidingItsNeighbours) {
  testsupport::TestEnv env;
  const std::string item =
      line("trash_item", {{"path", "~/a"}, {"result", "deleted"}, {"size", 7}}, "2025-03-09T14:05:01Z");
  // 50 MB of "[" would be read whole without the line cap; 2 MiB show it.
  writeJournal({line("clean_start", {{"reason", "clean"}}, "2025-03-09T14:05:00Z"),
                std::string(2 * History::kMaxLine, '['), item,
                line("trash_item", {{"path", "~/b"}, {"result", "deleted"}, {"size", 3}}, "2025-03-09T14:05:02Z"),
                line("clean_done", {{"reason", "clean"}}, "2025-03-09T14:05:03Z")});
  // Five lines were written and only the overlong one is missing. Reading must resume at the line
  // right after it, or the item "~/a" would be lost too.
  EXPECT_EQ(History::events().size(), 4u);
  const auto sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(sessions[0].items.size(), 2u);
  EXPECT_EQ(sessions[0].items[0].path, "~/a");
  EXPECT_EQ(sessions[0].items[1].path, "~/b");
}

TEST(History, UnreadableFieldsTakeTheirDefaults) {
  testsupport::TestEnv env;
  // Starts a session of its own, as no start came before it. Its time has a fraction of a second,
  // so the current time stands in.
  writeJournal({line("trash_item", {{"path", "~/a"}, {"size", 1}, {"result", "deleted"}}, "2026-02-06T09:00:00.5Z"),
                line("clean_start", {{"reason", 7}}, "hier"),
                line("trash_item", {{"path", 3}, {"trash_path", false}, {"size", true}, {"result", "trashed"}},
                     "2026-02-06T09:00:01Z"),
                R"({"event":"trash_item","result":"deleted"})",  // no time at all
                R"({"event":5,"result":"deleted","path":"~/ignored"})"});
  // Unreadable dates become the current time, so the call is bracketed by two clock readings. The
  // second of slack on each side allows for dates held in whole seconds.
  const auto before = system_clock::now();
  const auto sessions = History::sessions();
  const auto after = system_clock::now();
  // The first item makes one session. The start record opens another even though its reason is a
  // number and its date a word, and the next two items join it. The last line has a number as its
  // event and is ignored.
  ASSERT_EQ(sessions.size(), 2u);
  for (const CleanSession& s : sessions) {
    EXPECT_GE(s.date, before - std::chrono::seconds(1));
    EXPECT_LE(s.date, after + std::chrono::seconds(1));
    EXPECT_EQ(s.reason, "clean");
  }
  // Both sessions are dated about now, yet the one written later in the journal must still come
  // first.
  ASSERT_EQ(sessions[0].items.size(), 2u);
  // A path of the wrong type becomes an empty text and a size of true becomes 0, but the item
  // itself stays in the list.
  EXPECT_EQ(sessions[0].items[0].path, "");
  EXPECT_EQ(sessions[0].items[0].trashPath, "");
  EXPECT_EQ(sessions[0].items[0].size, 0);
  EXPECT_FALSE(sessions[0].items[0].restorable);
  ASSERT_EQ(sessions[1].items.size(), 1u);
  EXPECT_EQ(sessions[1].items[0].path, "~/a");
}

// Restoring works on an item alone, so these tests build one without a journal and can pair a
// former place with whatever trash path they need. The test framework makes a new object for each
// test, and with it a new environment.
class HistoryRestore : public ::testing::Test {
 protected:
  testsupport::TestEnv env;

  CleanedItem item(const std::string& path, const std::string& trashPath, std::int64_t size = 3) {
    CleanedItem i;
    i.path = path;
    i.trashPath = trashPath;
    i.size = size;
    // Set for each item, so a refusal in these tests comes from what restoring finds on disk and
    // not from the flag.
    i.restorable = true;
    return i;
  }
};

TEST_F(HistoryRestore, PutsTheItemBackOnceAndRecreatesItsFolders) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::writeFile(env.inHome(".Trash/note 2.txt"), "bonjour");
  // The names differ on purpose: the Trash copy is "note 2.txt", but it must return under the name
  // in the item's path. The folder "Projets" does not exist yet and has to be made.
  const CleanedItem note = item("~/Documents/Projets/note.txt", "~/.Trash/note 2.txt", 4096);

  EXPECT_EQ(History::restore(note), std::nullopt);
  EXPECT_EQ(fixtures::readFile(env.inHome("Documents/Projets/note.txt")), "bonjour");
  EXPECT_FALSE(fixtures::exists(env.inHome(".Trash/note 2.txt")));

  // The note is back at its place by now, yet the answer speaks of the Trash and not of a taken
  // name: the missing source is reported first.
  EXPECT_EQ(History::restore(note), std::optional<std::string>("n'est plus dans la Corbeille"));
  CleanedItem deleted = note;
  // An item deleted outright has no trash path, and that gets the same answer as one that has left
  // the Trash.
  deleted.trashPath.clear();
  EXPECT_EQ(History::restore(deleted), std::optional<std::string>("n'est plus dans la Corbeille"));

  const auto restores = journalEvents("restore");
  ASSERT_EQ(restores.size(), 1u);  // the refusals are not journaled
  EXPECT_EQ(restores[0]["path"], "~/Documents/Projets/note.txt");
  // The size comes from the item as given, not from the seven bytes of the restored file.
  EXPECT_EQ(restores[0]["size"], 4096);
  EXPECT_FALSE(restores[0].contains("error"));
}

TEST_F(HistoryRestore, NeverReplacesWhatTheApplicationRecreated) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string taken = "un élément du même nom existe déjà (l'appli l'a recréé)";
  fixtures::writeFile(env.inHome(".Trash/prefs"), "ancien");
  fixtures::writeFile(env.inHome("Library/Preferences/prefs"), "nouveau");
  EXPECT_EQ(History::restore(item("~/Library/Preferences/prefs", "~/.Trash/prefs")),
            std::optional<std::string>(taken));
  // A refusal must leave both sides alone: the newer file keeps its content and the older one
  // stays in the Trash, where it can be restored once the place is free.
  EXPECT_EQ(fixtures::readFile(env.inHome("Library/Preferences/prefs")), "nouveau");
  EXPECT_EQ(fixtures::readFile(env.inHome(".Trash/prefs")), "ancien");

  // A folder or a dangling link in the former place is taken too.
  fixtures::writeFile(env.inHome(".Trash/dossier"), "x");
  fixtures::makeDir(env.inHome("Caches/dossier"));
  EXPECT_EQ(History::restore(item("~/Caches/dossier", "~/.Trash/dossier")), std::optional<std::string>(taken));
  // A test that follows links would find nothing at the target and take the place for free, and
  // moving a file there would then replace the link.
  fixtures::makeLink(env.inHome("nowhere"), env.inHome("Caches/lien"));
  fixtures::writeFile(env.inHome(".Trash/lien"), "y");
  EXPECT_EQ(History::restore(item("~/Caches/lien", "~/.Trash/lien")), std::optional<std::string>(taken));
  EXPECT_TRUE(fixtures::exists(env.inHome(".Trash/dossier")));
  EXPECT_TRUE(fixtures::exists(env.inHome(".Trash/lien")));
  EXPECT_TRUE(journalEvents("restore").empty());
}

TEST_F(HistoryRestore, MovesNothingFromOutsideTheTrash) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::writeFile(env.inHome("Documents/secret.txt"), "s");
  fixtures::makeDir(env.inHome(".Trash"));
  // Makes a path that stays below the Trash by its text but leads into Documents on disk.
  fixtures::makeLink(env.inHome("Documents"), env.inHome(".Trash/docs"));
  fixtures::writeFile(env.base() + "/ailleurs.txt", "a");

  // Three of these begin with the Trash's own path, two of them followed by more, so comparing the
  // start of the text is not enough: ".." and links have to be resolved before the place is
  // judged.
  const std::vector<std::string> outside = {
      "~/Documents/secret.txt",              // plainly elsewhere
      "~/.Trash/../Documents/secret.txt",    // climbs out
      "~/.Trash/docs/secret.txt",            // through a link planted in the Trash
      env.base() + "/ailleurs.txt",          // an absolute path
      "~/.Trash",                            // the Trash itself
  };
  for (const std::string& source : outside) {
    EXPECT_EQ(History::restore(item("~/Desktop/secret.txt", source)),
              std::optional<std::string>("n'est pas dans la Corbeille"))
        << source;
  }
  EXPECT_FALSE(fixtures::exists(env.inHome("Desktop/secret.txt")));
  EXPECT_EQ(fixtures::readFile(env.inHome("Documents/secret.txt")), "s");
  EXPECT_EQ(fixtures::readFile(env.base() + "/ailleurs.txt"), "a");
  EXPECT_TRUE(fixtures::exists(env.inHome(".Trash")));

  // A link planted in place of the Trash itself leads elsewhere too.
  std::filesystem::remove_all(env.inHome(".Trash"));
  // Now the Trash folder itself is the link, so "~/.Trash/secret.txt" finds a real file in
  // Documents. Resolving both sides through the link would make it look as if it lay inside.
  fixtures::makeLink(env.inHome("Documents"), env.inHome(".Trash"));
  EXPECT_EQ(History::restore(item("~/Desktop/secret.txt", "~/.Trash/secret.txt")),
            std::optional<std::string>("n'est pas dans la Corbeille"));
  EXPECT_FALSE(fixtures::exists(env.inHome("Desktop/secret.txt")));
  EXPECT_EQ(fixtures::readFile(env.inHome("Documents/secret.txt")), "s");
}

TEST_F(HistoryRestore, ATrashedLinkComesBackAsTheLink) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::writeFile(env.base() + "/cible.txt", "cible");
  fixtures::makeDir(env.inHome(".Trash"));
  // The target lies outside the home, but the link itself is in the Trash, so the item is
  // accepted. Only its folder may be resolved, not the final name.
  fixtures::makeLink(env.base() + "/cible.txt", env.inHome(".Trash/raccourci"));
  EXPECT_EQ(History::restore(item("~/Desktop/raccourci", "~/.Trash/raccourci")), std::nullopt);
  std::error_code ec;
  // Looks at the entry without following it, so a copy of the target's content under this name
  // would not pass.
  EXPECT_TRUE(std::filesystem::is_symlink(env.inHome("Desktop/raccourci"), ec));
  EXPECT_EQ(fixtures::readFile(env.base() + "/cible.txt"), "cible");
}

TEST_F(HistoryRestore, AFailedMoveIsJournaledAndLeavesTheCopy) {
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::writeFile(env.inHome(".Trash/x"), "x");
  // Restoring to "fichier/sous/x" needs a folder named "fichier". The file in its way makes the
  // step fail after the Trash checks have passed.
  fixtures::writeFile(env.inHome("fichier"), "f");  // a file where a folder is needed
  const auto answer = History::restore(item("~/fichier/sous/x", "~/.Trash/x"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->empty());
  // The copy is still in the Trash, so a real failure must not be reported as a missing item.
  EXPECT_NE(*answer, "n'est plus dans la Corbeille");
  EXPECT_EQ(fixtures::readFile(env.inHome(".Trash/x")), "x");
  const auto restores = journalEvents("restore");
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_EQ(restores[0]["path"], "~/fichier/sous/x");
  // The journal keeps the same text that the caller receives. A failed restore records the error
  // and no size, the reverse of a successful one.
  EXPECT_EQ(restores[0]["error"], *answer);
  EXPECT_FALSE(restores[0].contains("size"));
}

// Every entry below `root` (relative path -> content, or "<dir>").
std::map<std::string, std::string> treeSnapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // A plain file becomes a single entry under an empty name, so files and folders can be compared
  // the same way.
  if (!std::filesystem::is_directory(root, ec)) {
    out[""] = fixtures::readFile(root);
    return out;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The root is cut off but the slash stays, as in "/sous/b.bin". Both snapshots of a folder
    // start from the same root, so their names line up.
    const std::string rel = it->path().string().substr(root.size());
    // Folders are listed as well, which lets an empty one such as "vide" count in the comparison.
    // Modes and times are not part of it.
    out[rel] = it->is_directory() ? std::string("<dir>") : fixtures::readFile(it->path().string());
  }
  return out;
}

TEST(HistoryEndToEnd, ATrashedBatchComesBackByteIdentical) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", false));

  const std::string file = env.inHome("Documents/rapport final.txt");
  const std::string folder = env.inHome("Library/Caches/com.example.app");
  fixtures::writeFile(file, "contenu du rapport\n");
  fixtures::makeFile(folder + "/a.bin", 70000);
  fixtures::makeFile(folder + "/sous/b.bin", 5000);
  fixtures::writeFile(folder + "/sous/plus/bas/c.txt", "profond");
  fixtures::makeDir(folder + "/vide");
  const auto fileBefore = treeSnapshot(file);
  const auto folderBefore = treeSnapshot(folder);
  // Sizes are taken while the items are still in place, since both paths are gone after the batch.
  const std::int64_t fileSize = Files::size(file), folderSize = Files::size(folder);

  Journal::log("clean_start", {{"reason", "clean"}, {"count", 2}, {"total", fileSize + folderSize}});
  const Safety::Result r = Safety::trash({{file, fileSize}, {folder, folderSize}});
  Journal::log("clean_done", {{"reason", "clean"}, {"moved", r.moved}, {"freed", r.freed}, {"errors", 0}});
  Journal::flush();
  // The first error is shown only when there is one, because indexing an empty list is not
  // allowed.
  ASSERT_EQ(r.moved, 2) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_FALSE(fixtures::exists(file));
  EXPECT_FALSE(fixtures::exists(folder));

  const std::vector<CleanSession> sessions = History::sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].title(), "Nettoyage");
  ASSERT_EQ(sessions[0].items.size(), 2u);
  // These refer into the list held above, which stays as it was read. After the restores they
  // still carry the old flag and trash path, and the repeated restore at the end relies on that.
  const CleanedItem& a = sessions[0].items[0];
  const CleanedItem& b = sessions[0].items[1];
  EXPECT_EQ(a.path, "~/Documents/rapport final.txt");
  EXPECT_EQ(b.path, "~/Library/Caches/com.example.app");
  EXPECT_EQ(a.size, fileSize);
  EXPECT_EQ(b.size, folderSize);
  for (const CleanedItem& i : sessions[0].items) {
    EXPECT_TRUE(i.restorable) << i.trashPath;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(i.trashPath.rfind("~/.local/share/Trash/files/", 0), 0u) << i.trashPath;
  }

  EXPECT_EQ(History::restore(a), std::nullopt);
  EXPECT_EQ(History::restore(b), std::nullopt);
  // Equal maps mean that nothing is missing, added or changed, down to the files in nested
  // folders.
  EXPECT_EQ(treeSnapshot(file), fileBefore);
  EXPECT_EQ(treeSnapshot(folder), folderBefore);

  // Put back: nothing left to restore.
  for (const CleanedItem& i : History::sessions()[0].items) EXPECT_FALSE(i.restorable);
  EXPECT_EQ(History::restore(a), std::optional<std::string>("n'est plus dans la Corbeille"));
  // One record for each of the two restores. The refused third attempt adds none.
  EXPECT_EQ(journalEvents("restore").size(), 2u);
}

}  // namespace
