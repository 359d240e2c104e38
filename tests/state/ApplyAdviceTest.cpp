// Applying and dismissing advice, the memory file they change, and the
// threads the advisor's work runs on.
#include "FakeAdvisor.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/ProcFs.hpp"
#include "platform/Uuid.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>

namespace {

using namespace std::chrono_literals;
using statetest::makeAdvice;

// Puts chosen advice into a store's report by way of a real run, then wipes the recorder, so that
// a test sees only the calls made by applying or dismissing.
class ApplyAdvice : public statetest::AdvisorStoreTest {
 protected:
  // A store whose advisor report holds `list`, in that order.
  std::unique_ptr<Store> storeWith(const std::vector<Advice>& list) {
    StoreServices s = services();
    // The replacement goes into the services before the store is built from them. It sends real
    // signals, so only a test that owns the target process turns it on.
    if (realStop) s.stopProcess = [](const monitor::ProcInfo& p) { monitor::ProcessMonitor::stop(p); };
    fakes->analysis.advice = list;
    auto store = std::make_unique<Store>(s);
    statetest::runAdvisor(*store, clock);
    // Not fatal, because an ASSERT macro cannot be used in a function that returns a value. It
    // would also catch space advice slipping into the list.
    EXPECT_EQ(store->advisor().advice.size(), list.size());
    std::lock_guard lock(rec->mutex);
    rec->calls.clear();
    // Calls and threads are parallel lists and have to be emptied together.
    rec->threads.clear();
    return store;
  }

  // Read by storeWith, so it must be set before that call.
  bool realStop = false;
};

// One row for each kind of action: the services it calls, whether it is remembered, whether it
// leaves the report, what it tells the user and where it leads.
TEST_F(ApplyAdvice, EachActionAsItsTableSays) {
  const LoginApp notes{"Notes Rapides", "/Applications/Notes Rapides.app"};
  monitor::StartupItem agent;
  agent.label = "com.exemple.agent";
  agent.plist = env.inHome("Library/LaunchAgents/com.exemple.agent.plist");
  monitor::ProcInfo process;
  process.id = 4242;
  process.name = "Gourmand";
  process.startTime = 987654;
  process.mine = true;
  // The second folder is marked keep and must be dropped before removal. That is why the table
  // expects a single trashed item and 1,2 Mo, and the journal 1'200'000 bytes.
  const SpaceList folders = {
      {platform::newUuidString(), env.inHome("Library/Caches/vieux"), 1'200'000, {SpaceRisk::Level::safe, "Cache"}},
      {platform::newUuidString(), env.inHome("Documents"), 9'000'000, {SpaceRisk::Level::keep, "Tes documents"}}};
  using Calls = std::multiset<std::string>;
  struct Case {
    const char* title;
    Advice::Action action;
    // The answer of the login item removal. It is false in one row only, and even there the advice
    // is remembered and taken out; the message alone differs.
    bool loginRemoved;
    Calls calls;  // every service call the action makes, start-up reloads included
    // Whether the title is entered among the applied ones, both in the memory file and in the
    // store's copy.
    bool remembered;
    bool takenOut;
    std::optional<std::string> toast;
    Section section;
  };
  // Calls are compared as a multiset: their order is free, as they come from several threads, but
  // their number is not. The agent row, for example, needs listStartup twice.
  const Case cases[] = {
      {"Retirer Notes", notes, true, {"removeLoginApp Notes Rapides", "updateMemory", "listStartup"}, true, true,
       "« Notes Rapides » ne s'ouvrira plus au démarrage.", Section::smart},
      {"Retirer Notes (refusé)", notes, false, {"removeLoginApp Notes Rapides", "updateMemory", "listStartup"}, true,
       true,
       "Impossible de retirer « Notes Rapides ». Autorise Zelvan Clean pour « Événements système » dans Réglages > "
       "Confidentialité > Automatisation.",
       Section::smart},
      {"Couper l'agent", agent, true,
       {"setStartup com.exemple.agent off", "listStartup", "updateMemory", "listStartup"}, true, true,
       "« com.exemple.agent » ne se lancera plus au démarrage.", Section::smart},
      {"Quitter Gourmand", process, true, {"stopProcess", "listStartup"}, false, true, std::nullopt, Section::smart},
      {"Supprimer des dossiers", folders, true,
       {"trash 1", "permanentDelete", "pathExists", "saveResultCache", "snapshot", "health", "processes",
        "updateMemory", "listStartup"},
       true, true,
       "1,2\u00a0Mo envoyé à la Corbeille (1 élément). Vide-la depuis l'Historique pour récupérer l'espace.",
       Section::smart},
      {"Voir le stockage", Section::storage, true, {}, false, false, std::nullopt, Section::storage},
      {"Redémarrer", Advice::Restart{}, true, {"restart"}, false, false, std::nullopt, Section::smart},
      {"Rien", Advice::None{}, true, {}, false, false, std::nullopt, Section::smart},
  };
  std::vector<std::string> appliedTitles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Advice target = makeAdvice(c.title, c.action);
    // Placed ahead of the target. It must survive each action and keep its place, which shows that
    // only the applied advice is removed.
    const Advice bystander = makeAdvice("Autre conseil", Advice::None{});
    perf->removalWorks = c.loginRemoved;
    auto store = storeWith({bystander, target});
    // One second on from the run, so that a date taken from the run instead of from the moment of
    // applying would show up below.
    clock.advance(1000);
    statetest::await(store->apply(target));
    appliedTitles.push_back(c.title);
    // The start-up reload and the agent switch are not awaited.
    ASSERT_TRUE(perftest::waitFor([&] {
      // The predicate runs again and again while workers may still be adding calls, so each look
      // takes the lock. Calls and toast are tested together because either may come last.
      std::lock_guard lock(rec->mutex);
      return Calls(rec->calls.begin(), rec->calls.end()) == c.calls && store->toast() == c.toast;
    })) << testing::PrintToString(rec->calls) << " " << store->toast().value_or("");

    EXPECT_EQ(store->section(), c.section);
    // Without removal both ids stay, in their original order.
    const std::vector<std::string> left =
        c.takenOut ? std::vector<std::string>{bystander.id} : std::vector<std::string>{bystander.id, target.id};
    EXPECT_EQ(statetest::ids(store->advisor()), left);
    const AdvisorMemory memory = AdvisorMemory::load();
    if (c.remembered) {
      // Fatal, because the lookup in the next statement throws when the title is missing.
      ASSERT_EQ(memory.applied.count(c.title), 1u);
      EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(memory.applied.at(c.title)),
                std::chrono::floor<std::chrono::seconds>(now()));
      // The store's own copy has to follow the file, not just the file itself.
      EXPECT_EQ(store->memory().applied.count(c.title), 1u);
    } else {
      EXPECT_EQ(memory.applied.count(c.title), 0u);
    }
    if (std::holds_alternative<monitor::ProcInfo>(c.action)) {
      std::lock_guard lock(fakes->mutex);
      // The fake collects over all rows, and the table holds a single process action, so one
      // record is the total.
      ASSERT_EQ(fakes->stopped.size(), 1u);  // the whole record
      EXPECT_EQ(fakes->stopped[0].id, 4242);
      EXPECT_EQ(fakes->stopped[0].startTime, 987654u);
      EXPECT_TRUE(fakes->stopped[0].mine);
    }
    store.reset();  // waits for its work: nothing more was called
    std::lock_guard lock(rec->mutex);
    // The same comparison again, now that no work is left. It catches a surplus call made after
    // the poll above had already been satisfied.
    EXPECT_EQ(Calls(rec->calls.begin(), rec->calls.end()), c.calls);
  }
  // The folders went through the removal road, the one marked keep left out.
  const auto starts = testsupport::journalEvents("clean_start");
  // Only the folder row may start a cleaning, so one line stands for the whole table.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].value("reason", ""), "space_map");
  EXPECT_EQ(starts[0].value("count", 0), 1);
  EXPECT_EQ(starts[0].value("total", 0), 1'200'000);
  std::vector<std::string> journaled;
  for (const auto& line : testsupport::journalEvents("advice_applied")) journaled.push_back(line.value("title", ""));
  // Each action is journaled, in the order applied, even those that are not remembered and the one
  // that does nothing.
  EXPECT_EQ(journaled, appliedTitles);
}

// A process id can be given to another process once its owner has ended. The start time tells the
// two apart, so a record whose start time does not match must not lead to a signal.
TEST_F(ApplyAdvice, AStaleProcessRecordSendsNothing) {
  realStop = true;
  struct Case {
    const char* what;
    std::uint64_t startShift;  // added to the real start time
    bool ends;
  };
  // A shift of 1 makes the record describe a process that is not there, under an id that is. A
  // shift of 0 describes the child itself.
  for (const Case& c : {Case{"another start time: nothing sent", 1, false}, Case{"the very process: SIGTERM", 0, true}}) {
    SCOPED_TRACE(c.what);
    // A real child process, because the real stop function is in use here and looks at the live
    // system.
    fixtures::FakeProcess child(env.inHome("bin/gourmand"));
    ASSERT_TRUE(child.started());
    auto stat = platform::procfs::taskStat(child.pid(), "/proc");
    ASSERT_TRUE(stat);
    monitor::ProcInfo p;
    p.id = child.pid();
    p.name = "gourmand";
    p.mine = true;
    p.startTime = stat->startTime + c.startShift;
    const Advice quit = makeAdvice("Quitter gourmand", p);
    auto store = storeWith({quit});
    statetest::await(store->apply(quit));

    // The end of the child is awaited and its cause compared: it must be SIGTERM and no harsher
    // signal.
    if (c.ends) {
      EXPECT_EQ(child.waitForEnd(), SIGTERM);
    } else {
      EXPECT_TRUE(child.runsWithoutPendingTerm());
    }
    // The advice leaves the report either way, silently, and is not remembered.
    EXPECT_TRUE(store->advisor().advice.empty());
    EXPECT_FALSE(store->toast());
    EXPECT_EQ(AdvisorMemory::load().applied.count("Quitter gourmand"), 0u);
  }
  // Both attempts are journaled, including the one that sent nothing.
  EXPECT_EQ(testsupport::journalEvents("stop_process").size(), 2u);
}

// The report is keyed by id and the memory by title. Two pieces of advice with one title therefore
// leave the report one at a time but share a single remembered entry.
TEST_F(ApplyAdvice, DismissTakesOutThatIdAndRecordsTheTitle) {
  const Advice first = makeAdvice("Même titre", Advice::None{});
  const Advice second = makeAdvice("Même titre", Advice::None{});
  const Advice other = makeAdvice("Autre", Advice::None{});
  auto store = storeWith({first, second, other});
  // Something another writer keeps in the file meanwhile.
  AdvisorMemory::update([](AdvisorMemory& m) { m.questions.push_back({{}, "Pourquoi ?", "Parce que."}); });

  // The two dismissals are 5 s apart on the test clock, so the remembered date tells which of them
  // was written last.
  clock.advance(3000);
  const auto firstDate = now();
  store->dismiss(first);
  // dismiss gives nothing to await, so its effect on the report is polled for.
  ASSERT_TRUE(perftest::waitFor([&] { return store->advisor().advice.size() == 2; }));
  EXPECT_EQ(statetest::ids(store->advisor()), (std::vector<std::string>{second.id, other.id}));

  clock.advance(5000);
  store->dismiss(second);
  ASSERT_TRUE(perftest::waitFor([&] { return store->advisor().advice.size() == 1; }));
  EXPECT_EQ(statetest::ids(store->advisor()), std::vector<std::string>{other.id});

  const AdvisorMemory memory = AdvisorMemory::load();
  ASSERT_EQ(memory.dismissed.size(), 1u);
  // The second dismissal overwrites the date of the first: firstDate + 5 s is expected. Both sides
  // are cut to whole seconds, the precision of the file.
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(memory.dismissed.at("Même titre")),
            std::chrono::floor<std::chrono::seconds>(firstDate + 5s));
  // The question was added to the file behind the store's back. It survives only if a dismissal
  // changes the file's current content instead of writing out the store's older copy.
  ASSERT_EQ(memory.questions.size(), 1u);
  EXPECT_EQ(store->memory().questions.size(), 1u);
  EXPECT_EQ(store->memory().dismissed.size(), 1u);
  EXPECT_TRUE(memory.applied.empty());

  const auto lines = testsupport::journalEvents("advice_dismissed");
  // The journal keeps both events although the memory holds one entry.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value("title", ""), "Même titre");
  EXPECT_EQ(lines[1].value("title", ""), "Même titre");
  EXPECT_FALSE(store->toast());
  EXPECT_TRUE(testsupport::journalEvents("message").empty());
}

// Dismissing has to work with no memory file present, and the file it creates must be complete
// enough to decode.
TEST_F(ApplyAdvice, TheFirstDismissalCreatesTheMemoryFile) {
  const Advice a = makeAdvice("Conseil", Advice::None{});
  auto store = storeWith({a});
  // Also shows that the run inside storeWith does not create the file by itself.
  ASSERT_FALSE(fixtures::exists(AdvisorMemory::file()));
  // Taken from the system clock, not the test clock, and cut to whole seconds like the stored
  // date. With 10.7 s as the lower bound, a first date stored as 10 s would wrongly count as too
  // early.
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  store->dismiss(a);
  ASSERT_TRUE(perftest::waitFor([&] { return store->advisor().advice.empty(); }));
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(fixtures::exists(AdvisorMemory::file()));
  const auto decoded = AdvisorMemory::decode(fixtures::readFile(AdvisorMemory::file()));
  ASSERT_TRUE(decoded);
  EXPECT_GE(decoded->firstSeen, before);
  EXPECT_LE(decoded->firstSeen, after);
  EXPECT_EQ(decoded->dismissed.count("Conseil"), 1u);
}

// Two rules are checked over a full run and several actions: services are called in workers, with
// one exception, and signals are emitted on the thread the store belongs to.
TEST_F(ApplyAdvice, WorkRunsOffTheStoreThreadAndNotifiesOnIt) {
  // Brings a fifth piece of advice, about space, into the report. Two are taken out by applying
  // and one by dismissing, which leaves two.
  space->map = {{platform::newUuidString(), env.inHome("Library/Caches/x"), 300'000'000,
                      {SpaceRisk::Level::safe, "Cache"}}};
  fakes->summary = "Résumé";
  const Advice login = makeAdvice("Retirer", LoginApp{"A", "/a"});
  const Advice quit = makeAdvice("Quitter", monitor::ProcInfo{});
  const Advice restart = makeAdvice("Redémarrer", Advice::Restart{});
  const Advice later = makeAdvice("Plus tard", Advice::None{});
  StoreServices s = services();
  fakes->analysis.advice = {login, quit, restart, later};
  auto store = std::make_unique<Store>(s);
  {
    std::lock_guard lock(rec->mutex);
    rec->calls.clear();
    rec->threads.clear();
  }
  std::vector<QThread*> notified;
  // Connected without a context object, so it runs directly in whichever thread emits the signal.
  // That makes the recorded thread the emitting one.
  auto note = [&] { notified.push_back(QThread::currentThread()); };
  // The list works because these signals all have the same pointer type; one with other parameters
  // could not be added here.
  for (auto signal : {&Store::advisorChanged, &Store::advisingChanged, &Store::memoryChanged, &Store::spaceMapChanged,
                      &Store::storageDateChanged, &Store::toastChanged}) {
    QObject::connect(store.get(), signal, note);
  }

  statetest::runAdvisor(*store, clock);
  for (const Advice& a : {login, quit, restart}) statetest::await(store->apply(a));
  store->dismiss(later);
  // Left: the space advice and the restart.
  ASSERT_TRUE(perftest::waitFor([&] { return store->advisor().advice.size() == 2; }));

  // Fetched now because the store is gone by the time the threads are compared.
  QThread* storeThread = store->thread();
  store.reset();  // waits for the work it started without awaiting it

  // A plain set: this test cares which services were reached, not how often.
  const std::set<std::string> expected = {
      "snapshot",     "health",           "processes",    "analyze",     "loadResultCache", "buildDiskIndex",
      "spaceMapTop",  "loadMemory",       "writeSummary", "removeLoginApp A", "updateMemory", "stopProcess",
      "listStartup",  "restart"};
  std::lock_guard lock(rec->mutex);
  EXPECT_EQ(std::set<std::string>(rec->calls.begin(), rec->calls.end()), expected);
  for (std::size_t i = 0; i < rec->threads.size(); ++i) {
    // The result cache is read where the cached results are restored, on
    // the state object's thread; everything else runs in workers.
    if (rec->calls[i] == "loadResultCache") continue;
    // The test thread created the store, so its id stands for the store's thread.
    EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
  }
  // Keeps the loop below from passing on an empty or nearly empty list.
  EXPECT_GE(notified.size(), 8u);
  for (QThread* thread : notified) EXPECT_EQ(thread, storeThread);
}

}  // namespace
