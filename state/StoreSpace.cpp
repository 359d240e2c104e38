// The storage measure, the space map, its removals and the clutter scan.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"

#include <nlohmann/json.hpp>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using FileList = std::vector<ClutterScanner::FoundFile>;

// Entries of a measured space map, at most.
constexpr std::size_t kSpaceMapLimit = 30;
// Entries of the space map a clutter scan journals, at most.
constexpr std::size_t kJournaledMapEntries = 15;
// The clutter scan collects files of 1 MiB or more; big files are 100 MiB or more.
constexpr std::int64_t kCollectMinSize = 1'048'576;
constexpr std::int64_t kBigFileMinSize = 104'857'600;
// A space map measured less than this long ago serves a clutter scan as it is.
constexpr std::chrono::seconds kSpaceMapFreshness{600};

OptionalDate dateOf(StoreClock::TimePoint t) { return std::chrono::floor<std::chrono::seconds>(t); }

}  // namespace

void Store::saveResultsLater() {
  auto save = services_.saveResultCache;
  if (!save) return;
  work::run<void>(pools_, work::Priority::background, [save, report = storage_, map = spaceMap_] { save(report, map); });
}

QFuture<void> Store::loadStorage() {
  if (loadingStorage_) return QtFuture::makeReadyFuture();
  publish(loadingStorage_, true, &Store::loadingStorageChanged);
  refreshPerformance();
  struct Measure {
    StorageReport report;
    SpaceList map;
  };
  auto build = services_.buildDiskIndex;
  auto report = services_.storageReport;
  auto top = services_.spaceMapTop;
  return work::run<Measure>(pools_, work::Priority::user,
                        [build, report, top](const platform::Cancel& cancel) {
                          // One index serves both and is dropped afterwards.
                          const DiskIndex index = build(cancel);
                          if (cancel.cancelled()) return Measure{};
                          return Measure{report(index), top(index, kSpaceMapLimit)};
                        })
      .then(this, [this](Measure measure) {
        if (scansCancelled()) return;  // a partial measure is never published
        publish(storage_, std::move(measure.report), &Store::storageChanged);
        publish(spaceMap_, std::move(measure.map), &Store::spaceMapChanged);
        publish(storageDate_, dateOf(services_.clock.now()), &Store::storageDateChanged);
        publish(loadingStorage_, false, &Store::loadingStorageChanged);
        saveResultsLater();
      });
}

void Store::loadCachedResults() {
  // A measure or a restore already happened in this run.
  if (!storage_.slices.empty() || !services_.loadResultCache) return;
  std::optional<ResultCache::Loaded> cached = services_.loadResultCache();
  if (!cached) return;
  publish(storage_, std::move(cached->report), &Store::storageChanged);
  // A map published meanwhile (by a clutter scan) is newer than the cache's.
  if (spaceMap_.empty()) publish(spaceMap_, std::move(cached->map), &Store::spaceMapChanged);
  publish(storageDate_, OptionalDate(cached->date), &Store::storageDateChanged);
}

QFuture<void> Store::deleteSpaceEntries(std::vector<SpaceEntry> entries) {
  // Folders marked keep are never removed, whatever the caller passed.
  std::erase_if(entries, [](const SpaceEntry& e) { return e.risk.level == SpaceRisk::Level::keep; });
  if (entries.empty()) return QtFuture::makeReadyFuture();
  return asRemoval([this, entries = std::move(entries)] { return removeSpaceEntries(entries); });
}

QFuture<void> Store::removeSpaceEntries(std::vector<SpaceEntry> entries) {
  std::vector<Safety::Item> items;
  std::vector<std::string> paths;
  for (const SpaceEntry& entry : entries) {
    items.push_back({entry.url, entry.size});
    paths.push_back(entry.url);
  }
  auto exists = services_.pathExists;
  return removeBatch(std::move(items), "space_map")
      .then(this,
            [this, exists, paths = std::move(paths)] {
              return work::run<std::vector<std::string>>(pools_, work::Priority::user, [exists, paths] {
                std::vector<std::string> gone;
                for (const std::string& path : paths) {
                  if (!exists(path)) gone.push_back(path);
                }
                return gone;
              });
            })
      .unwrap()
      .then(this, [this](std::vector<std::string> gone) {
        // What is still there (refused or failed) stays in the map.
        SpaceList map = spaceMap_;
        std::erase_if(map, [&gone](const SpaceEntry& e) {
          return std::find(gone.begin(), gone.end(), e.url) != gone.end();
        });
        publish(spaceMap_, std::move(map), &Store::spaceMapChanged);
        saveResultsLater();
        refreshPerformance();
      });
}

bool Store::spaceMapFresh(StoreClock::TimePoint now) const {
  return !spaceMap_.empty() && storageDate_ && now - *storageDate_ < kSpaceMapFreshness;
}

QFuture<void> Store::scanClutter() {
  if (scanningClutter_) return QtFuture::makeReadyFuture();
  publish(scanningClutter_, true, &Store::scanningClutterChanged);
  const StoreClock::TimePoint started = services_.clock.now();

  // A stale map is measured again alongside the file walk, and waited for last.
  using MaybeMap = std::optional<SpaceList>;
  QFuture<MaybeMap> mapTask = QtFuture::makeReadyFuture(MaybeMap{});
  if (!spaceMapFresh(started)) {
    auto build = services_.buildDiskIndex;
    auto top = services_.spaceMapTop;
    mapTask = work::run<MaybeMap>(pools_, work::Priority::utility, [build, top](const platform::Cancel& cancel) {
      const DiskIndex index = build(cancel);
      return cancel.cancelled() ? MaybeMap{} : MaybeMap(top(index, kSpaceMapLimit));
    });
  }

  auto collect = services_.collectFiles;
  auto findDuplicates = services_.findDuplicates;
  auto collected = std::make_shared<std::size_t>(0);
  clutterScan_ = work::run<FileList>(pools_, work::Priority::user,
                             [collect](const platform::Cancel& cancel) { return collect(kCollectMinSize, cancel); })
      .then(this,
            [this, findDuplicates, collected](FileList files) {
              if (scansCancelled()) return QtFuture::makeReadyFuture(DuplicateList{});
              *collected = files.size();
              setBigFiles(services_.largeFiles(files, kBigFileMinSize));
              // Free again as soon as the big files show; duplicates follow.
              publish(scanningClutter_, false, &Store::scanningClutterChanged);
              return work::run<DuplicateList>(pools_, work::Priority::user, [findDuplicates, files = std::move(files)](const platform::Cancel& cancel) {
                return findDuplicates(files, cancel);
              });
            })
      .unwrap()
      .then(this,
            [this, mapTask](DuplicateList groups) {
              if (scansCancelled()) return QtFuture::makeReadyFuture(MaybeMap{});
              setDuplicates(std::move(groups));
              return mapTask;
            })
      .unwrap()
      .then(this, [this, started, collected](MaybeMap map) {
        if (scansCancelled()) return;
        // A rebuilt map carries no new date: storageDate stays the measure's.
        if (map) publish(spaceMap_, std::move(*map), &Store::spaceMapChanged);
        journalClutter(std::chrono::duration<double>(services_.clock.now() - started).count(), *collected);
      });
  return clutterScan_;
}

QFuture<void> Store::rescanClutter() {
  // The flag clears before the duplicates are in: the scan's own end tells.
  if (clutterScan_.isFinished()) return scanClutter();
  return clutterScan_.then(this, [this] { return scanClutter(); }).unwrap();
}

void Store::journalClutter(double seconds, std::size_t collected) const {
  std::int64_t bigTotal = 0;
  for (const ClutterScanner::BigFile& file : bigFiles_) bigTotal += file.size;
  Journal::Fields map = Journal::Fields::array();
  for (std::size_t i = 0; i < spaceMap_.size() && i < kJournaledMapEntries; ++i) {
    map.push_back({{"path", Files::tilde(spaceMap_[i].url)}, {"size", spaceMap_[i].size}});
  }
  std::int64_t wasted = 0;
  for (const ClutterScanner::DuplicateGroup& group : duplicates_) wasted += group.reclaimable();
  Journal::log("scan_clutter", {{"seconds", seconds},
                                {"files_over_1mb", collected},
                                {"big_files", bigFiles_.size()},
                                {"big_total", bigTotal},
                                {"space_map", std::move(map)},
                                {"duplicate_groups", duplicates_.size()},
                                {"duplicate_wasted", wasted}});
}

// ---- Full Disk Access watch ----

void Store::watchDiskAccess() {
  // One registration per store, however often the window shows.
  if (watchingActivation_) return;
  watchingActivation_ = true;
  if (!services_.watchActivation) return;
  services_.watchActivation(this, [store = QPointer<Store>(this)] {
    if (store) store->refreshDiskAccess();
  });
}

void Store::refreshDiskAccess() {
  const bool granted = services_.diskAccessGranted ? services_.diskAccessGranted() : hasDiskAccess_;
  if (granted == hasDiskAccess_) return;
  publish(hasDiskAccess_, granted, &Store::hasDiskAccessChanged);
  Journal::log("disk_access_changed", {{"granted", granted}});
  if (!granted) return;
  show("Accès complet au disque activé : Zelvan Clean voit maintenant tout ton Mac.");
  // What could not be seen before: the junk first, the clutter once it is done.
  scanJunk().then(this, [this] { scanClutter(); });
}
