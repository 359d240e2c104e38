// The cleaning road of the state object: the checked junk run and removed,
// the Trash emptied, the history read and items put back, and the wait for
// running batches at quit.
#include "FakeCleaning.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

using statetest::CleaningScript;
using statetest::Gate;
using statetest::junkItem;
using statetest::ManualClock;
using statetest::Recorder;

// Fills in the id and the items alone; the other fields keep their defaults. The items come by
// value and are moved in, so callers can pass a braced list.
JunkCategory category(const std::string& id, std::vector<CleanItem> items) {
  JunkCategory c;
  c.id = id;
  c.items = std::move(items);
  return c;
}

// Takes a string and not a char because "é" is two bytes in UTF-8, which std::string(n, c) cannot
// repeat. Zero or fewer times gives an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Junk items whose path is an action and not a file: the state object hands these to the tools. A
// failure is labelled with what follows the two slashes, here "brew-cleanup".
const std::string kBrew = "zelvan-action://brew-cleanup";
const std::string kSim = "zelvan-action://sim-ios-17";
// Three slashes leave the host empty, so the label of its failure is empty too and the error text
// starts with " : ".
const std::string kNoHost = "zelvan-action:///odd";
// Starts with the bracket that closes "(1 élément" in the expected messages; the caller writes the
// opening part with its own count.
const std::string kTrashMessageEnd = "). Vide-la depuis l'Historique pour récupérer l'espace.";

// The journal from record `from` on: event names, and the texts of the messages.
std::vector<std::string> journalEventsFrom(std::size_t from) {
  // The whole journal is read again at each call. The start is clamped to its size, so a mark at
  // or past the end gives an empty list and not an invalid range.
  const auto names = testsupport::eventNames(testsupport::journalRecords());
  return {names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size())), names.end()};
}

// Other events are skipped, but `from` counts records of all kinds: it is a journal size taken
// earlier, not a number of messages.
std::vector<std::string> messagesFrom(std::size_t from) {
  const auto records = testsupport::journalRecords();
  std::vector<std::string> texts;
  for (std::size_t i = from; i < records.size(); ++i) {
    if (records[i]["event"] == "message") texts.push_back(records[i]["text"].get<std::string>());
  }
  return texts;
}

class CleaningRoad : public statetest::CleaningFixture {
 protected:
  // Takes the recorder's mutex because engine calls are noted from other threads, and returns a
  // copy that stays valid after the lock is released. `from` must not exceed the number of calls,
  // since it isn't clamped here.
  std::vector<std::string> callsFrom(std::size_t from) {
    std::lock_guard lock(rec->mutex);
    return {rec->calls.begin() + static_cast<std::ptrdiff_t>(from), rec->calls.end()};
  }
};

// ---- cleanSelectedJunk ----

TEST_F(CleaningRoad, CleanSelectedJunkRunsToolsThenFilesThenScansAgain) {
  // 7 + 100 + 30 = 137 characters, but 167 bytes, as each "é" takes two. Keeping the last 120
  // characters drops 17: "Error: " and ten of the "a", which leaves 90 "a" and 30 "é". A cut
  // counted in bytes would keep just 60 "a", and the comparison would fail.
  const std::string longOutput = "Error: " + std::string(100, 'a') + repeat("é", 30);
  const std::string tail = std::string(90, 'a') + repeat("é", 30);  // the last 120 characters
  // The recorder notes paths with the home written as a tilde, while the items and the error texts
  // carry the full path.
  const std::string a = "~/Library/Caches/a";
  const std::string b = "~/Library/Caches/b";
  struct Case {
    const char* name;
    JunkList junk;
    std::map<std::string, ToolActions::PerformResult> tools;
    Safety::Result batch;
    std::vector<std::string> calls;  // engine calls after the earlier batch
    std::vector<std::string> lastErrors;
    std::vector<std::string> events;
    std::vector<std::string> messages;
    std::int64_t totalFreed;
  };
  // A batch of files replaces the earlier errors, and tool failures are then appended. Without
  // checked files "ancien" therefore stays in front; with them it goes, and the batch's own errors
  // come before those of the tools, although the tools ran first. Totals start at 1000: a tool
  // that succeeds adds the size of its item, a batch adds what it freed. The last case gives 1000
  // + 5000 + 100 = 6100, and a failing tool adds nothing.
  const Case cases[] = {
      {"nothing checked",
       {category("caches", {junkItem(env.inHome("Library/Caches/a"), 100, false)}),
        category("tools", {junkItem(kBrew, 5000, false)})},
       {},
       {},
       {"scanJunk", "fileSize ~/.local/share/Trash/files"},
       {"ancien"},
       {"scan_junk"},
       {},
       1000},
      {"only a failing tool",
       {category("caches", {junkItem(env.inHome("Library/Caches/a"), 100, false)}),
        category("tools", {junkItem(kBrew, 5000, true)})},
       {{kBrew, {false, longOutput}}},
       {},
       {"begin " + kBrew, "end " + kBrew, "scanJunk", "fileSize ~/.local/share/Trash/files"},
       {"ancien", "brew-cleanup : " + tail},
       {"message", "scan_junk"},
       {"Nettoyage par les outils terminé."},
       1000},
      {"failing tools and files of which one is refused",
       {category("caches", {junkItem(env.inHome("Library/Caches/a"), 100, true),
                            junkItem(env.inHome("Library/Caches/b"), 50, true)}),
        category("tools", {junkItem(kBrew, 5000, true), junkItem(kNoHost, 10, true)})},
       {{kBrew, {false, longOutput}}, {kNoHost, {false, "action inconnue"}}},
       {1, 100, {"Protégé, ignoré : " + env.inHome("Library/Caches/b")}},
       {"begin " + kBrew, "end " + kBrew, "begin " + kNoHost, "end " + kNoHost, "trash " + a + " " + b, "permanentDelete", "scanJunk",
        "fileSize ~/.local/share/Trash/files"},
       {"Protégé, ignoré : " + env.inHome("Library/Caches/b"), "brew-cleanup : " + tail, " : action inconnue"},
       {"clean_start", "clean_done", "message", "scan_junk"},
       {"100\u00a0octets envoyés à la Corbeille (1 élément" + kTrashMessageEnd + " 1 élément n'a pas pu être déplacé."},
       1100},
      {"successful tools only",
       {category("tools", {junkItem(kBrew, 5000, true), junkItem(kSim, 7000, true)})},
       {},
       {},
       {"begin " + kBrew, "end " + kBrew, "begin " + kSim, "end " + kSim, "scanJunk", "fileSize ~/.local/share/Trash/files"},
       {"ancien"},
       {"message", "scan_junk"},
       {"Nettoyage par les outils terminé."},
       13000},
      {"a successful tool and a file",
       {category("caches", {junkItem(env.inHome("Library/Caches/a"), 100, true)}),
        category("tools", {junkItem(kBrew, 5000, true)})},
       {},
       {1, 100, {}},
       {"begin " + kBrew, "end " + kBrew, "trash " + a, "permanentDelete", "scanJunk", "fileSize ~/.local/share/Trash/files"},
       {},
       {"clean_start", "clean_done", "message", "scan_junk"},
       {"100\u00a0octets envoyés à la Corbeille (1 élément" + kTrashMessageEnd},
       6100},
  };
  // All cases share one home, so the journal grows from case to case and is compared from a mark.
  // The recorder and the script are new for each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case leaves its own total stored, so the starting value has to be written again before
    // the next store is made.
    platform::defaults::set("totalFreed", std::int64_t{1000});
    rec = std::make_shared<Recorder>();
    script = std::make_shared<CleaningScript>();
    script->junk = c.junk;
    script->tools = c.tools;
    // Answers are taken in order: the first goes to the earlier batch, which frees nothing and so
    // leaves the total at 1000, the second to the files of the case. Cases without checked files
    // never reach the second.
    script->batches = {{0, 0, {"ancien"}}, c.batch};
    auto store = makeStore();
    // An earlier batch left an error behind.
    statetest::await(store->clean({{env.inHome("old"), 1}}, "clean"));
    ASSERT_EQ(store->lastErrors(), (std::vector<std::string>{"ancien"}));
    // This is the list that gets cleaned; the script's copy is what the scan at the end finds.
    store->setJunk(c.junk);
    // Both marks are taken after the earlier batch has been awaited, so its calls and journal
    // lines stay out of the comparison.
    const std::size_t callsBefore = rec->calls.size();
    const std::size_t journalBefore = testsupport::journalRecords().size();

    statetest::await(store->cleanSelectedJunk());

    EXPECT_EQ(callsFrom(callsBefore), c.calls);
    EXPECT_EQ(store->lastErrors(), c.lastErrors);
    EXPECT_EQ(journalEventsFrom(journalBefore), c.events);
    EXPECT_EQ(messagesFrom(journalBefore), c.messages);
    EXPECT_EQ(store->totalFreed(), c.totalFreed);
    // The total is checked twice, in the store and in the saved settings, since a store made later
    // starts from the saved one.
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), c.totalFreed);
    EXPECT_FALSE(store->scanningJunk());
  }
  // The batch of the mixed case journaled its own figures.
  const auto starts = testsupport::journalEvents("clean_start");
  const auto dones = testsupport::journalEvents("clean_done");
  ASSERT_EQ(starts.size(), 7u);  // one earlier batch per case, and two batches of files
  // Index 3 is the third case's own batch: the first two cases give one start each (0 and 1), and
  // the third gives its earlier batch (2), then this one.
  const auto& start = starts[3];
  EXPECT_EQ(start["reason"], "clean");
  EXPECT_EQ(start["section"], "smart");
  EXPECT_EQ(start["count"], 2);
  // 100 + 50, the two files. The sizes of the checked tools, 5000 and 10, are not part of the
  // batch, nor are they in its count of 2.
  EXPECT_EQ(start["total"], 150);
  const auto& done = dones[3];
  EXPECT_EQ(done["reason"], "clean");
  EXPECT_EQ(done["moved"], 1);
  // Of the 150 bytes asked for, the refused file's 50 are missing; that file is the single error.
  EXPECT_EQ(done["freed"], 100);
  EXPECT_EQ(done["errors"], 1);
}

TEST_F(CleaningRoad, ToolCommandsRunOneAtATimeOffTheStoreThread) {
  auto gate = std::make_shared<Gate>();
  // The gate holds the first command open, so that a second one started too early would show.
  script->toolGates[kBrew] = gate;
  const JunkList junk = {category("tools", {junkItem(kBrew, 10, true), junkItem(kSim, 20, true)})};
  script->junk = junk;
  auto store = makeStore();
  store->setJunk(junk);
  const std::size_t callsBefore = rec->calls.size();

  QFuture<void> done = store->cleanSelectedJunk();
  // Once the begin is noted the first command is known to be running and held; without this wait,
  // the zero below could just mean that nothing had started yet.
  statetest::awaitUntil([&] { return rec->count("begin " + kBrew) == 1; });
  // Gives the store's event loop a chance to start the second command, which makes its absence
  // meaningful.
  statetest::spinEvents();
  EXPECT_EQ(rec->count("begin " + kSim), 0u);  // the second waits for the first
  gate->open();
  statetest::await(done);

  EXPECT_EQ(script->mostToolsInFlight.load(), 1);
  const auto calls = callsFrom(callsBefore);
  // Guards the range of four calls taken below; the scan and the Trash measure may follow them.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"begin " + kBrew, "end " + kBrew, "begin " + kSim, "end " + kSim}));
  // The recorder's threads and calls run in parallel: entry i of one belongs to entry i of the
  // other. The store lives on the thread of the test, so no engine call may carry this thread's
  // id.
  for (std::size_t i = callsBefore; i < rec->threads.size(); ++i) {
    EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
  }
  EXPECT_EQ(store->totalFreed(), 30);
}

// ---- the Trash ----

TEST_F(CleaningRoad, EmptyingTheTrashAddsWhatItCountedThenMeasuresAndReadsTheHistory) {
  platform::defaults::set("totalFreed", std::int64_t{100});
  script->trashSize = 500;
  // What emptying reports as not yet counted. It is this figure that joins the total, 100 + 20 =
  // 120, and not the 500 bytes measured in the Trash.
  script->emptyUncounted = 20;
  auto store = makeStore();
  const std::size_t callsBefore = rec->calls.size();
  statetest::await(store->emptyTrash());
  // The history is read again once the Trash is measured: nothing in it
  // may be offered for putting back any more.
  EXPECT_EQ(callsFrom(callsBefore),
            (std::vector<std::string>{"emptyTrash", "fileSize ~/.local/share/Trash/files", "sessions"}));
  EXPECT_EQ(store->totalFreed(), 120);
  EXPECT_EQ(store->toast(), std::optional<std::string>("Corbeille vidée."));
  // The scripted measure still answers 500 after the emptying, so this value shows that the size
  // is measured again and not simply set to zero.
  EXPECT_EQ(store->trashSize(), 500);
}

TEST_F(CleaningRoad, BytesCleanedToTheTrashCountOnceAndTheUsersOwnTrashCounts) {
  // Sends the cleaned file to the Trash instead of deleting it for good; otherwise nothing of it
  // would be left there to be counted twice.
  platform::defaults::set("permanentDelete", false);
  const std::string file = env.inHome("Projects/old.bin");
  fixtures::makeFile(file, 20000);
  // Measured before the clean, while the file is still in place, and with the same function that
  // measures the Trash, so that the figures can be compared.
  const std::int64_t cleaned = Files::size(file);
  const std::string usersOwn = env.inHome(".local/share/Trash/files/photo.jpg");
  auto store = makeRealRoadStore();

  statetest::await(store->clean({{file, cleaned}}, "clean"));
  EXPECT_EQ(store->totalFreed(), cleaned);
  fixtures::makeFile(usersOwn, 8000);  // the user trashed a file of their own
  // The scan also measures the Trash, which is how the store learns of the file that was put there
  // behind its back.
  statetest::await(store->scanJunk());
  const std::int64_t measured = store->trashSize();
  // At least and not exactly, because the measure covers the whole Trash folder and not just these
  // two files.
  ASSERT_GE(measured, cleaned + Files::size(usersOwn));

  // Emptying adds the measured size less what cleaning already counted: cleaned + (measured -
  // cleaned) = measured. Adding the full size would count the cleaned file twice.
  statetest::await(store->emptyTrash());
  EXPECT_EQ(store->toast(), std::optional<std::string>("Corbeille vidée."));
  // The cleaned file once, when it was moved; the rest of the Trash when emptied.
  EXPECT_EQ(store->totalFreed(), measured);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), measured);
  EXPECT_FALSE(fixtures::exists(usersOwn));
  // Compared with the size of the emptied folder and not with zero, since the folder itself may
  // still measure something.
  EXPECT_EQ(store->trashSize(), Files::size(env.inHome(".local/share/Trash/files")));
}

TEST_F(CleaningRoad, ThreeRefusedPathsGoThroughTheRealRoad) {
  // The sizes are simply what the caller claims; they give the journaled total of 1 + 2 + 3 = 6
  // although nothing is moved.
  const std::vector<Safety::Item> items = {{env.inHome("Library/Keychains/login.keychain-db"), 1},
                                           {env.inHome("Documents"), 2},
                                           {env.inHome("Library"), 3}};
  auto store = makeRealRoadStore();
  // Making a store must not write the total. That way the zero found at the end can only come from
  // the batch, even though it freed nothing.
  ASSERT_FALSE(platform::defaults::getInt("totalFreed").has_value());
  statetest::await(store->clean(items, "clean"));

  const auto records = testsupport::journalRecords();
  EXPECT_EQ(testsupport::eventNames(records),
            (std::vector<std::string>{"clean_start", "trash_item", "trash_item", "trash_item", "clean_done", "message"}));
  // Stops the test before the indexed reads below if a record is missing.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0]["count"], 3);
  EXPECT_EQ(records[0]["total"], 6);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(records[i]["result"], "protected");
  EXPECT_EQ(records[4]["moved"], 0);
  EXPECT_EQ(records[4]["freed"], 0);
  EXPECT_EQ(records[4]["errors"], 3);
  // One error per refused path, in the order of the items and with the full path: a refusal does
  // not stop the batch.
  std::vector<std::string> expected;
  for (const Safety::Item& item : items) expected.push_back("Protégé, ignoré : " + item.path);
  EXPECT_EQ(store->lastErrors(), expected);
  EXPECT_EQ(store->totalFreed(), 0);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), std::optional<std::int64_t>(0));  // stored again
  // Zero takes the singular in French ("0 octet", "0 élément") while 3 takes the plural, verb
  // included. A no-break space separates the number from its unit.
  EXPECT_EQ(store->toast(), std::optional<std::string>("0\u00a0octet supprimé définitivement (0 élément). 3 "
                                                       "éléments n'ont pas pu être déplacés."));
}

// ---- history and restore ----

CleanedItem cleaned(const std::string& path) { return {path, path, "~/.Trash/" + path.substr(2), 10, true}; }

TEST_F(CleaningRoad, RestoreTellsTheOutcomeReloadsAndMeasures) {
  const std::string gone = "n'est plus dans la Corbeille";
  const std::string taken = "un élément du même nom existe déjà (l'appli l'a recréé)";
  struct Case {
    const char* name;
    std::vector<CleanedItem> items;
    // Keyed by the item's path; an item without an entry is put back.
    std::map<std::string, std::string> failures;
    std::string message;
    std::int64_t totalLeft;  // of 42; each item put back takes its 10 bytes
  };
  // The message quotes just the first failure, even when there are two. Each success takes 10
  // bytes off the total: three give 42 - 30 = 12, two give 22, and failed items leave it alone.
  const Case cases[] = {
      {"nothing", {}, {}, "0 élément remis à sa place.", 42},
      {"all put back", {cleaned("~/a"), cleaned("~/b"), cleaned("~/c")}, {}, "3 éléments remis à leur place.", 12},
      {"the second left the Trash",
       {cleaned("~/a"), cleaned("~/b"), cleaned("~/c")},
       {{"~/b", gone}},
       "2 remis en place, 1 impossible : ~/b : n'est plus dans la Corbeille",
       22},
      {"both fail",
       {cleaned("~/a"), cleaned("~/b")},
       {{"~/a", taken}, {"~/b", gone}},
       "0 remis en place, 2 impossibles : ~/a : " + taken,
       42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::defaults::set("totalFreed", std::int64_t{42});
    rec = std::make_shared<Recorder>();
    script = std::make_shared<CleaningScript>();
    script->restoreFailures = c.failures;
    script->trashSize = 777;
    CleanSession session;
    // The session bears the name of the case, so finding it in the store proves that the history
    // was read for this case.
    session.id = c.name;
    script->histories = {{session}};
    auto store = makeStore();
    const std::size_t callsBefore = rec->calls.size();
    const std::size_t journalBefore = testsupport::journalRecords().size();

    statetest::await(store->restore(c.items));
    // The test doesn't assume that the reloaded history is in place when the restore's future
    // ends, so it waits for the list itself.
    statetest::awaitUntil([&] { return !store->sessions().empty(); });

    EXPECT_EQ(store->toast(), std::optional<std::string>(c.message));
    EXPECT_EQ(journalEventsFrom(journalBefore), (std::vector<std::string>{"message"}));
    EXPECT_EQ(store->trashSize(), 777);
    EXPECT_EQ(store->sessions().front().id, c.name);
    // Keeps the restore calls and cuts their 8-character prefix. Comparing them with the paths
    // asked for shows the order, and that a failure doesn't stop the rest: "~/c" is still tried
    // after "~/b" has failed.
    std::vector<std::string> restores;
    for (const std::string& call : callsFrom(callsBefore)) {
      if (call.starts_with("restore ")) restores.push_back(call.substr(8));
    }
    std::vector<std::string> asked;
    for (const CleanedItem& item : c.items) asked.push_back(item.path);
    EXPECT_EQ(restores, asked);
    EXPECT_EQ(rec->count("sessions"), 1u);
    EXPECT_EQ(rec->count("fileSize ~/.local/share/Trash/files"), 1u);
    // Failures to put back are told in the toast and do not enter the list of cleaning errors.
    EXPECT_TRUE(store->lastErrors().empty());
    EXPECT_EQ(store->totalFreed(), c.totalLeft);
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), std::optional<std::int64_t>(c.totalLeft));
  }
}

TEST_F(CleaningRoad, LoadHistoryReturnsAtOnceAndTheLastLoadToFinishWins) {
  CleanSession first;
  first.id = "held";
  CleanSession second;
  second.id = "quick";
  auto gate = std::make_shared<Gate>();
  // The reads take their answers in order, and the single gate holds the first read, so the second
  // can overtake it.
  script->histories = {{first}, {second}};
  script->historyGates = {gate};
  auto store = makeStore();

  store->loadHistory();  // its read is held
  EXPECT_TRUE(store->sessions().empty());
  // The first read must have begun before the second load is asked for; otherwise the two could
  // swap answers and the gate could hold the wrong one.
  statetest::awaitUntil([&] { return rec->count("sessions") == 1; });
  store->loadHistory();
  statetest::awaitUntil([&] { return !store->sessions().empty(); });
  EXPECT_EQ(store->sessions().front().id, "quick");
  gate->open();
  // The older read ends last and replaces the newer result: the store keeps the order in which
  // loads finish, not the order in which they were asked for.
  statetest::awaitUntil([&] { return store->sessions().front().id == "held"; });
  EXPECT_EQ(store->sessions().size(), 1u);
}

TEST_F(CleaningRoad, CleanedFilesComeBackFromTheTrashThroughTheRealHistory) {
  platform::defaults::set("permanentDelete", false);
  std::vector<Safety::Item> items;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const std::string path = env.inHome(std::string("Projects/") + name);
    fixtures::makeFile(path, 3000);
    items.push_back({path, Files::size(path)});
  }
  auto store = makeRealRoadStore();
  statetest::await(store->clean(items, "clean"));
  store->loadHistory();
  statetest::awaitUntil([&] { return !store->sessions().empty(); });
  ASSERT_EQ(store->sessions().size(), 1u);
  // A copy and not a reference, because putting items back reloads the history and replaces the
  // store's list while these items are still in use.
  const CleanSession session = store->sessions().front();
  ASSERT_EQ(session.items.size(), 3u);
  for (const CleanedItem& item : session.items) EXPECT_TRUE(item.restorable) << item.path;
  // Makes sure that the second item is b.txt before its file in the Trash is removed, as the
  // expectations below name it.
  ASSERT_EQ(session.items[1].path, "~/Projects/b.txt");
  // Removes b.txt from the Trash so that it can't be put back. The history stores the path with a
  // tilde, which unlink doesn't understand, hence the expansion.
  ASSERT_EQ(::unlink(Files::expandTilde(session.items[1].trashPath).c_str()), 0);
  const std::size_t journalBefore = testsupport::journalRecords().size();

  // The list is already filled, so waiting until it isn't empty would prove nothing. The spy is
  // set before the restore so that it catches the reload's signal.
  QSignalSpy reloaded(store.get(), &Store::sessionsChanged);
  statetest::await(store->restore(session.items));
  EXPECT_EQ(store->toast(), std::optional<std::string>(
                                "2 remis en place, 1 impossible : ~/Projects/b.txt : n'est plus dans la Corbeille"));
  EXPECT_TRUE(fixtures::exists(items[0].path));
  EXPECT_FALSE(fixtures::exists(items[1].path));
  EXPECT_TRUE(fixtures::exists(items[2].path));
  EXPECT_EQ(store->trashSize(), Files::size(env.inHome(".local/share/Trash/files")));
  // The putting back journals its own lines; the state object only tells the outcome, last.
  std::vector<std::string> events = journalEventsFrom(journalBefore);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "message");
  events.pop_back();
  // With the message taken off the end, the number of "restore" lines must equal the number of
  // lines left, so no other event slipped in.
  EXPECT_EQ(std::count(events.begin(), events.end(), "restore"), static_cast<std::ptrdiff_t>(events.size()));
  EXPECT_GE(events.size(), 2u);
  statetest::awaitUntil([&] { return reloaded.count() == 1; });
  // After the reload nothing can be put back: a.txt and c.txt are home again, and b.txt has left
  // the Trash.
  for (const CleanedItem& item : store->sessions().front().items) EXPECT_FALSE(item.restorable) << item.path;
}

// ---- threads ----

TEST_F(CleaningRoad, EngineCallsRunOffTheStoreThreadAndNotifyOnIt) {
  // A checked file, an unchecked tool and a checked tool that fails: the unchecked one must leave
  // no trace in the errors.
  const JunkList junk = {category("caches", {junkItem(env.inHome("Library/Caches/a"), 100, true)}),
                         category("tools", {junkItem(kBrew, 10, false), junkItem(kSim, 20, true)})};
  script->junk = junk;
  script->tools[kSim] = {false, "error"};
  script->batches = {{1, 100, {}}};
  script->histories = {{CleanSession{}}};
  script->trashSize = 64;
  auto store = makeStore();
  store->setJunk(junk);
  const std::size_t callsBefore = rec->calls.size();

  std::vector<QThread*> notified;
  for (auto signal : {&Store::junkChanged, &Store::trashSizeChanged, &Store::scanningJunkChanged,
                      &Store::sessionsChanged, &Store::toastChanged, &Store::lastErrorsChanged,
                      &Store::totalFreedChanged}) {
    // A direct connection runs the lambda on the thread that emits. A queued one would move it to
    // the store's thread and hide a signal sent from a worker.
    QObject::connect(store.get(), signal, store.get(), [&] { notified.push_back(QThread::currentThread()); },
                     Qt::DirectConnection);
  }
  statetest::await(store->cleanSelectedJunk());
  statetest::await(store->emptyTrash());
  statetest::await(store->restore({cleaned("~/a")}));
  // Emptying reads the history again, and so does putting back.
  EXPECT_EQ(rec->count("sessions"), 2u);
  EXPECT_FALSE(store->sessions().empty());

  // The tool's error outlives the emptying and the restore that follow, neither of which clears
  // the list.
  EXPECT_EQ(store->lastErrors(), (std::vector<std::string>{"sim-ios-17 : error"}));
  // Keeps the loop below from passing on an empty or nearly empty list.
  EXPECT_GE(notified.size(), 10u);
  for (QThread* t : notified) EXPECT_EQ(t, store->thread());
  // Likewise, there must be calls after the mark for the thread check to mean anything.
  ASSERT_GT(rec->threads.size(), callsBefore);
  for (std::size_t i = callsBefore; i < rec->threads.size(); ++i) {
    EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
  }
}

// ---- batches and quitting ----

TEST_F(CleaningRoad, WaitForIdleFinishesOnlyAfterTheHeldBatchesEnd) {
  auto firstGate = std::make_shared<Gate>();
  auto quickGate = std::make_shared<Gate>();
  script->batches = {{1, 5, {}}};
  script->batchGates = {firstGate};
  StoreServices s = statetest::fakeServices(rec, clock);
  statetest::addCleaningFakes(s, rec, script);
  // Set after the cleaning fakes are added, so that this version is the one in place. The recorder
  // is a member of the fixture, so its shared pointer is copied into the lambda under another
  // name.
  s.quickClean = [r = rec, quickGate](const std::string&) {
    r->note("quickClean");
    quickGate->wait();
    return Safety::Result{};
  };
  auto store = std::make_unique<Store>(s);
  EXPECT_TRUE(store->waitForIdle().isFinished());  // nothing running

  QFuture<void> first = store->clean({{env.inHome("a"), 5}}, "clean");
  statetest::awaitUntil([&] { return rec->count("trash ~/a") == 1; });  // the batch holds the home
  // Asked for while the batch is held, so this future has something to wait for, unlike the one
  // above, which was finished from the start.
  QFuture<void> idle = store->waitForIdle();
  statetest::spinEvents();
  EXPECT_FALSE(idle.isFinished());
  firstGate->open();
  statetest::await(first);
  // No further wait is needed: when the batch's own future ends, the idle future has ended too.
  EXPECT_TRUE(idle.isFinished());
  EXPECT_EQ(messagesFrom(0).size(), 1u);  // the outcome told before quitting

  // The quick clean is a batch as well.
  QFuture<Safety::Result> quick = store->quickClean("menubar");
  // The quick clean has to be inside its gate before idleness is asked for; this is the same order
  // as for the first batch.
  statetest::awaitUntil([&] { return rec->count("quickClean") == 1; });
  idle = store->waitForIdle();
  statetest::spinEvents();
  EXPECT_FALSE(idle.isFinished());
  quickGate->open();
  // This time the idle future is awaited and the quick clean is checked after it, which shows the
  // order from the other side.
  statetest::await(idle);
  EXPECT_TRUE(quick.isFinished());
  EXPECT_TRUE(store->waitForIdle().isFinished());
}

TEST_F(CleaningRoad, ABatchWaitsForAnotherBatchOfTheSameHome) {
  script->batches = {{1, 5, {}}};
  auto store = makeStore();
  auto other = std::make_unique<Safety::BatchLock>();  // the weekly job, say
  // Without the lock really held, the batch below would start at once and the test would show
  // nothing.
  ASSERT_TRUE(other->held());
  QFuture<void> done = store->clean({{env.inHome("a"), 5}}, "clean");
  statetest::spinEvents();
  EXPECT_EQ(rec->count("trash ~/a"), 0u);
  // The start is journaled after the lock is obtained, so a waiting batch leaves no line that
  // would make it look begun.
  EXPECT_TRUE(testsupport::journalEvents("clean_start").empty());
  // Destroying the lock releases the home, and the waiting batch goes on by itself, without a new
  // call.
  other.reset();
  statetest::await(done);
  EXPECT_EQ(testsupport::eventNames(testsupport::journalRecords()),
            (std::vector<std::string>{"clean_start", "clean_done", "message"}));
}

}  // namespace
