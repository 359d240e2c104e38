// The advisor run with its space advice, and applying and dismissing advice.
#include "FakeAdvisor.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using statetest::makeAdvice;

// A no-break space, two bytes in UTF-8. The expected titles carry it between figure and unit, so
// an ordinary space would look the same in a failure message and still not be equal.
constexpr const char* kNbsp = "\u00a0";

// Each test sets up the shared fakes first, then builds a store and runs it. The recorder and the
// clock go on from one store to the next within a test, so call counts add up unless they are
// cleared.
class AdvisorRun : public statetest::AdvisorStoreTest {
 protected:
  std::unique_ptr<Store> makeStore() { return std::make_unique<Store>(services()); }

  // The name becomes the last path component, which is how the tests recognise a folder, since the
  // id is a new UUID each time. The default reason has nothing to do with uninstalled
  // applications, so a review entry built with it would not count as a leftover.
  SpaceEntry entry(const std::string& name, std::int64_t size, SpaceRisk::Level level,
                   const std::string& reason = "Raison") const {
    return {platform::newUuidString(), env.inHome("Library/Caches/" + name), size, {level, reason}};
  }
};

// Megabytes here are decimal: 500'000'000 bytes are expected as mo(500).
std::string mo(int n) { return std::to_string(n) + kNbsp + "Mo"; }

// A run asked for while another is under way must come back as a finished future and leave no
// trace. Both phases of a run are tried: its timed waits, then its analysis, which the gate holds
// open for as long as the test needs.
TEST_F(AdvisorRun, BusyFlagKeepsASecondRunOut) {
  fakes->analysisGate = std::make_shared<statetest::Gate>();
  auto store = makeStore();
  // The two items differ in their last flag: 700 bytes with true, 5 with false. The analysis must
  // receive 700, not 705.
  store->setJunk({{"caches", "Caches", "", "", {{{}, env.inHome("a"), "a", 700, true}, {{}, env.inHome("b"), "b", 5, false}}}});
  std::vector<bool> flags;
  // Records the flag at each notification. A refused run that touched the flag would add entries
  // to the expected pair of true and false.
  QObject::connect(store.get(), &Store::advisingChanged, [&] { flags.push_back(store->advising()); });

  QFuture<void> first = store->runAdvisor();
  EXPECT_TRUE(store->advising());
  // A second run that got through would queue a wait of its own, so an unchanged count shows that
  // it stopped at once.
  const std::size_t waits = clock.pendingCount();
  EXPECT_TRUE(store->runAdvisor().isFinished());  // during the waits
  EXPECT_EQ(clock.pendingCount(), waits);
  statetest::passAdvisorWaits(clock);
  // The recorder counts the call while the gate still blocks it, so from here on the run is known
  // to be inside its analysis.
  ASSERT_TRUE(perftest::waitFor([&] { return rec->count("analyze") == 1; }));
  EXPECT_TRUE(store->runAdvisor().isFinished());  // during the analysis
  EXPECT_TRUE(store->advising());
  // Must come before the await: the first run cannot finish while its analysis is held.
  fakes->analysisGate->open();
  statetest::await(first);

  EXPECT_FALSE(store->advising());
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  EXPECT_EQ(rec->count("analyze"), 1u);
  EXPECT_EQ(rec->count("writeSummary"), 1u);
  EXPECT_TRUE(fakes->includeLoginItems);
  EXPECT_EQ(fakes->junkSafe, 700);
  // The analysis journals its own line; the state object writes none.
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

// Whether a run takes a second sample depends on the first one having ended in time. Both blocks
// share one recorder, so the second block's expected counts include those of the first.
TEST_F(AdvisorRun, TwoSamplesBeforeTheAnalysis) {
  {
    SCOPED_TRACE("the first sample has ended at 1.2 s: a second one starts");
    auto store = makeStore();
    statetest::runAdvisor(*store, clock);  // each sample ends before the next wait does
    EXPECT_EQ(rec->count("snapshot"), 2u);
    // The fake's fields are filled in by worker threads, so they are read under its mutex.
    std::lock_guard lock(fakes->mutex);
    EXPECT_DOUBLE_EQ(fakes->snapshot.cpu, 0.02);  // the second sample's figures
    ASSERT_EQ(fakes->processes.size(), 2u);
    EXPECT_EQ(fakes->processes[0].name, "zeta");
  }
  {
    SCOPED_TRACE("the first sample still runs: no second one");
    // Holds the first sample past all the waits. The run must then go on to its analysis without
    // starting another, which takes the snapshot count from 2 to 3 and not to 4.
    perf->sampleGate = std::make_shared<statetest::Gate>();
    auto store = makeStore();
    QFuture<void> done = store->runAdvisor();
    statetest::passAdvisorWaits(clock);
    ASSERT_TRUE(perftest::waitFor([&] { return rec->count("analyze") == 2; }));
    // The analysis was reached with the sample still blocked, so the run does not depend on that
    // sample ending. Opening the gate lets it finish late.
    perf->sampleGate->open();
    statetest::await(done);
    // The late sample still reaches the history, through the event loop, and leaves exactly one
    // point there.
    ASSERT_TRUE(perftest::waitFor([&] { return store->cpuHistory().size() == 1; }));
    EXPECT_EQ(rec->count("snapshot"), 3u);
  }
}

// Safe folders are gathered into one piece of advice and leftovers of uninstalled applications
// into another. The table fixes the impact limits, the wording, the choice of entries and their
// order.
TEST_F(AdvisorRun, SpaceAdviceFromTheMap) {
  using L = SpaceRisk::Level;
  struct Expected {
    std::string title;
    std::string reason;
    Advice::Impact impact;
    // Last path components in the order the action must hold them. This list is complete even
    // where the reason text stops after four names.
    std::vector<std::string> folders;
  };
  struct Case {
    const char* what;
    SpaceList map;
    // Empty when the map must give no advice at all.
    std::vector<Expected> advice;
  };
  const std::string safeTitle = " de caches sans risque";
  const std::string safeReason = "Ils se recréent tout seuls si un outil en a besoin : ";
  const std::string leftTitle = " laissés par des applis désinstallées";
  const std::string leftReason = "Aucune appli installée ne s'en sert plus : ";
  // Leftovers are recognised by the text of their reason, capitals included: "Appli Désinstallée"
  // in the table gives nothing. The level counts too, as this same reason on a keep entry is
  // ignored.
  const std::string gone = "Dossier d'une appli désinstallée";
  // The limits are exclusive. Four times 500'000'000 makes 2'000'000'000 and stays medium; one
  // byte more is high, though the rounded title still says 2 Go. Leftovers change at 1'000'000'000
  // in the same way.
  const Case cases[] = {
      {"four safe folders of exactly 2,000,000,000 bytes: medium, all named",
       {entry("a", 500'000'000, L::safe), entry("b", 500'000'000, L::safe), entry("c", 500'000'000, L::safe),
        entry("d", 500'000'000, L::safe)},
       {{"Supprimer 2" + std::string(kNbsp) + "Go" + safeTitle,
         safeReason + "a (" + mo(500) + "), b (" + mo(500) + "), c (" + mo(500) + "), d (" + mo(500) + ").",
         Advice::Impact::medium, {"a", "b", "c", "d"}}}},
      {"2,000,000,001 bytes: high",
       {entry("a", 500'000'000, L::safe), entry("b", 500'000'000, L::safe), entry("c", 500'000'000, L::safe),
        entry("d", 500'000'001, L::safe)},
       {{"Supprimer 2" + std::string(kNbsp) + "Go" + safeTitle,
         safeReason + "a (" + mo(500) + "), b (" + mo(500) + "), c (" + mo(500) + "), d (" + mo(500) + ").",
         Advice::Impact::high, {"a", "b", "c", "d"}}}},
      {"five safe folders: four names, then the ellipsis and the full stop",
       {entry("a", 100'000'000, L::safe), entry("b", 100'000'000, L::safe), entry("c", 100'000'000, L::safe),
        entry("d", 100'000'000, L::safe), entry("e", 100'000'000, L::safe)},
       {{"Supprimer " + mo(500) + safeTitle,
         safeReason + "a (" + mo(100) + "), b (" + mo(100) + "), c (" + mo(100) + "), d (" + mo(100) + ")….",
         Advice::Impact::medium, {"a", "b", "c", "d", "e"}}}},
      {"leftovers of exactly 1,000,000,000 bytes: medium",
       {entry("old", 1'000'000'000, L::review, gone)},
       {{"Supprimer 1" + std::string(kNbsp) + "Go" + leftTitle, leftReason + "old (1" + kNbsp + "Go).",
         Advice::Impact::medium, {"old"}}}},
      {"leftovers of 1,000,000,001 bytes: high",
       {entry("old", 1'000'000'001, L::review, gone)},
       {{"Supprimer 1" + std::string(kNbsp) + "Go" + leftTitle, leftReason + "old (1" + kNbsp + "Go).",
         Advice::Impact::high, {"old"}}}},
      {"other review reasons, other capitals and keep folders give nothing",
       {entry("docs", 900'000'000, L::review, "Tes documents"), entry("cap", 900'000'000, L::review, "Appli Désinstallée"),
        entry("kept", 900'000'000, L::keep, gone)},
       {}},
      {"both kinds, safe first, folders in map order",
       {entry("kept", 9'000'000'000, L::keep), entry("x", 300'000'000, L::safe), entry("old", 400'000'000, L::review, gone),
        entry("y", 200'000'000, L::safe)},
       {{"Supprimer " + mo(500) + safeTitle, safeReason + "x (" + mo(300) + "), y (" + mo(200) + ").",
         Advice::Impact::medium, {"x", "y"}},
        {"Supprimer " + mo(400) + leftTitle, leftReason + "old (" + mo(400) + ").", Advice::Impact::medium, {"old"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    space->map = c.map;
    // A new store for each case, so that no map measured for the case before is still fresh enough
    // to be used again.
    auto store = makeStore();
    statetest::runAdvisor(*store, clock);
    const auto& got = store->advisor().advice;
    // Fatal on purpose: the loop below indexes both lists with the same counter.
    ASSERT_EQ(got.size(), c.advice.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].title, c.advice[i].title);
      EXPECT_EQ(got[i].reason, c.advice[i].reason);
      EXPECT_EQ(got[i].impact, c.advice[i].impact);
      EXPECT_EQ(got[i].actionLabel, "Supprimer…");
      // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
      EXPECT_EQ(got[i].id.size(), 36u);
      // The pointer is null when the action holds another alternative, hence the fatal check
      // before it is used.
      const auto* folders = std::get_if<SpaceList>(&got[i].action);
      ASSERT_TRUE(folders);
      std::vector<std::string> names;
      for (const SpaceEntry& e : *folders) names.push_back(platform::lastComponent(e.url));
      EXPECT_EQ(names, c.advice[i].folders);
    }
    // Only the advice is filtered. The published map keeps every entry, those marked keep
    // included.
    EXPECT_EQ(store->spaceMap().size(), c.map.size());
  }
}

// The analysis hands over its advice already sorted by impact. Space advice must be placed ahead
// of the others of the same impact, without disturbing their own order.
TEST_F(AdvisorRun, SpaceAdviceGoesFirstAmongEqualImpacts) {
  fakes->analysis.advice = {makeAdvice("H1", Advice::None{}, Advice::Impact::high), makeAdvice("H2", Advice::None{}, Advice::Impact::high),
                            makeAdvice("M1", Advice::None{}, Advice::Impact::medium), makeAdvice("L1", Advice::None{}, Advice::Impact::low)};
  fakes->analysis.summary = "Résumé des règles";
  fakes->analysis.profile = {"développeur"};
  // 3'000'000'000 safe bytes are above the 2'000'000'000 limit, so high; 500'000'000 bytes of
  // leftovers are medium. Each impact group thus receives one piece of space advice.
  space->map = {entry("cache", 3'000'000'000, SpaceRisk::Level::safe),
                     entry("old", 500'000'000, SpaceRisk::Level::review, "Reste d'une appli désinstallée")};
  auto store = makeStore();
  statetest::runAdvisor(*store, clock);
  const std::string go3 = "3" + std::string(kNbsp) + "Go";
  EXPECT_EQ(statetest::titles(store->advisor()),
            (std::vector<std::string>{"Supprimer " + go3 + " de caches sans risque", "H1", "H2",
                                      "Supprimer " + mo(500) + " laissés par des applis désinstallées", "M1", "L1"}));
  EXPECT_EQ(store->advisor().summary, "Résumé des règles");
  EXPECT_EQ(store->advisor().profile, std::vector<std::string>{"développeur"});
}

// A map is used again up to and including an age of 600 seconds and measured anew only beyond
// that.
TEST_F(AdvisorRun, SpaceMapMeasuredAgainAfter600Seconds) {
  struct Case {
    int age;  // seconds between the map's date and the next run's check
    bool measured;
  };
  for (const Case& c : {Case{599, false}, Case{600, false}, Case{601, true}}) {
    SCOPED_TRACE(c.age);
    space->map = {entry("cache", 300'000'000, SpaceRisk::Level::safe)};
    auto store = makeStore();
    statetest::runAdvisor(*store, clock);
    ASSERT_TRUE(store->storageDate());
    EXPECT_EQ(*store->storageDate(), std::chrono::floor<std::chrono::seconds>(now()));
    // Kept as a copy, because the next run may change the store's date. If the clock stands 400 ms
    // past it and the age is 600, the jump below is 600000 - 400 - 1500 = 598100 ms, and the run's
    // waits cover the rest.
    const auto first = *store->storageDate();
    // The next run checks the map after its own 1.5 s of waits.
    clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(first + std::chrono::seconds(c.age) - now())
                      .count() -
                  1500);
    statetest::runAdvisor(*store, clock);
    {
      std::lock_guard lock(space->mutex);
      // One limit is noted for each measurement: the first run's, and a second only when the map
      // was too old. The list is emptied afterwards because the fake serves all three cases.
      EXPECT_EQ(space->spaceMapLimits.size(), c.measured ? 2u : 1u);
      EXPECT_EQ(space->spaceMapLimits.back(), 30u);
      space->spaceMapLimits.clear();
    }
    // Using the map again leaves its date alone; otherwise frequent runs would keep an old map
    // fresh for ever.
    EXPECT_EQ(*store->storageDate(),
              c.measured ? std::chrono::floor<std::chrono::seconds>(now()) : first);
  }
}

// A map restored from the result cache follows the same age rule as one measured by the store. An
// empty one is measured again whatever its date.
TEST_F(AdvisorRun, ACachedMapServesWhileFresh) {
  struct Case {
    const char* what;
    int age;  // seconds between the cache's date and the run's check
    bool empty;
    bool measured;
  };
  const Case cases[] = {
      {"cached 599 s before", 599, false, false},
      {"cached 601 s before", 601, false, true},
      {"an empty cached map, just measured", 0, true, true},
  };
  clock.advance(500);  // the run checks at a whole second, after its 1.5 s of waits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The moment at which the run will look at the map's age, worked out beforehand so that the
    // cached date can be set relative to it.
    const auto check = std::chrono::floor<std::chrono::seconds>(now() + 1500ms);
    ResultCache::Loaded cached;
    if (!c.empty) cached.map = {entry("cached", 300'000'000, SpaceRisk::Level::safe)};
    cached.date = check - std::chrono::seconds(c.age);
    space->cached = cached;
    // The two maps differ in name and size, so the entry, the date and the title each tell which
    // one was used.
    space->map = {entry("measured", 700'000'000, SpaceRisk::Level::safe)};
    auto store = makeStore();
    statetest::runAdvisor(*store, clock);
    EXPECT_EQ(rec->count("spaceMapTop"), c.measured ? 1u : 0u);
    ASSERT_EQ(store->spaceMap().size(), 1u);
    EXPECT_EQ(platform::lastComponent(store->spaceMap()[0].url), c.measured ? "measured" : "cached");
    EXPECT_EQ(*store->storageDate(), c.measured ? check : cached.date);
    ASSERT_EQ(store->advisor().advice.size(), 1u);
    EXPECT_EQ(store->advisor().advice[0].title,
              "Supprimer " + mo(c.measured ? 700 : 300) + " de caches sans risque");
    std::lock_guard lock(rec->mutex);
    rec->calls.clear();
    // With the run's 1.5 s this makes 2 s per case, so each case starts at the same half second as
    // the one before.
    clock.advance(500);
  }
}

// The second run follows directly, far inside the 600 seconds, yet it measures again because an
// empty map does not count as a usable one.
TEST_F(AdvisorRun, AnEmptyMapIsMeasuredEveryTime) {
  auto store = makeStore();
  statetest::runAdvisor(*store, clock);
  statetest::runAdvisor(*store, clock);
  EXPECT_EQ(rec->count("buildDiskIndex"), 2u);
  EXPECT_EQ(rec->count("spaceMapTop"), 2u);
  EXPECT_TRUE(store->advisor().advice.empty());
}

// A dismissal is matched by title, so the text stored below has to equal, character for character,
// the one the run builds from the sizes in the map.
TEST_F(AdvisorRun, DismissedTitlesStayHidden30Days) {
  const std::string safeTitle = "Supprimer " + mo(300) + " de caches sans risque";
  const std::string leftTitle = "Supprimer " + mo(400) + " laissés par des applis désinstallées";
  struct Case {
    const char* what;
    std::chrono::seconds age;  // of the dismissal when the run checks
    bool undecodable;
    std::vector<std::string> shown;
  };
  // The period ends exactly at 30 days: one second earlier the title is still hidden, at 30 days
  // it is shown again.
  const Case cases[] = {
      {"29 days", 29 * 24h, false, {leftTitle}},
      {"30 days less a second", 30 * 24h - 1s, false, {leftTitle}},
      {"exactly 30 days", 30 * 24h, false, {safeTitle, leftTitle}},
      {"a memory file that does not decode", 1h, true, {safeTitle, leftTitle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run checks after its 1.5 s of waits; on a whole second, as the
    // memory file keeps its dates.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch() + 1500ms) % 1000;
    // With 250 ms left over the clock moves 750 ms. The outer remainder turns a full 1000 into 0
    // when the check already falls on a whole second.
    clock.advance((1000 - wait.count()) % 1000);
    const auto check = now() + 1500ms;
    AdvisorMemory::update([&](AdvisorMemory& m) { m.dismissed = {{safeTitle, check - c.age}}; });
    // Written after the update, which would otherwise replace it with a valid file. The cut-off
    // JSON must count as nothing dismissed and must not stop the run.
    if (c.undecodable) fixtures::writeFile(AdvisorMemory::file(), "{\"firstSeen\": 3");
    space->map = {entry("x", 300'000'000, SpaceRisk::Level::safe),
                       entry("old", 400'000'000, SpaceRisk::Level::review, "Reste d'une appli désinstallée")};
    auto store = makeStore();
    QFuture<void> done = store->runAdvisor();
    statetest::passAdvisorWaits(clock);
    statetest::await(done);
    EXPECT_EQ(statetest::titles(store->advisor()), c.shown);
  }
}

// The report is published with the rules' summary first, so there is something to read while the
// model writes. Only a summary that really arrives causes a second publication.
TEST_F(AdvisorRun, TheModelsSummaryIsPublishedSecond) {
  struct Case {
    std::optional<std::string> model;
    int publications;
    std::string summary;
    bool aiWritten;
  };
  const Case cases[] = {
      {std::nullopt, 1, "Résumé des règles", false},
      {"Résumé écrit par le modèle", 2, "Résumé écrit par le modèle", true},
  };
  for (const Case& c : cases) {
    fakes->analysis.summary = "Résumé des règles";
    fakes->summary = c.model;
    auto store = makeStore();
    std::vector<AdvisorReport> published;
    // Copies the whole report at each signal, since the store's own report has moved on by the
    // time the first publication is checked.
    QObject::connect(store.get(), &Store::advisorChanged, [&] { published.push_back(store->advisor()); });
    statetest::runAdvisor(*store, clock);
    ASSERT_EQ(published.size(), static_cast<std::size_t>(c.publications));
    EXPECT_EQ(published.front().summary, "Résumé des règles");
    EXPECT_FALSE(published.front().aiWritten);
    EXPECT_EQ(store->advisor().summary, c.summary);
    EXPECT_EQ(store->advisor().aiWritten, c.aiWritten);
    EXPECT_FALSE(store->advising());
  }
}

}  // namespace
