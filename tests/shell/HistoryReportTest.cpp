/*
 * Checks the text of CLI::history against journals and advisor memories written by hand. line
 * builds one JSON event, session wraps items between a start and an end, and writeJournal puts the
 * result where the report looks for it. A TestEnv must exist before the journal or memory is
 * written or report is called. The journal is only half of the input: whether an item is
 * recoverable or put back also depends on what is on disk.
 */
#include "shell/Reports.hpp"

#include "assistant/AdvisorMemory.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Trash.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// fields is taken by value, so the caller's object is left as it was. dump without indentation
// gives a single line, which the one-event-per-line journal needs.
std::string line(const std::string& event, json fields, const std::string& time) {
  fields["event"] = event;
  fields["time"] = time;
  fields["version"] = "1";
  return fields.dump();
}

// Replaces the whole journal and ends every event with a newline, the last one included.
void writeJournal(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  fixtures::writeFile(Journal::file(), text);
}

std::string report() {
  std::ostringstream out;
  CLI::history(out);
  return out.str();
}

// A session made of a start, some items and an end.
void session(std::vector<std::string>& lines, const std::string& reason, const std::string& time,
             const std::vector<json>& items) {
  // total here and freed at the end are fixed at 0, so a size in the report can only come from
  // adding up the items.
  lines.push_back(line("clean_start", {{"reason", reason}, {"count", items.size()}, {"total", 0}}, time));
  for (const json& item : items) lines.push_back(line("trash_item", item, time));
  lines.push_back(line("clean_done", {{"reason", reason}, {"moved", items.size()}, {"freed", 0}, {"errors", 0}}, time));
}

TEST(HistoryReport, NoJournalNoMemoryPrintsTheMemoryLineWithZeros) {
  testsupport::TestEnv env;
  EXPECT_EQ(report(), "Mémoire : 0 mesure, 0 conseil ignoré\n");
}

TEST(HistoryReport, OneLinePerSessionNewestFirstWithLabelsCountsAndMemory) {
  testsupport::TestEnv env;
  const auto& f = Files::byteFormatter;
  // Two items of the weekly cleaning are still in the Trash.
  fixtures::writeFile(env.inHome(".Trash/a"), "x");
  // Item c is also journaled as trashed but has no file in the Trash, so only a and b count as
  // recoverable.
  fixtures::writeFile(env.inHome(".Trash/b"), "x");

  std::vector<std::string> lines;
  // The protected item is left out of both count and size: 1000000 + 500000 + 250 + 1 = 1500251
  // bytes for 4 items.
  session(lines, "auto", "2025-03-09T14:05:00Z",
          {{{"path", "~/Library/Caches/a"}, {"size", 1'000'000}, {"result", "trashed"}, {"trash_path", "~/.Trash/a"}},
           {{"path", "~/Library/Caches/b"}, {"size", 500'000}, {"result", "trashed"}, {"trash_path", "~/.Trash/b"}},
           {{"path", "~/Library/Caches/c"}, {"size", 250}, {"result", "trashed"}, {"trash_path", "~/.Trash/c"}},
           {{"path", "~/Library/Logs/d"}, {"size", 1}, {"result", "deleted"}},
           {{"path", "~/Library/Keychains/x"}, {"size", 99}, {"result", "protected"}}});
  session(lines, "uninstall", "2025-03-10T08:00:00Z",
          {{{"path", "/Applications/Old.app"}, {"size", 2'000'000'000}, {"result", "deleted"}}});
  // Times are printed in UTC: 23:59:59 at +02:00 becomes 21:59:59 +0000.
  session(lines, "disable_launch_item", "2025-03-11T23:59:59+02:00",
          {{{"path", "~/Library/LaunchAgents/x.plist"}, {"size", 4096}, {"result", "deleted"}}});
  // An item of size 0 still counts as one element, and "menubar" gets the same label as "auto".
  session(lines, "menubar", "2025-03-12T00:00:01Z",
          {{{"path", "~/Library/Caches/e"}, {"size", 0}, {"result", "deleted"}}});
  // Sessions are written oldest first, so the expected order shows that the report reverses them.
  writeJournal(lines);

  AdvisorMemory memory;
  memory.record(1, 0, AdvisorMemory::Date(std::chrono::seconds(1741000000)));
  memory.record(2, 0, AdvisorMemory::Date(std::chrono::seconds(1741010000)));
  memory.record(3, 0, AdvisorMemory::Date(std::chrono::seconds(1741020000)));
  // Only dismissed advice is counted as "ignoré"; the applied entry below must not raise the
  // number to 2.
  memory.dismissed["Vider la corbeille"] = AdvisorMemory::Date(std::chrono::seconds(1741000000));
  memory.applied["Nettoyer les caches"] = AdvisorMemory::Date(std::chrono::seconds(1741000000));
  // The report does not receive this object, so the memory has to be saved before report is
  // called.
  memory.save();

  const std::string expected =
      "2025-03-12 00:00:01 +0000 Nettoyage " + f(0) + " — 1 élément, 0 récupérable\n" +
      "2025-03-11 21:59:59 +0000 Service retiré " + f(4096) + " — 1 élément, 0 récupérable\n" +
      "2025-03-10 08:00:00 +0000 Désinstallation " + f(2'000'000'000) + " — 1 élément, 0 récupérable\n" +
      "2025-03-09 14:05:00 +0000 Nettoyage " + f(1'500'251) + " — 4 éléments, 2 récupérables\n" +
      "Mémoire : 3 mesures, 1 conseil ignoré\n";
  EXPECT_EQ(report(), expected);
}

TEST(HistoryReport, UnreadableMemoryCountsAsEmpty) {
  testsupport::TestEnv env;
  // The text is well-formed JSON but holds no measure and no dismissed advice. The report must
  // still end normally with its memory line.
  fixtures::writeFile(AdvisorMemory::file(), R"({"firstSeen":"2025-03-01T09:30:00Z","snapshots":[]})");
  EXPECT_EQ(report(), "Mémoire : 0 mesure, 0 conseil ignoré\n");
}

TEST(HistoryReport, HugeJournaledSizesDoNotWrapTheSessionTotal) {
  testsupport::TestEnv env;
  std::vector<std::string> lines;
  // Two of these make 18000000000000000000, above the INT64_MAX of about 9.22e18. Wrapped to 64
  // bits, the sum would be -446744073709551616; the report must stop at INT64_MAX instead.
  const json big = {{"path", "~/x"}, {"size", 9'000'000'000'000'000'000LL}, {"result", "deleted"}};
  session(lines, "clean", "2025-03-09T14:05:00Z", {big, big});
  writeJournal(lines);
  const std::string out = report();
  // The dates hold hyphens but none after a space, so this pattern finds only a negative number.
  EXPECT_EQ(out.find(" -"), std::string::npos) << out;  // no wrapped, negative total
  EXPECT_NE(out.find(Files::byteFormatter(INT64_MAX)), std::string::npos) << out;
}

}  // namespace

namespace {

// What came back, by the program or by another client (its former place
// holds the very entry the Trash had), reads "remis en place"; the report
// only reads and writes nothing.
TEST(HistoryReport, ItemsPutBackReadAsPutBackAndNothingIsWritten) {
  testsupport::TestEnv env;
  const auto& f = Files::byteFormatter;
  fixtures::writeFile(env.inHome("Library/Caches/back-by-another"), "x");
  // The file already stands at its former place, and its identity is taken from there. Journaled
  // as the identity of the trashed entry, it makes the two match, as if another client had moved
  // the file back.
  const auto entry = platform::trash::identityOf(env.inHome("Library/Caches/back-by-another"));
  ASSERT_TRUE(entry.has_value());
  json elsewhere = {{"path", "~/Library/Caches/back-by-another"},
                    {"size", 100},
                    {"result", "trashed"},
                    {"trash_path", "~/.local/share/Trash/files/back-by-another"}};
  // Must come before session, which turns the items into text; an identity added later would not
  // reach the journal.
  History::addTrashIdentity(elsewhere, *entry);
  std::vector<std::string> lines;
  session(lines, "clean", "2025-03-09T14:05:00Z",
          {elsewhere,
           {{"path", "~/Library/Caches/ours"}, {"size", 50}, {"result", "trashed"},
            {"trash_path", "~/.local/share/Trash/files/ours"}}});
  // The other way back: no file exists for "ours", and this event, with the same path and
  // trash_path, is what marks it as put back.
  lines.push_back(line("restore", {{"path", "~/Library/Caches/ours"}, {"trash_path", "~/.local/share/Trash/files/ours"},
                                   {"size", 50}}, "2025-03-09T15:00:00Z"));
  writeJournal(lines);
  const std::string before = fixtures::readFile(Journal::file());
  // Items put back stay in the count and the size (100 + 50 = 150) but are no longer recoverable.
  EXPECT_EQ(report(), "2025-03-09 14:05:00 +0000 Nettoyage " + f(150) +
                          " — 2 éléments, 0 récupérable, 2 remis en place\nMémoire : 0 mesure, 0 conseil ignoré\n");
  EXPECT_EQ(fixtures::readFile(Journal::file()), before);
}

}  // namespace
