/*
 * Checks how the Store runs its assistant: asking a question, performing a proposal and clearing
 * the conversation. Rig holds a throw-away home, a manual clock, a call recorder and a fake
 * engine, and its services() wires them into the StoreServices from which each test builds a
 * Store. A test queues replies on the fake, asks, waits for the returned future, then compares the
 * Store's values with the memory file, the journal and what the fake was given. Replies must be
 * queued, and services replaced, before the call that uses them. The table tests build a Rig per
 * case, so no journal line or stored total passes from one case to the next.
 */
#include "FakeAssistant.hpp"
#include "FakeServices.hpp"
#include "FakeSpace.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using statetest::FakeAssistant;
using statetest::Gate;
using statetest::ManualClock;
using statetest::Recorder;

const std::string kCorrupt = "memory.corrupt.json";

// Asks Journal for its directory on every call, so the path is worked out while the test's own
// environment is in place and not at program start.
std::string corruptFile() { return Journal::dir() + "/" + kCorrupt; }

// lstat looks at the entry itself and never opens it, so a dangling link counts as present and a
// fifo cannot block the check. Any lstat failure reads as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// False for a missing entry, a fifo or a symbolic link. The fifo test relies on this to prove that
// the entry was replaced and not just written through.
bool isRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Rounds down to whole seconds, so two dates can be compared when one of them may have lost its
// fraction.
long long secondsOf(AdvisorMemory::Date d) {
  return std::chrono::floor<std::chrono::seconds>(d.time_since_epoch()).count();
}

// The events journaled from record `from` on.
std::vector<std::string> eventsFrom(std::size_t from) {
  // The clamp keeps the start iterator inside the list: with 3 names and `from` 5, min gives 3 and
  // the result is empty.
  auto names = testsupport::eventNames(testsupport::journalRecords());
  return {names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size())), names.end()};
}

// Notes every notification the assistant side emits and the thread it came on.
class NotifyWatch : public statetest::SignalLog {
 public:
  // The short names are what the tests compare with `names`, in order of arrival, so changing one
  // here changes the expected sequences.
  explicit NotifyWatch(Store& store) {
    watch(store, &Store::askingChanged, "asking");
    watch(store, &Store::proposalsChanged, "proposals");
    watch(store, &Store::memoryChanged, "memory");
    watch(store, &Store::sessionsChanged, "sessions");
    watch(store, &Store::sectionChanged, "section");
    watch(store, &Store::toastChanged, "toast");
    watch(store, &Store::totalFreedChanged, "totalFreed");
  }
};

// Processes the Store's events until the fake engine was called `n` times.
void awaitEngineCalls(Recorder& rec, std::size_t n) {
  // The Store carries out its steps on this thread, so blocking here would keep the question from
  // ever reaching the engine. The count runs from the start of the test: waiting for the second
  // question takes n = 2, not 1.
  while (rec.count("askAssistant") < n) {
    QCoreApplication::processEvents();
    QThread::yieldCurrentThread();
  }
}

// A throw-away home with the fakes of one Store.
struct Rig {
  // Every call gives a new StoreServices over the same recorder and fake. A test may overwrite
  // single functions in the result before it builds the Store.
  StoreServices services() {
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addFakeAssistant(s, fake);
    return s;
  }

  // Declared first, so the home exists before the other members are built and goes away after
  // them.
  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  // The initializer reads `rec`, so `rec` has to stay declared above it. Sharing one recorder puts
  // engine calls and service calls in a single ordered list.
  std::shared_ptr<FakeAssistant> fake = [this] {
    auto f = std::make_shared<FakeAssistant>();
    f->rec = rec;
    return f;
  }();
};

class Assistant : public ::testing::Test, public Rig {};

TEST_F(Assistant, TheContextCopiesTheStoreValues) {
  CleanSession session;
  session.id = "s1";
  fake->sessions = {session};
  StoreServices s = services();
  // The question's performance sample measures the same machine.
  s.systemSnapshot = [] {
    monitor::SystemSnapshot snapshot;
    // The value is widened to 64 bits before the shift. 16 << 30 is 17,179,869,184, which does not
    // fit a 32-bit int.
    snapshot.memTotal = std::uint64_t{16} << 30;
    return snapshot;
  };
  Store store(s);
  JunkCategory caches;
  caches.id = "caches";
  store.setJunk({caches});
  UpdateItem update;
  update.name = "Atlas";
  store.setUpdates({update});

  // Sessions and the snapshot are not set by the test; the question brings them in. Reading the
  // context before this future ends could miss both.
  statetest::await(store.ask("Quoi de neuf ?"));

  const ToolContext context = store.toolContext();
  ASSERT_EQ(context.junk.size(), 1u);
  EXPECT_EQ(context.junk[0].id, "caches");
  ASSERT_EQ(context.updates.size(), 1u);
  EXPECT_EQ(context.updates[0].name, "Atlas");
  ASSERT_EQ(context.sessions.size(), 1u);
  EXPECT_EQ(context.sessions[0].id, "s1");
  EXPECT_EQ(context.snapshot.memTotal, std::uint64_t{16} << 30);
  // What the test never supplied has to stay empty, which shows that the context is not filled
  // from anywhere else.
  EXPECT_TRUE(context.processes.empty() && context.spaceMap.empty() && context.startup.empty() &&
              context.loginApps.empty() && context.appTrust.empty() && context.profile.empty() &&
              context.favorites.empty());
  // The engine answered from the same copy, the loaded sessions included.
  ASSERT_EQ(fake->contexts.size(), 1u);
  EXPECT_EQ(fake->contexts[0].junk.size(), 1u);
  EXPECT_EQ(fake->contexts[0].sessions.size(), 1u);
  EXPECT_EQ(fake->contexts[0].snapshot.memTotal, context.snapshot.memTotal);
}

TEST_F(Assistant, BlankQuestionsChangeNothing) {
  // Leaves one proposal, one remembered question and one journal line behind, so that a blank
  // question has something it could wrongly clear or extend.
  fake->add({"Première.", {Proposal::open(Section::storage)}});
  Store store(services());
  statetest::await(store.ask("Bonjour"));
  const std::string memoryBefore = fixtures::readFile(AdvisorMemory::file());
  const std::size_t journaled = testsupport::journalRecords().size();
  // The spies start after the real question, so their expected count is zero.
  QSignalSpy asking(&store, &Store::askingChanged);
  QSignalSpy proposals(&store, &Store::proposalsChanged);

  // The strings are UTF-8. The last one holds U+2000, U+200A, U+202F, U+205F, U+1680, U+2029 and a
  // form feed, so a check for ASCII blanks alone would let it through as a question.
  const char* blanks[] = {
      "",
      "   ",
      " \n\t\r\n",
      "\xC2\xA0\xC2\xA0",                       // U+00A0 no-break spaces
      "\xE3\x80\x80\xE2\x80\xA8\xC2\x85\x0B",  // U+3000, U+2028, U+0085, vertical tab
      "\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80\xE2\x80\xA9\x0C",
  };
  for (const char* blank : blanks) {
    SCOPED_TRACE(testing::PrintToString(std::string(blank)));
    QFuture<void> f = store.ask(blank);
    // The future is already finished when ask returns, so the refusal happens inside the call. The
    // events are then processed to let any work queued by mistake show itself.
    EXPECT_TRUE(f.isFinished());
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.asking());
  }
  EXPECT_EQ(asking.count(), 0);
  EXPECT_EQ(proposals.count(), 0);
  EXPECT_EQ(store.proposals(), ProposalList{Proposal::open(Section::storage)});
  EXPECT_EQ(rec->count("askAssistant"), 1u);
  EXPECT_EQ(testsupport::journalRecords().size(), journaled);
  EXPECT_EQ(fixtures::readFile(AdvisorMemory::file()), memoryBefore);
  EXPECT_EQ(store.memory().questions.size(), 1u);
}

TEST_F(Assistant, TheQuestionIsTrimmedEverywhere) {
  struct Case {
    const char* asked;
    const char* kept;
  };
  const Case cases[] = {
      {"  Pourquoi mon Mac rame ?\n", "Pourquoi mon Mac rame ?"},
      {"\xC2\xA0\xC2\xA0Mon Mac\xC2\xA0rame\xE3\x80\x80", "Mon Mac\xC2\xA0rame"},  // inner U+00A0 stays
      {"\t\r\nA  B\xE2\x80\xA9", "A  B"},
      {"\xE2\x80\x8B x ", "\xE2\x80\x8B x"},  // U+200B is not white space
      {"é\n", "é"},
      {"x", "x"},
  };
  // One Store serves all cases, so questions pile up in its memory and `back()` is the one just
  // asked.
  Store store(services());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    fake->add({std::string("Réponse à ") + c.kept, {}});
    statetest::await(store.ask(c.asked));
    // The trimmed text has to be the same in four places: what the engine receives, the Store's
    // memory, the journal and, after the loop, the file. Trimming only on the way to the engine
    // would fail the other checks.
    EXPECT_EQ(fake->questions.back(), c.kept);
    EXPECT_EQ(store.memory().questions.back().question, c.kept);
    EXPECT_EQ(store.memory().questions.back().answer, std::string("Réponse à ") + c.kept);
    const auto lines = testsupport::journalEvents("assistant_question");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["question"], c.kept);
    EXPECT_EQ(lines.back()["answer"], std::string("Réponse à ") + c.kept);
    EXPECT_EQ(lines.back().size(), 5u);  // event, time, version, question, answer
  }
  // Read back from disk: one saved question for each case, none merged or lost.
  EXPECT_EQ(AdvisorMemory::load().questions.size(), std::size(cases));
}

TEST_F(Assistant, ASecondQuestionWhileOneRunsIsDropped) {
  // The closed gate holds the fake engine inside its answer, which keeps the first question
  // running for as long as the test needs.
  fake->gate = std::make_shared<Gate>();
  fake->add({"Réponse lente.", {Proposal::cleanSafe()}});
  Store store(services());
  // Watching starts before the question so that both changes of `asking` are seen, at the start
  // and at the end. The sessions are notified although the fake loads an empty list.
  NotifyWatch notes(store);

  QFuture<void> first = store.ask("Première question");
  EXPECT_TRUE(store.asking());
  // The journal length is read only once the engine has been entered, so the comparison after the
  // second question covers that question alone.
  awaitEngineCalls(*rec, 1);
  const std::size_t journaled = testsupport::journalRecords().size();

  QFuture<void> second = store.ask("Deuxième question");
  // A dropped question gives a finished future and no error, and leaves `asking` true for the one
  // still running.
  EXPECT_TRUE(second.isFinished());
  EXPECT_TRUE(store.asking());
  EXPECT_EQ(testsupport::journalRecords().size(), journaled);

  // Must come before the wait: the first question cannot end while the gate is closed.
  fake->gate->open();
  statetest::await(first);
  EXPECT_FALSE(store.asking());
  EXPECT_EQ(rec->count("askAssistant"), 1u);
  EXPECT_EQ(fake->questions, std::vector<std::string>{"Première question"});
  EXPECT_EQ(store.proposals(), ProposalList{Proposal::cleanSafe()});
  ASSERT_EQ(store.memory().questions.size(), 1u);
  EXPECT_EQ(store.memory().questions[0].answer, "Réponse lente.");
  const auto lines = testsupport::journalEvents("assistant_question");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["question"], "Première question");

  // The steps in order, each on the Store's thread; the engines elsewhere.
  EXPECT_EQ(notes.names,
            (std::vector<std::string>{"asking", "sessions", "proposals", "memory", "asking"}));
  for (QThread* t : notes.threads) EXPECT_EQ(t, store.thread());
  ASSERT_FALSE(rec->calls.empty());
  for (std::size_t i = 0; i < rec->calls.size(); ++i) {
    if (rec->calls[i] == "askAssistant" || rec->calls[i] == "sessions") {
      // The test body runs on the Store's thread, so a call noted with this id would have blocked
      // the Store while it worked.
      EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
    }
  }
}

TEST_F(Assistant, KeepsTheLastThirtyQuestions) {
  AdvisorMemory::update([](AdvisorMemory& m) {
    // Fills the memory to its limit with q0 to q29. The new question makes 31, so q0 is dropped
    // and q1 becomes the oldest.
    for (int i = 0; i < 30; ++i) m.questions.push_back({m.firstSeen, "q" + std::to_string(i), "r"});
  });
  Store store(services());
  statetest::await(store.ask("nouvelle"));
  // Checks the Store's copy and the file alike, since trimming only one of them would let the two
  // drift apart.
  for (const AdvisorMemory& m : {store.memory(), AdvisorMemory::load()}) {
    ASSERT_EQ(m.questions.size(), 30u);
    EXPECT_EQ(m.questions.front().question, "q1");
    EXPECT_EQ(m.questions.back().question, "nouvelle");
  }
}

TEST_F(Assistant, SessionsAreLoadedWhileThereAreNone) {
  Store store(services());
  statetest::await(store.ask("un"));
  statetest::await(store.ask("deux"));
  EXPECT_EQ(rec->count("sessions"), 2u);  // no cleaning yet: loaded for every question
  EXPECT_TRUE(store.sessions().empty());

  CleanSession session;
  session.id = "s";
  fake->sessions = {session};
  // The third question still finds the Store's list empty and loads, which brings the count to 3.
  // The fourth finds one session and does not load again.
  statetest::await(store.ask("trois"));
  statetest::await(store.ask("quatre"));
  EXPECT_EQ(rec->count("sessions"), 3u);
  EXPECT_EQ(store.sessions().size(), 1u);
}

TEST_F(Assistant, EveryAnswerReplacesTheProposals) {
  fake->add({"a", {Proposal::open(Section::storage), Proposal::cleanSafe()}});
  // A reply without proposals still counts as an answer: it empties the list and notifies, hence
  // two changes for two questions.
  fake->add({"b", {}});
  Store store(services());
  QSignalSpy changed(&store, &Store::proposalsChanged);
  statetest::await(store.ask("un"));
  EXPECT_EQ(store.proposals(), (ProposalList{Proposal::open(Section::storage), Proposal::cleanSafe()}));
  statetest::await(store.ask("deux"));
  EXPECT_TRUE(store.proposals().empty());
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(Assistant, TheFirstQuestionCreatesTheMemoryFile) {
  Store store(services());
  ASSERT_FALSE(exists(AdvisorMemory::file()));
  // Floored because the saved date may hold whole seconds only: a first question at 10.7 s saved
  // as 10 would otherwise seem to come before the test began.
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  statetest::await(store.ask("Bonjour"));
  const auto after = std::chrono::system_clock::now();

  const AdvisorMemory saved = AdvisorMemory::load();
  ASSERT_EQ(saved.questions.size(), 1u);
  EXPECT_EQ(saved.questions[0].question, "Bonjour");
  // The question's date comes from the manual clock, while `firstSeen` is held between two
  // readings of the system clock. The two must not be compared with each other.
  EXPECT_EQ(secondsOf(saved.questions[0].date), secondsOf(clock.clock().now()));
  EXPECT_GE(saved.firstSeen, before);
  EXPECT_LE(saved.firstSeen, after);
  EXPECT_EQ(secondsOf(store.memory().firstSeen), secondsOf(saved.firstSeen));
  EXPECT_EQ(store.memory().questions.size(), 1u);
  EXPECT_FALSE(exists(corruptFile()));
}

TEST_F(Assistant, AFifoInPlaceOfTheMemoryHangsNeitherCreationNorAQuestion) {
  // mkfifo does not create parent directories, and nothing else has made this one yet.
  std::filesystem::create_directories(Journal::dir());
  ASSERT_EQ(::mkfifo(AdvisorMemory::file().c_str(), 0600), 0);
  StoreServices s = services();
  // Uses the real loader, so that building the Store meets the fifo. A plain blocking open for
  // reading would wait there for a writer that never comes.
  s.loadMemory = [] { return AdvisorMemory::load(); };
  Store store(s);
  EXPECT_TRUE(store.memory().questions.empty());

  statetest::await(store.ask("Encore là ?"));
  EXPECT_FALSE(store.asking());
  // Saving the question put a regular file in the fifo's place, and the next line reads it back.
  EXPECT_TRUE(isRegular(AdvisorMemory::file()));
  EXPECT_EQ(AdvisorMemory::load().questions.size(), 1u);
  EXPECT_FALSE(exists(corruptFile()));  // nothing was read, nothing to keep
}

TEST_F(Assistant, ASnapshotAnotherWriterAddsDuringTheQuestionSurvives) {
  // An entry that was there before the Store is built. It has to survive next to the snapshot
  // written later.
  AdvisorMemory::update([](AdvisorMemory& m) { m.dismissed["Vider la corbeille"] = m.firstSeen; });
  StoreServices s = services();
  s.loadMemory = [] { return AdvisorMemory::load(); };
  // The advisor's analysis records its hourly measure while the engine runs.
  fake->during = [] { AdvisorMemory::update([](AdvisorMemory& m) { m.record(42'000'000'000, 7); }); };
  Store store(s);
  // The Store's copy predates the snapshot. Writing that copy back after the answer would erase
  // what the other writer added, so the save has to start from the file as it is by then.
  EXPECT_TRUE(store.memory().snapshots.empty());

  statetest::await(store.ask("Et l'espace libre ?"));
  // Each copy must hold all three: the old dismissal, the snapshot written during the question and
  // the question itself.
  for (const AdvisorMemory& m : {store.memory(), AdvisorMemory::load()}) {
    ASSERT_EQ(m.snapshots.size(), 1u);
    EXPECT_EQ(m.snapshots[0].diskFree, 42'000'000'000);
    EXPECT_EQ(m.dismissed.count("Vider la corbeille"), 1u);
    ASSERT_EQ(m.questions.size(), 1u);
    EXPECT_EQ(m.questions[0].question, "Et l'espace libre ?");
  }
}

TEST_F(Assistant, AnUndecodableMemoryIsKeptOnceBeforeItIsReplaced) {
  // The closing brace is missing, so the text cannot be parsed as JSON. The same bytes are
  // expected in the kept copy.
  fixtures::writeFile(AdvisorMemory::file(), "{\"firstSeen\": \"hier\"");
  StoreServices s = services();
  s.loadMemory = [] { return AdvisorMemory::load(); };
  Store store(s);
  EXPECT_FALSE(exists(corruptFile()));  // reading writes nothing

  statetest::await(store.ask("un"));
  EXPECT_EQ(fixtures::readFile(corruptFile()), "{\"firstSeen\": \"hier\"");
  EXPECT_EQ(AdvisorMemory::load().questions.size(), 1u);

  statetest::await(store.ask("deux"));  // the file decodes now: the copy stays as it was
  EXPECT_EQ(fixtures::readFile(corruptFile()), "{\"firstSeen\": \"hier\"");
  EXPECT_EQ(AdvisorMemory::load().questions.size(), 2u);

  std::size_t copies = 0;
  // Looks for any name containing "corrupt", so a second copy under a numbered or dated name would
  // be counted too.
  for (const auto& entry : std::filesystem::directory_iterator(Journal::dir())) {
    if (entry.path().filename().string().find("corrupt") != std::string::npos) ++copies;
  }
  EXPECT_EQ(copies, 1u);
}

// Asks once so that the Store holds `proposals`; returns the journal length.
std::size_t holdProposals(Store& store, FakeAssistant& fake, ProposalList proposals) {
  // The reply is queued before the question because the engine takes it while ask runs.
  fake.add({"Voici.", std::move(proposals)});
  statetest::await(store.ask("Que faire ?"));
  // Measured after the answer, so the question's own line is left out and eventsFrom() begins with
  // the click.
  return testsupport::journalRecords().size();
}

TEST(AssistantPerform, ByCase) {
  struct Case {
    const char* name;
    Proposal proposal;
    std::int64_t cleanFreed;
    std::vector<std::string> events;
    std::string label;
    OptionalText toast;
    Section section;
  };
  // A new Store shows Section::smart. Opening that section therefore journals the click but no
  // `open_section`, and the cases that open nothing end there as well.
  const Case cases[] = {
      {"open another section", Proposal::open(Section::storage), 0, {"ai_proposal_clicked", "open_section"},
       "Ouvrir « Stockage »", std::nullopt, Section::storage},
      {"open the section shown", Proposal::open(Section::smart), 0, {"ai_proposal_clicked"},
       "Ouvrir « Analyse intelligente »", std::nullopt, Section::smart},
      {"a folder that is not in the space map", Proposal::deleteFolder("/nulle/part/ancien", 1'200'000), 0,
       {"ai_proposal_clicked"}, "Supprimer ancien (1,2\u00a0Mo)", std::nullopt, Section::smart},
      {"a safe clean that frees nothing", Proposal::cleanSafe(), 0, {"ai_proposal_clicked", "message"},
       "Lancer le nettoyage sans risque", "Rien à nettoyer.", Section::smart},
      {"a safe clean that frees 1,500,000 bytes", Proposal::cleanSafe(), 1'500'000,
       {"ai_proposal_clicked", "message"}, "Lancer le nettoyage sans risque",
       "1,5\u00a0Mo nettoyé sans risque.", Section::smart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps the journal to a single click and the stored total at the
    // value set below.
    Rig rig;
    auto& fake = rig.fake;
    // Stored before the Store is built, so that the total starts at 1000. The last case then ends
    // at 1000 + 1,500,000 = 1,501,000.
    platform::defaults::set("totalFreed", std::int64_t{1000});
    // One item, the freed bytes and an error text. No expected toast mentions the error, even in
    // the case where nothing was freed.
    fake->cleanResult = {1, c.cleanFreed, {"une erreur que personne ne voit"}};
    fake->cleanReasons.clear();
    Store store(rig.services());
    const Proposal other = Proposal::open(Section::history);
    // The clicked proposal is listed on both sides of another one. Removing only the first match
    // would leave a copy behind, and clearing the list would lose `other`.
    const std::size_t from = holdProposals(store, *fake, {c.proposal, other, c.proposal});
    NotifyWatch notes(store);

    statetest::await(store.perform(c.proposal));

    // The clicked proposal and its equals are gone first, the others stay.
    ASSERT_FALSE(notes.names.empty());
    // The list changes before anything else is notified, so the proposal is already gone when its
    // action starts.
    EXPECT_EQ(notes.names.front(), "proposals");
    EXPECT_EQ(store.proposals(), ProposalList{other});
    EXPECT_EQ(eventsFrom(from), c.events);
    const auto clicked = testsupport::journalEvents("ai_proposal_clicked");
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0]["label"], c.label);
    EXPECT_EQ(clicked[0].size(), 4u);  // event, time, version, label
    EXPECT_EQ(store.toast(), c.toast);
    EXPECT_EQ(store.section(), c.section);
    const bool cleans = std::holds_alternative<Proposal::CleanSafe>(c.proposal.action);
    EXPECT_EQ(fake->cleanReasons, cleans ? std::vector<std::string>{"assistant"} : std::vector<std::string>{});
    // The quick clean stored its addition; the Store shows the stored total.
    EXPECT_EQ(store.totalFreed(), 1000 + c.cleanFreed);
    for (QThread* t : notes.threads) EXPECT_EQ(t, store.thread());
  }
}

TEST(AssistantPerform, AFolderProposalOnlyNamesAMeasuredFolder) {
  using Level = SpaceRisk::Level;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Level>> map;  // relative to the home
    std::string proposed;                            // relative to the home
    // Given to the proposal only. The measured size is 5000 in every case, which lets the journal
    // show which of the two was used.
    std::int64_t proposedSize;
    bool removed;
  };
  // The refusals differ in cause: a keep level, a first match that says keep although a later one
  // says safe, a path the removal rule protects even when marked safe, a path that was never
  // measured, and a trailing slash that makes the text differ.
  const Case cases[] = {
      {"a measured folder goes", {{"Projets/ancien", Level::safe}}, "Projets/ancien", 5000, true},
      {"the size is not compared", {{"Projets/ancien", Level::safe}}, "Projets/ancien", 1, true},
      {"a folder to review goes", {{"Projets/ancien", Level::review}}, "Projets/ancien", 5000, true},
      {"a folder marked keep stays", {{"Projets/ancien", Level::keep}}, "Projets/ancien", 5000, false},
      {"only the first equal path counts", {{"Projets/ancien", Level::keep}, {"Projets/ancien", Level::safe}},
       "Projets/ancien", 5000, false},
      {"a folder the removal rule refuses stays", {{"Documents", Level::safe}}, "Documents", 5000, false},
      {"a path outside the map does nothing", {{"Projets/autre", Level::safe}}, "Projets/ancien", 5000, false},
      {"the path is compared as text", {{"Projets/ancien", Level::safe}}, "Projets/ancien/", 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The real Safety::trash runs below and moves folders, so this check has to come before any
    // file is made or removed.
    ZELVAN_REQUIRE_THROWAWAY_HOME();
    auto space = std::make_shared<statetest::SpaceFakes>();
    ResultCache::Loaded cached;
    cached.report = statetest::reportOf(1'000'000, {"Documents"});
    for (const auto& [rel, level] : c.map) {
      fixtures::makeFile(rig.env.inHome(rel + "/data.bin"), 5000);
      cached.map.push_back(statetest::entry(rig.env.inHome(rel), 5000, level));
    }
    space->cached = cached;
    StoreServices s = rig.services();
    statetest::addSpaceFakes(s, rig.rec, space);
    // Replaces the fake removal with the real one, so that the removal rule takes part in the
    // result and the folder really leaves the disk.
    s.trash = [](const std::vector<Safety::Item>& items) { return Safety::trash(items); };
    Store store(s);
    const Proposal proposal = Proposal::deleteFolder(rig.env.inHome(c.proposed), c.proposedSize);
    // The question restores the measured map from the cache before the
    // engine reads it.
    const std::size_t from = holdProposals(store, *rig.fake, {proposal});
    ASSERT_EQ(store.spaceMap().size(), c.map.size());
    EXPECT_EQ(rig.fake->contexts.back().spaceMap.size(), c.map.size());

    statetest::await(store.perform(proposal));

    // The folder looked at is the first one in the map, not the one proposed. For the path outside
    // the map this shows that the measured neighbour was left alone.
    const std::string folder = rig.env.inHome(c.map.front().first);
    EXPECT_EQ(exists(folder), !c.removed);
    EXPECT_TRUE(store.proposals().empty());
    if (c.removed) {
      EXPECT_EQ(eventsFrom(from), (std::vector<std::string>{"ai_proposal_clicked", "clean_start", "trash_item",
                                                            "clean_done", "message"}));
      const auto start = testsupport::journalEvents("clean_start");
      ASSERT_EQ(start.size(), 1u);
      EXPECT_EQ(start[0]["reason"], "space_map");
      EXPECT_EQ(start[0]["count"], 1);
      EXPECT_EQ(start[0]["total"], 5000);  // the measured size, not the proposed one
      // The cases that remove a folder have a map of one entry, so dropping the removed folder
      // leaves it empty.
      EXPECT_TRUE(store.spaceMap().empty());
    } else {
      // A refused folder leaves the click as its only trace: no removal starts, the map keeps its
      // entries and no toast appears.
      EXPECT_EQ(eventsFrom(from), std::vector<std::string>{"ai_proposal_clicked"});
      EXPECT_EQ(store.spaceMap().size(), c.map.size());
      EXPECT_EQ(store.toast(), std::nullopt);
    }
  }
}

TEST_F(Assistant, ASafeCleanRunsOffTheStoreThreadAndASecondClickWhileItRunsIsRefused) {
  fake->cleanResult = {3, 2'000'000, {}};
  Store store(services());
  // The Store holds no proposals here; performing one does not require it to be in the list. The
  // removal is marked as running before this call returns, which is why the next one is refused at
  // once.
  QFuture<void> first = store.perform(Proposal::cleanSafe());
  QFuture<void> second = store.perform(Proposal::cleanSafe());
  EXPECT_TRUE(second.isFinished());  // one removal at a time
  statetest::await(first);
  EXPECT_EQ(rec->count("quickClean"), 1u);
  for (std::size_t i = 0; i < rec->calls.size(); ++i) {
    if (rec->calls[i] == "quickClean") {
      EXPECT_NE(rec->threads[i], std::this_thread::get_id());
    }
  }
  EXPECT_EQ(testsupport::journalEvents("message").size(), 1u);
  // The refused click is not journaled either, so the journal shows one click and one message for
  // the one clean.
  EXPECT_EQ(testsupport::journalEvents("ai_proposal_clicked").size(), 1u);
  EXPECT_EQ(store.totalFreed(), 2'000'000);
  // The participle is plural from 2 on; the table above expects the singular for 1,5.
  EXPECT_EQ(store.toast(), "2\u00a0Mo nettoyés sans risque.");
}

TEST_F(Assistant, ClearingForgetsTheConversationAndTheProposals) {
  fake->add({"a", {Proposal::cleanSafe()}});
  Store store(services());
  statetest::await(store.ask("un"));
  ASSERT_FALSE(store.proposals().empty());

  store.clearAssistant();
  EXPECT_TRUE(store.proposals().empty());
  statetest::await(store.ask("deux"));
  // Holds the length of the history handed to the engine at each call. The second zero shows that
  // the exchange was forgotten; without clearing it would be 1, as in the next test.
  EXPECT_EQ(fake->historyAtCall, (std::vector<std::size_t>{0, 0}));
}

TEST_F(Assistant, ClearingDuringAQuestionWaitsForItsEnd) {
  Store store(services());
  statetest::await(store.ask("un"));  // the conversation holds one exchange

  fake->gate = std::make_shared<Gate>();
  fake->add({"b", {Proposal::open(Section::apps)}});
  QFuture<void> running = store.ask("deux");
  // Waits for the second call because "un" already counted as the first. Clearing before the
  // engine is entered would not test the case of a running answer.
  awaitEngineCalls(*rec, 2);
  store.clearAssistant();
  EXPECT_TRUE(store.asking());
  fake->gate->open();
  statetest::await(running);

  // The answer is kept and journaled, then the conversation is forgotten.
  EXPECT_EQ(store.memory().questions.back().answer, "b");
  EXPECT_EQ(testsupport::journalEvents("assistant_question").size(), 2u);
  EXPECT_TRUE(store.proposals().empty());
  fake->gate.reset();
  statetest::await(store.ask("trois"));
  // The running question still had the one earlier exchange. The third starts from zero, so the
  // delayed clearing removed both that exchange and the answer that ended after it was requested.
  EXPECT_EQ(fake->historyAtCall, (std::vector<std::size_t>{0, 1, 0}));
}

}  // namespace
