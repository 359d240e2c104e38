// The advisor run, its space advice, applying and dismissing advice.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"

#include <nlohmann/json.hpp>
#include <QPromise>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

namespace {
using TimePoint = std::chrono::system_clock::time_point;

// Waits between the two performance samples that precede an analysis.
constexpr int kFirstWaitMs = 1200;
// Runs after the second refresh, so the state copied for the analysis is taken at least 1200 + 300
// = 1500 ms after the run began.
constexpr int kSecondWaitMs = 300;
// A space map measured longer ago than this is measured again.
constexpr std::chrono::seconds kSpaceMapFreshness{600};
constexpr std::size_t kSpaceMapLength = 30;
// Totals above these make the space advice a high gain.
constexpr std::int64_t kSafeCacheThreshold = 2'000'000'000;
constexpr std::int64_t kLeftoverThreshold = 1'000'000'000;
// A dismissed title stays hidden this long.
constexpr std::chrono::seconds kDismissalPeriod{2'592'000};
constexpr std::size_t kNamesShown = 4;

std::int64_t totalSize(const SpaceList& entries) {
  std::int64_t total = 0;
  for (const SpaceEntry& entry : entries) total += entry.size;
  return total;
}

// "Caches (1,2 Go), npm (300 Mo)", and "…" after the fourth name when more
// folders follow.
std::string folderNames(const SpaceList& entries) {
  std::string names;
  for (std::size_t i = 0; i < entries.size() && i < kNamesShown; ++i) {
    if (i > 0) names += ", ";
    names += platform::lastComponent(entries[i].url) + " (" + Files::byteFormatter(entries[i].size) + ")";
  }
  // Five folders give four names and then the ellipsis, joined straight to the last bracket with
  // no comma.
  if (entries.size() > kNamesShown) names += "…";
  return names;
}

Advice folderAdvice(const SpaceList& entries, const std::string& titleEnd, const std::string& reasonStart,
                    std::int64_t threshold) {
  const std::int64_t total = totalSize(entries);
  Advice advice;
  // The id is new on each call, so it identifies the advice within one report; takeOut matches on
  // it, while the memory of dismissals goes by title.
  advice.id = platform::newUuidString();
  advice.title = "Supprimer " + Files::byteFormatter(total) + titleEnd;
  advice.reason = reasonStart + folderNames(entries) + ".";
  // The comparison is strict: leftovers totalling exactly 1'000'000'000 stay medium, and one more
  // makes them high.
  advice.impact = total > threshold ? Advice::Impact::high : Advice::Impact::medium;
  // The action carries the whole list, not just the four names shown, so applying the advice hands
  // all these entries to deleteSpaceEntries.
  advice.action = entries;
  advice.actionLabel = "Supprimer…";
  return advice;
}

// The advice drawn from the space map: the safe caches, then the folders
// that removed applications left behind; titles dismissed recently are left
// out.
std::vector<Advice> spaceAdvice(const SpaceList& map, const std::map<std::string, AdvisorMemory::Date>& dismissed,
                                TimePoint now) {
  SpaceList safe;
  SpaceList leftovers;
  // Entries at another level, and those to review for another reason, land in neither list and
  // yield no advice.
  for (const SpaceEntry& entry : map) {
    if (entry.risk.level == SpaceRisk::Level::safe) {
      safe.push_back(entry);
    } else if (entry.risk.level == SpaceRisk::Level::review &&
               entry.risk.reason.find("désinstallée") != std::string::npos) {
      // The group is recognised by a French word inside the risk's reason, so rewording that text
      // where it is produced would empty this list without a compile error.
      leftovers.push_back(entry);
    }
  }
  std::vector<Advice> built;
  if (!safe.empty()) {
    built.push_back(folderAdvice(safe, " de caches sans risque",
                                 "Ils se recréent tout seuls si un outil en a besoin : ", kSafeCacheThreshold));
  }
  if (!leftovers.empty()) {
    built.push_back(folderAdvice(leftovers, " laissés par des applis désinstallées",
                                 "Aucune appli installée ne s'en sert plus : ", kLeftoverThreshold));
  }
  // The key is the full title, which includes the formatted total: when the folders change size
  // enough to alter that text, the advice counts as a new one and shows again before the 2'592'000
  // seconds (30 days) are over. A dismissal exactly 30 days old no longer hides anything.
  std::erase_if(built, [&](const Advice& advice) {
    auto it = dismissed.find(advice.title);
    return it != dismissed.end() && now - it->second < kDismissalPeriod;
  });
  return built;
}

}  // namespace

// Turns a timer callback into a future, so that a pause can stand as one step in a chain of
// continuations.
QFuture<void> Store::waitOnClock(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  // QPromise cannot be copied, so the callback shares its ownership, which keeps it alive after
  // this function returns. Destroying an unfinished QPromise would cancel the future, and the
  // steps attached to it would not run.
  services_.clock.after(this, ms, [promise] { promise->finish(); });
  return future;
}

QFuture<void> Store::runAdvisor() {
  // A call during a run gets a future that is already finished, not the one of the run under way.
  if (advising_) return QtFuture::makeReadyFuture();
  publish(advising_, true, &Store::advisingChanged);
  refreshPerformance();
  return waitOnClock(kFirstWaitMs)
      .then(this,
            [this] {
              refreshPerformance();
              return waitOnClock(kSecondWaitMs);
            })
      .unwrap()
      .then(this,
            [this] {
              auto analyze = services_.analyze;
              // The captures are evaluated here, before the job is handed over, so the analysis
              // works on copies and the members may change meanwhile.
              return work::run<AdvisorReport>(pools_, work::Priority::user, [analyze, processes = processes_, health = health_, snapshot = snapshot_,
                              junkSafe = junkSelected()] {
                    return analyze ? analyze(processes, health, snapshot, junkSafe, true) : AdvisorReport{};
                  });
            })
      .unwrap()
      .then(this, [this](AdvisorReport report) { return addSpaceAdvice(std::move(report)); })
      .unwrap()
      .then(this,
            [this](AdvisorReport report) {
              // The report is published before the summary is asked for, so its advice can show
              // during the writing; a summary that arrives publishes the report a second time.
              publish(advisor_, report, &Store::advisorChanged);
              auto write = services_.writeSummary;
              return work::run<std::optional<std::string>>(pools_, work::Priority::user, [write, report] { return write ? write(report) : std::nullopt; })
                  .then(this, [this, report](std::optional<std::string> summary) mutable {
                    if (summary) {
                      report.summary = std::move(*summary);
                      report.aiWritten = true;
                      publish(advisor_, std::move(report), &Store::advisorChanged);
                    }
                    // Cleared with or without a summary, and last, because this flag is what lets
                    // the next run start.
                    publish(advising_, false, &Store::advisingChanged);
                  });
            })
      .unwrap();
}

QFuture<AdvisorReport> Store::addSpaceAdvice(AdvisorReport report) {
  loadCachedResults();
  // All three conditions must hold: an empty map or a missing date forces a new measurement. The
  // limit is inclusive, so a map exactly 600 seconds old is still used.
  const bool current = !spaceMap_.empty() && storageDate_ &&
                       services_.clock.now() - *storageDate_ <= kSpaceMapFreshness;
  QFuture<void> measured = QtFuture::makeReadyFuture();
  if (!current) {
    auto build = services_.buildDiskIndex;
    auto top = services_.spaceMapTop;
    measured = work::run<SpaceList>(pools_, work::Priority::user,
                                [build, top](const platform::Cancel& cancel) {
                                  if (!build || !top) return SpaceList{};
                                  DiskIndex index = build(cancel);
                                  // An index cut short by cancellation is dropped for an empty
                                  // list, so no ranking is drawn from part of the disk.
                                  return cancel.cancelled() ? SpaceList{} : top(index, kSpaceMapLength);
                                })
                   .then(this, [this](SpaceList map) {
                     // Map and date are both left as they were, so the old date stays with the old
                     // map, and the chain goes on with that map.
                     if (scansCancelled()) return;
                     publish(spaceMap_, std::move(map), &Store::spaceMapChanged);
                     publish(storageDate_, OptionalDate(std::chrono::floor<std::chrono::seconds>(services_.clock.now())),
                             &Store::storageDateChanged);
                   });
  }
  return measured
      .then(this,
            [this] {
              auto load = services_.loadMemory;
              return work::run<AdvisorMemory>(pools_, work::Priority::user, [load] { return load ? load() : AdvisorMemory{}; });
            })
      .unwrap()
      .then(this, [this, report = std::move(report)](AdvisorMemory memory) mutable {
        std::vector<Advice> advice = spaceAdvice(spaceMap_, memory.dismissed, services_.clock.now());
        advice.insert(advice.end(), std::make_move_iterator(report.advice.begin()),
                      std::make_move_iterator(report.advice.end()));
        // Space advice was put in front, and the stable sort keeps it ahead of the analysis's
        // advice of equal impact.
        std::stable_sort(advice.begin(), advice.end(),
                         [](const Advice& a, const Advice& b) { return a.impact > b.impact; });
        report.advice = std::move(advice);
        // The report is a capture, not a local variable, so without the move this return would
        // copy it.
        return std::move(report);
      });
}

QFuture<void> Store::apply(Advice advice) {
  // A removal while another is under way is refused: the advice stays.
  if (removing_ && std::holds_alternative<SpaceList>(advice.action)) return QtFuture::makeReadyFuture();
  Journal::log("advice_applied", {{"title", advice.title}});
  if (const auto* app = std::get_if<LoginApp>(&advice.action)) {
    auto remove = services_.removeLoginApp;
    // The pointer leads into the parameter, which is gone once this function returns, so the job
    // takes a copy of what it points to.
    return work::run<bool>(pools_, work::Priority::plain, [remove, app = *app] { return remove ? remove(app) : false; })
        .then(this,
              [this, advice, name = app->name](bool removed) {
                show(removed ? "« " + name + " » ne s'ouvrira plus au démarrage."
                             : "Impossible de retirer « " + name +
                                   " ». Autorise Zelvan Clean pour « Événements système » dans Réglages > "
                                   "Confidentialité > Automatisation.");
                return settleApplied(advice, true);
              })
        .unwrap();
  }
  if (const auto* item = std::get_if<monitor::StartupItem>(&advice.action)) {
    toggleStartup(*item, false);
    return settleApplied(advice, true);
  }
  if (const auto* process = std::get_if<monitor::ProcInfo>(&advice.action)) {
    // The record goes whole: the stop signals only the very process that
    // was sampled, and nothing when its start time no longer matches.
    auto stop = services_.stopProcess;
    // Stopping a process is not recorded as applied: the false below skips the memory and only
    // takes the advice out and reloads the startup items.
    return work::run<void>(pools_, work::Priority::plain, [stop, process = *process] { if (stop) stop(process); })
        .then(this, [this, advice] { return settleApplied(advice, false); })
        .unwrap();
  }
  // Opening a section is only navigation: the advice stays in the report and nothing is recorded
  // as applied.
  if (const auto* section = std::get_if<Section>(&advice.action)) {
    setSection(*section);
    return QtFuture::makeReadyFuture();
  }
  if (const auto* entries = std::get_if<SpaceList>(&advice.action)) {
    return deleteSpaceEntries(*entries).then(this, [this, advice] { return settleApplied(advice, true); }).unwrap();
  }
  if (std::holds_alternative<Advice::Restart>(advice.action)) {
    // Its result is not reported.
    auto restart = services_.restart;
    return work::run<void>(pools_, work::Priority::plain, [restart] { if (restart) restart(); });
  }
  return QtFuture::makeReadyFuture();
}

// The memory is written before the advice leaves the report; when nothing is to be remembered, a
// ready future lets the same steps follow.
QFuture<void> Store::settleApplied(const Advice& advice, bool remembered) {
  QFuture<void> recorded = remembered ? remember(advice) : QtFuture::makeReadyFuture();
  return recorded.then(this, [this, advice] {
    takeOut(advice);
    loadStartup();
  });
}

void Store::dismiss(Advice advice) {
  // The time is read before the job is queued, so the hidden period counts from this call, not
  // from the end of the write.
  const TimePoint now = services_.clock.now();
  changeMemory([title = advice.title, now](AdvisorMemory& memory) { memory.dismissed[title] = now; })
      .then(this, [this, advice] {
        takeOut(advice);
        Journal::log("advice_dismissed", {{"title", advice.title}});
      });
}

QFuture<void> Store::remember(const Advice& advice) {
  const TimePoint now = services_.clock.now();
  return changeMemory([title = advice.title, now](AdvisorMemory& memory) { memory.applied[title] = now; });
}

// The change is run by the update inside a pool job, so callers capture plain values such as the
// title and the time, not the Store.
QFuture<void> Store::changeMemory(std::function<void(AdvisorMemory&)> change) {
  auto update = services_.updateMemory;
  // With no update function nothing is written or published, but the future is finished, so
  // callers still go on to take the advice out.
  if (!update) return QtFuture::makeReadyFuture();
  return work::run<AdvisorMemory>(pools_, work::Priority::plain, [update, change = std::move(change)] { return update(change); })
      .then(this, [this](AdvisorMemory saved) { publish(memory_, std::move(saved), &Store::memoryChanged); });
}

void Store::takeOut(const Advice& advice) {
  AdvisorReport report = advisor_;
  // Space advice gets new ids on each run, so taking out one from an earlier report leaves the
  // current list as it is.
  std::erase_if(report.advice, [&](const Advice& a) { return a.id == advice.id; });
  publish(advisor_, std::move(report), &Store::advisorChanged);
}
