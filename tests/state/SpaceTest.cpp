// The storage measure, the cached results and the removal of space-map folders.
#include "FakeSpace.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <set>

namespace {

using statetest::Gate;
using statetest::ManualClock;
using statetest::Recorder;
using statetest::SpaceFakes;
using SpaceStore = statetest::SpaceStoreTest;
using statetest::entry;
using statetest::reportOf;
using statetest::urls;


// Follows one whole measure, from the raised flag to the cache save, with the first engine call
// held so that the clock can move while it runs.
TEST_F(SpaceStore, LoadStorageMeasuresOnceAndPublishesInOrderThenCaches) {
  fakes->report = reportOf(1000, {"Documents et médias", "macOS et système"});
  fakes->map = {entry(env.inHome("Movies"), 900, SpaceRisk::Level::review),
                entry(env.inHome("Library/Caches/x"), 300, SpaceRisk::Level::safe)};
  // Holds buildDiskIndex, the first call of the measure.
  fakes->holdIndex = std::make_shared<Gate>();
  auto store = makeStore();

  statetest::Notifications seen(*store, {{&Store::storageChanged, "storage"},
                                          {&Store::spaceMapChanged, "spaceMap"},
                                          {&Store::storageDateChanged, "storageDate"},
                                          {&Store::loadingStorageChanged, "loadingStorage"}});

  const auto started = clock.clock().now();
  QFuture<void> done = store->loadStorage();
  EXPECT_TRUE(store->loadingStorage());
  clock.advance(42'000);  // the measure takes its time
  fakes->holdIndex->open();
  statetest::await(done);

  // The three results go out between the two flag changes, so the end of loading means everything
  // is readable.
  EXPECT_EQ(seen.order, (std::vector<std::string>{"loadingStorage", "storage", "spaceMap", "storageDate",
                                             "loadingStorage"}));
  for (QThread* t : seen.threads) EXPECT_EQ(t, store->thread());
  EXPECT_FALSE(store->loadingStorage());
  EXPECT_EQ(store->storage().total, 1000);
  EXPECT_EQ(store->storage().slices.size(), 2u);
  EXPECT_EQ(urls(store->spaceMap()), urls(fakes->map));
  ASSERT_TRUE(store->storageDate().has_value());
  // The date is taken when the measure ends and cut to whole seconds: the start's second plus the
  // 42 s advanced above.
  EXPECT_EQ(*store->storageDate(), std::chrono::floor<std::chrono::seconds>(started) + std::chrono::seconds(42));
  // One request for the map, for at most 30 folders.
  EXPECT_EQ(fakes->spaceMapLimits, (std::vector<std::size_t>{30}));

  // The save is waited for apart from the measure's future, which may finish before it.
  statetest::waitFor([&] { return fakes->savedCount() == 1; });
  {
    // The fake fills this list from another thread, so it is read under its mutex.
    std::lock_guard lock(fakes->mutex);
    EXPECT_EQ(fakes->saved[0].first.total, 1000);
    EXPECT_EQ(urls(fakes->saved[0].second), urls(fakes->map));
  }
  const auto calls = callsSinceCreation();
  EXPECT_EQ(calls, (std::vector<std::string>{"buildDiskIndex", "storageReport", "spaceMapTop", "saveResultCache"}));
  expectEngineCallsOffTheStoreThread();
  EXPECT_EQ(fakes->priorityOf("buildDiskIndex"), QThread::NormalPriority);
  // The save runs at the lowest priority since nobody waits for it, unlike the measure the user is
  // watching.
  EXPECT_EQ(fakes->priorityOf("saveResultCache"), QThread::LowestPriority);
  // The measure's journal line is the scanner's own.
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

// The report and the map are restored independently: the cache fills what is absent and never
// replaces a measured value. A report counts as loaded when it has slices, whatever its total.
TEST_F(SpaceStore, LoadCachedResultsRestoresOnlyWhatIsMissing) {
  const auto cacheDate = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000));
  const SpaceList cachedMap = {entry(env.inHome("Cached"), 500, SpaceRisk::Level::review)};
  const SpaceList measuredMap = {entry(env.inHome("Measured"), 800, SpaceRisk::Level::review)};
  struct Case {
    const char* name;
    // When false, the fake report has no slices, so the store still treats the report as missing.
    bool measuredReport;  // a measure with slices ran first
    bool measuredMap;     // a measure published a map first
    bool cacheFile;
    std::int64_t total;
    std::vector<std::string> map;
    // The cached date comes back with the cached report, even when the map on show is a measured
    // one.
    bool cacheDateRestored;
  };
  const std::string cached = env.inHome("Cached");
  const std::string measured = env.inHome("Measured");
  const Case cases[] = {
      {"a report already loaded", true, true, true, 1000, {measured}, false},
      {"no cache file", false, false, false, 0, {}, false},
      {"a map already published", false, true, true, 2000, {measured}, true},
      {"nothing loaded yet", false, false, true, 2000, {cached}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New fakes for each case, set before makeStore, so call counts start from zero and no earlier
    // cache file carries over.
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<SpaceFakes>();
    // In the third case the measure gives a total of 1000 without slices and a map with one
    // folder. The cache then brings the total to 2000 and its own date, while the measured folder
    // stays.
    fakes->report = reportOf(1000, c.measuredReport ? std::vector<std::string>{"Caches"} : std::vector<std::string>{});
    fakes->map = c.measuredMap ? measuredMap : SpaceList{};
    if (c.cacheFile) fakes->cached = ResultCache::Loaded{reportOf(2000, {"Applications"}), cachedMap, cacheDate};
    auto store = makeStore();
    if (c.measuredReport || c.measuredMap) statetest::await(store->loadStorage());
    // Holds the measure's date, or nothing if no measure ran; the cases that restore no date must
    // leave it as it is.
    const OptionalDate before = store->storageDate();

    store->loadCachedResults();

    EXPECT_EQ(store->storage().total, c.total);
    EXPECT_EQ(urls(store->spaceMap()), c.map);
    EXPECT_EQ(store->storageDate(), c.cacheDateRestored ? OptionalDate(cacheDate) : before);
    // With a report in place the cache file is not even read; in the other cases it is read once,
    // also when there is none.
    EXPECT_EQ(rec->count("loadResultCache"), c.measuredReport ? 0u : 1u);
  }
}

// Asks for three folders with three outcomes: one is kept by its risk level, one is removed and
// one fails. A fourth, Movies, is not asked for and must stay in the map.
TEST_F(SpaceStore, DeleteSpaceEntriesRemovesWhatIsNotKeptAndDropsWhatIsGone) {
  const std::string review = env.inHome("Documents/node_modules");
  const std::string keep = env.inHome("Pictures/Photos Library.photoslibrary");
  const std::string failing = env.inHome("Library/Caches/locked");
  const std::string other = env.inHome("Movies");
  for (const auto& dir : {review, keep, failing, other}) fixtures::writeFile(dir + "/f", "x");
  // Makes the removal of this folder fail, so it stays on disk and ends up in lastErrors.
  refused->insert(failing);
  fakes->report = reportOf(1000, {"Caches"});
  fakes->map = {entry(other, 4000, SpaceRisk::Level::review), entry(review, 3000, SpaceRisk::Level::review),
                entry(keep, 2000, SpaceRisk::Level::keep), entry(failing, 1000, SpaceRisk::Level::safe)};
  auto store = makeStore();
  statetest::await(store->loadStorage());
  // The measure's own save has to be in first, so that the removal's save is surely the second, at
  // index 1.
  statetest::waitFor([&] { return fakes->savedCount() == 1; });
  const OptionalDate measuredAt = store->storageDate();
  // A minute passes so that a date stamped again by the removal would differ from the measured
  // one.
  clock.advance(60'000);

  // In order: the kept folder, the removable one and the failing one.
  statetest::await(store->deleteSpaceEntries({fakes->map[2], fakes->map[1], fakes->map[3]}));

  EXPECT_EQ(rec->count("trash 2"), 1u);  // the kept folder never reaches the road
  EXPECT_TRUE(platform::fileops::exists(keep));
  EXPECT_FALSE(platform::fileops::exists(review));
  // Only the folder that is really gone leaves the map, and the others keep their order; a failed
  // removal stays visible.
  EXPECT_EQ(urls(store->spaceMap()), (std::vector<std::string>{other, keep, failing}));
  // The report and its date still describe the last measure: a removal edits the map without
  // pretending to be a new measure.
  EXPECT_EQ(store->storage().total, 1000);
  EXPECT_EQ(store->storageDate(), measuredAt);
  EXPECT_EQ(store->lastErrors(), (std::vector<std::string>{failing}));
  ASSERT_TRUE(store->toast().has_value());

  // The shortened map is saved too, otherwise the next load from the cache would bring the removed
  // folder back.
  statetest::waitFor([&] { return fakes->savedCount() == 2; });
  {
    std::lock_guard lock(fakes->mutex);
    EXPECT_EQ(urls(fakes->saved[1].second), (std::vector<std::string>{other, keep, failing}));
    EXPECT_EQ(fakes->saved[1].first.total, 1000);
  }
  // Two checks for the two folders sent to removal; the kept one and Movies are not looked up.
  EXPECT_EQ(rec->count("pathExists"), 2u);
  expectEngineCallsOffTheStoreThread();
  const auto events = testsupport::eventNames(testsupport::journalRecords());
  EXPECT_EQ(events, (std::vector<std::string>{"clean_start", "clean_done", "message"}));
  const auto start = testsupport::journalEvents("clean_start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["reason"], "space_map");
  EXPECT_EQ(start[0]["count"], 2);
  // The start line is written before the outcome is known, so it counts the failing folder: 3000 +
  // 1000.
  EXPECT_EQ(start[0]["total"], 4000);
}

// An empty list and lists of kept folders only end the same way: a finished future, with no engine
// call, toast or journal line.
TEST_F(SpaceStore, DeleteSpaceEntriesWithNothingRemovableDoesNothing) {
  const std::string keep = env.inHome("Library/Keychains");
  fixtures::writeFile(keep + "/k", "x");
  const std::vector<std::vector<SpaceEntry>> cases = {
      {},
      {entry(keep, 5000, SpaceRisk::Level::keep)},
      {entry(keep, 5000, SpaceRisk::Level::keep), entry(keep, 5000, SpaceRisk::Level::keep)},
  };
  auto store = makeStore();
  for (const auto& entries : cases) {
    QFuture<void> done = store->deleteSpaceEntries(entries);
    EXPECT_TRUE(done.isFinished());
  }
  // Gives anything queued the chance to run, so the checks that nothing happened are not simply
  // made too early.
  QCoreApplication::processEvents();
  EXPECT_TRUE(callsSinceCreation().empty());
  EXPECT_TRUE(platform::fileops::exists(keep));
  EXPECT_FALSE(store->toast().has_value());
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

// ---- Busy flags ----

TEST_F(SpaceStore, ASecondCallWhileTheEngineRunsFinishesAtOnce) {
  // Pointers to members let one body drive both actions: the gate to hold, the action to call and
  // the flag to read.
  struct Case {
    const char* name;
    std::shared_ptr<Gate> SpaceFakes::*gate;
    QFuture<void> (Store::*action)();
    bool (Store::*flag)() const;
    const char* engineCall;
    // Lines added by the two calls together; the storage measure adds none through these fakes,
    // the clutter scan adds one.
    std::size_t journalLines;
  };
  const Case cases[] = {
      {"loadStorage", &SpaceFakes::holdIndex, &Store::loadStorage, &Store::loadingStorage, "buildDiskIndex", 0},
      {"scanClutter", &SpaceFakes::holdCollect, &Store::scanClutter, &Store::scanningClutter, "collectFiles", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<SpaceFakes>();
    auto gate = std::make_shared<Gate>();
    (*fakes).*c.gate = gate;
    auto store = makeStore();
    // The journal is shared by both cases, so only its growth is compared.
    const auto journalBefore = testsupport::journalRecords().size();

    QFuture<void> first = ((*store).*c.action)();
    EXPECT_TRUE(((*store).*c.flag)());
    QFuture<void> second = ((*store).*c.action)();
    EXPECT_TRUE(second.isFinished());
    // The second future is not the first one handed out again: it is finished while the first is
    // still held at the gate.
    EXPECT_FALSE(first.isFinished());
    EXPECT_TRUE(((*store).*c.flag)());

    gate->open();
    statetest::await(first);
    // The refused second call must not have dropped the flag early; only the end of the first
    // does.
    EXPECT_FALSE(((*store).*c.flag)());
    EXPECT_EQ(rec->count(c.engineCall), 1u);
    EXPECT_EQ(testsupport::journalRecords().size() - journalBefore, c.journalLines);
    expectEngineCallsOffTheStoreThread();
  }
}

// ---- Clutter scan ----

ClutterScanner::FoundFile found(const std::string& url, std::int64_t size) { return {url, size, std::nullopt}; }

// Builds a group of copies of one size, named by adding the index to the url. The last field is
// false for the first copy and true for the others.
ClutterScanner::DuplicateGroup group(const std::string& url, std::int64_t size, int copies) {
  ClutterScanner::DuplicateGroup g;
  g.id = ClutterScanner::UUID::random();
  g.size = size;
  for (int i = 0; i < copies; ++i) {
    g.files.push_back({ClutterScanner::UUID::random(), url + std::to_string(i), size, std::nullopt, i > 0});
  }
  return g;
}

// Group ids are random, so equal lists of ids mean the very same groups and not just similar ones.
std::vector<std::string> ids(const DuplicateList& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.id.string());
  return out;
}

// The scan has two stages. The big files are published and the flag is freed first; duplicates,
// map and journal follow, and the future finishes only after them.
TEST_F(SpaceStore, ScanClutterFreesItsFlagOnceTheBigFilesShowBeforeDuplicates) {
  constexpr std::int64_t kMiB = 1'048'576;
  // Four sizes around the limit: 1 MiB, exactly 100 MiB, one byte less and 300 MiB. Two of them
  // count as big, and they come out largest first, not in this order.
  fakes->files = {found(env.inHome("Documents/a.bin"), kMiB), found(env.inHome("Movies/film.mov"), 100 * kMiB),
                  found(env.inHome("Movies/almost.mov"), 100 * kMiB - 1),
                  found(env.inHome("Downloads/big.iso"), 300 * kMiB)};
  fakes->groups = {group(env.inHome("Documents/new"), 2 * kMiB, 2)};
  fakes->map = {entry(env.inHome("Movies"), 400 * kMiB, SpaceRisk::Level::review)};
  // Stops the scan between its two stages so the store can be read there.
  fakes->holdDuplicates = std::make_shared<Gate>();
  auto store = makeStore();
  const DuplicateList previous = {group(env.inHome("Documents/old"), 5 * kMiB, 3)};
  // Set before the signals are watched, so this change is not part of the recorded order.
  store->setDuplicates(previous);

  statetest::Notifications seen(*store, {{&Store::scanningClutterChanged, "scanningClutter"},
                                          {&Store::bigFilesChanged, "bigFiles"},
                                          {&Store::duplicatesChanged, "duplicates"},
                                          {&Store::spaceMapChanged, "spaceMap"}});

  QFuture<void> done = store->scanClutter();
  statetest::waitFor([&] { return !store->bigFiles().empty(); });
  EXPECT_FALSE(store->scanningClutter());
  // The flag alone does not mean the run is over; whoever needs the duplicates has to wait for the
  // future.
  EXPECT_FALSE(done.isFinished());
  EXPECT_EQ(ids(store->duplicates()), ids(previous));  // still the previous run's groups
  ASSERT_EQ(store->bigFiles().size(), 2u);
  EXPECT_EQ(store->bigFiles()[0].url, env.inHome("Downloads/big.iso"));
  EXPECT_EQ(store->bigFiles()[1].url, env.inHome("Movies/film.mov"));  // exactly 100 MiB counts
  // The journal line also carries the duplicate figures, so it cannot be written at this stage.
  EXPECT_TRUE(testsupport::journalEvents("scan_clutter").empty());

  fakes->holdDuplicates->open();
  statetest::await(done);
  EXPECT_EQ(ids(store->duplicates()), ids(fakes->groups));
  EXPECT_EQ(seen.order, (std::vector<std::string>{"scanningClutter", "bigFiles", "scanningClutter", "duplicates",
                                             "spaceMap"}));
  // Files are collected once from 1 MiB up, and the big ones are then asked for with the 100 MiB
  // limit.
  EXPECT_EQ(fakes->collectSizes, (std::vector<std::int64_t>{kMiB}));
  EXPECT_EQ(fakes->largeSizes, (std::vector<std::int64_t>{100 * kMiB}));
  EXPECT_EQ(fakes->priorityOf("collectFiles"), QThread::NormalPriority);
  EXPECT_EQ(fakes->priorityOf("findDuplicates"), QThread::NormalPriority);
  // The map is rebuilt here because no measure was made, at a lower priority than the collection
  // and the duplicates.
  EXPECT_EQ(fakes->priorityOf("spaceMapTop"), QThread::LowPriority);
  expectEngineCallsOffTheStoreThread();
}

// A map is reused when it is not empty and its date is less than 600 s old. At 599 s it is kept,
// at exactly 600 s it is rebuilt, and an empty map is rebuilt at any age.
TEST_F(SpaceStore, ScanClutterReusesASpaceMapMeasuredLessThanTenMinutesAgo) {
  struct Case {
    const char* name;
    bool measured;       // a storage measure published a map and a date
    bool emptyMap;       // that measure found no folder
    long long ageSeconds;
    bool rebuilt;
  };
  const Case cases[] = {
      {"599 s old", true, false, 599, false},  {"600 s old", true, false, 600, true},
      {"601 s old", true, false, 601, true},   {"an empty map 1 s old", true, true, 1, true},
      {"never measured", false, false, 0, true},
  };
  const SpaceList measuredMap = {entry(env.inHome("Movies"), 900'000'000, SpaceRisk::Level::review)};
  const SpaceList rebuiltMap = {entry(env.inHome("Downloads"), 700'000'000, SpaceRisk::Level::review)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<SpaceFakes>();
    fakes->report = reportOf(1000, {"Caches"});
    fakes->map = c.emptyMap ? SpaceList{} : measuredMap;
    auto store = makeStore();
    if (c.measured) statetest::await(store->loadStorage());
    const OptionalDate date = store->storageDate();
    // The measure has already built an index once, so only builds made by the clutter scan are
    // counted.
    const std::size_t buildsBefore = rec->count("buildDiskIndex");
    // The clock takes milliseconds.
    clock.advance(c.ageSeconds * 1000);
    // Changed after the measure, so the folder on show tells whether the old map was reused or a
    // new one built.
    fakes->map = rebuiltMap;

    statetest::await(store->scanClutter());

    EXPECT_EQ(rec->count("buildDiskIndex") - buildsBefore, c.rebuilt ? 1u : 0u);
    EXPECT_EQ(urls(store->spaceMap()), urls(c.rebuilt ? rebuiltMap : measuredMap));
    EXPECT_EQ(store->storageDate(), date);  // a rebuilt map carries no new date
  }
}

// A map without a measure date has no known age, so the second scan builds again although only one
// second has passed.
TEST_F(SpaceStore, AMapRebuiltByTheClutterScanIsRebuiltByTheNextOneToo) {
  fakes->map = {entry(env.inHome("Movies"), 900'000'000, SpaceRisk::Level::review)};
  auto store = makeStore();
  statetest::await(store->scanClutter());
  clock.advance(1000);
  statetest::await(store->scanClutter());
  EXPECT_EQ(rec->count("buildDiskIndex"), 2u);
  EXPECT_FALSE(store->storageDate().has_value());
  // A map built by the clutter scan is not saved: the cache is left to the storage measure and to
  // removals.
  EXPECT_EQ(rec->count("saveResultCache"), 0u);
  // Nothing collected (no access to the personal folders): zero counts.
  const auto lines = testsupport::journalEvents("scan_clutter");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["files_over_1mb"], 0);
  EXPECT_EQ(lines[1]["big_files"], 0);
  EXPECT_EQ(lines[1]["duplicate_groups"], 0);
  // The map is journaled even when no file was collected, since it comes from the disk index and
  // not from the files.
  EXPECT_EQ(lines[1]["space_map"].size(), 1u);
}

// Chooses inputs whose counts and sums all differ from the raw lists, then checks each figure and
// the exact set of keys.
TEST_F(SpaceStore, ScanClutterJournalsEveryFigureOfItsRun) {
  constexpr std::int64_t kMiB = 1'048'576;
  // All four reach 1 MiB, and only the 150 and 100 MiB files are big, which gives the 250 MiB
  // total below.
  fakes->files = {found(env.inHome("Documents/one.bin"), kMiB), found(env.inHome("Movies/a.mov"), 150 * kMiB),
                  found(env.inHome("Movies/b.mov"), 100 * kMiB), found("/elsewhere/c.bin", 2 * kMiB)};
  fakes->groups = {group(env.inHome("Pictures/p"), 10 * kMiB, 3), group(env.inHome("Documents/d"), 3 * kMiB, 2)};
  // Thirty folders, twice what the journal line keeps; their sizes fall from 1000, so the first
  // fifteen are the largest.
  for (int i = 0; i < 30; ++i) {
    fakes->map.push_back(entry(env.inHome("Folder" + std::to_string(i)), 1000 - i, SpaceRisk::Level::review));
  }
  fakes->holdCollect = std::make_shared<Gate>();
  auto store = makeStore();

  QFuture<void> done = store->scanClutter();
  // Moved while the collection is held, so the 2500 ms fall inside the run. The start has to be
  // read before scanClutter returns, or the duration would be shorter than 2.5 s.
  clock.advance(2500);
  fakes->holdCollect->open();
  statetest::await(done);

  const auto lines = testsupport::journalEvents("scan_clutter");
  ASSERT_EQ(lines.size(), 1u);
  const auto& line = lines[0];
  EXPECT_DOUBLE_EQ(line["seconds"].get<double>(), 2.5);
  EXPECT_EQ(line["files_over_1mb"], 4);
  EXPECT_EQ(line["big_files"], 2);
  EXPECT_EQ(line["big_total"], 250 * kMiB);
  EXPECT_EQ(line["duplicate_groups"], 2);
  // One copy in each group is not wasted: 2 × 10 MiB + 1 × 3 MiB = 23 MiB, or 24'117'248 bytes.
  EXPECT_EQ(line["duplicate_wasted"].get<std::int64_t>(), 24'117'248);
  ASSERT_EQ(line["space_map"].size(), 15u);
  EXPECT_EQ(line["space_map"][0]["path"], "~/Folder0");
  EXPECT_EQ(line["space_map"][0]["size"], 1000);
  EXPECT_EQ(line["space_map"][14]["path"], "~/Folder14");
  for (const char* key : {"seconds", "files_over_1mb", "big_files", "big_total", "space_map", "duplicate_groups",
                          "duplicate_wasted", "event", "time", "version"}) {
    EXPECT_TRUE(line.contains(key)) << key;
  }
  // With the ten keys above all present, a size of ten also rules out any extra one; a new figure
  // must be added to both checks.
  EXPECT_EQ(line.size(), 10u);
  EXPECT_FALSE(store->toast().has_value());
}

}  // namespace
