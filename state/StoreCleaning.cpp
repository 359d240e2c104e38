// The junk scan, the one removal road, the Trash and the history.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Counts.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Builds the journal entry of a finished scan. The total adds every item of a category, while the
// top list stops at ten in scan order: a category of 12 items logs items 12, a total over all 12
// and a top of 10.
Journal::Fields junkRecord(const JunkList& junk, std::int64_t trashSize) {
  Journal::Fields categories = Journal::Fields::array();
  for (const JunkCategory& category : junk) {
    std::int64_t total = 0;
    Journal::Fields top = Journal::Fields::array();
    for (const CleanItem& item : category.items) {
      total += item.size;
      if (top.size() < 10) {
        top.push_back({{"path", Files::tilde(item.url)}, {"size", item.size}, {"checked", item.checked}});
      }
    }
    categories.push_back({{"id", category.id},
                          {"items", category.items.size()},
                          {"total", total},
                          {"selected", category.selected()},
                          {"top", std::move(top)}});
  }
  return {{"trash_size", trashSize}, {"categories", std::move(categories)}};
}

// Tool items stand for an official cleaning command and are run, not removed.
bool isToolItem(const std::string& url) { return url.starts_with("zelvan-action:"); }

// Decides whether reloadHistory has anything to record. One flagged item in one session is enough,
// and an empty history gives false.
bool anyPutBackElsewhere(const SessionList& sessions) {
  return std::any_of(sessions.begin(), sessions.end(), [](const CleanSession& session) {
    return std::any_of(session.items.begin(), session.items.end(),
                       [](const CleanedItem& item) { return item.putBackElsewhere; });
  });
}

// Characters of a failed command's output kept in its error text.
constexpr std::size_t kToolOutputKept = 120;

// A removal's count shows once it has run this long…
constexpr int kProgressDelayMs = 1000;
// …and is read again this often (ten times a second at most).
constexpr int kProgressPaceMs = 100;

}  // namespace

// Scans on a worker, then publishes the list and the Trash size together on the interface thread.
// A call made during a scan returns a ready future at once, not the running one, so a caller that
// needs a list newer than this moment must use rescanJunk.
QFuture<void> Store::scanJunk() {
  if (scanningJunk_) return QtFuture::makeReadyFuture();
  setScanningJunk(true);
  struct Found {
    JunkList junk;
    std::int64_t trashSize = 0;
  };
  // The services are copied here so that the worker never reaches into the Store.
  auto scan = services_.scanJunk;
  auto size = services_.fileSize;
  junkScan_ = work::run<Found>(pools_, work::Priority::user,
                      [scan, size](const platform::Cancel& cancel) {
                        Found found;
                        found.junk = scan(cancel);
                        // Every Trash emptying would empty.
                        found.trashSize =
                            Safety::trashSize([&](const std::string& trash) { return size(trash, cancel); });
                        return found;
                      })
      .then(this, [this](Found found) {
        if (scansCancelled()) return;  // a partial scan is never published
        setJunk(std::move(found.junk));
        setTrashSize(found.trashSize);
        setScanningJunk(false);
        // The list was moved into the Store above, so the record reads the members and not the
        // emptied result.
        Journal::log("scan_junk", junkRecord(junk_, trashSize_));
      });
  return junkScan_;
}

// A scan already running may have listed files that a removal has since taken away, so its result
// is not enough: this waits for it and then starts another. That works because the running scan
// clears scanningJunk_ before junkScan_ finishes, so the scanJunk call in the continuation is not
// turned away.
QFuture<void> Store::rescanJunk() {
  if (!scanningJunk_) return scanJunk();
  return junkScan_.then(this, [this] { return scanJunk(); }).unwrap();
}

// ---- One removal at a time ----

// What a batch's worker has handled so far, read by the interface thread.
struct Store::BatchCount {
  // Guards both figures together, so the reader never pairs the done of one report with the total
  // of another.
  std::mutex mutex;
  RemovalProgress progress;
};

// Takes the single removal slot. False means another removal holds it and nothing was changed. A
// caller that gets true must reach endRemoval, or every later removal is refused.
bool Store::beginRemoval() {
  if (removing_) return false;
  ++removalSerial_;
  batchCount_.reset();
  publish(removing_, true, &Store::removingChanged);
  // The count shows once the removal has run for a second.
  const std::uint64_t serial = removalSerial_;
  // Without a timer service the reading never starts, which is why readProgress can call the timer
  // without checking it again.
  if (services_.clock.after) {
    services_.clock.after(this, kProgressDelayMs, [this, serial] { readProgress(serial); });
  }
  return true;
}

// Reads the worker's count and schedules itself again until its removal is over. Beginning and
// ending both raise the serial: a removal begun as 1 ends as 2 and the next begins as 3, so a late
// tick still holding 1 stops instead of doubling the new removal's ticks.
void Store::readProgress(std::uint64_t serial) {
  if (!removing_ || serial != removalSerial_) return;  // that removal is over
  // There is no count while tool commands run or between batches. The ticks go on regardless, so a
  // batch that starts later still shows.
  if (batchCount_) {
    RemovalProgress now;
    {
      // Copies under the lock and publishes after letting it go, so the worker is not held up by
      // whatever listens to the signal.
      std::lock_guard lock(batchCount_->mutex);
      now = batchCount_->progress;
    }
    // A total of 0 means the batch has reported nothing yet, and an unchanged count needs no
    // signal.
    if (now.total > 0 && now != removalProgress_) setRemovalProgress(now);
  }
  services_.clock.after(this, kProgressPaceMs, [this, serial] { readProgress(serial); });
}

// Frees the slot taken by beginRemoval. The count is cleared before removingChanged goes out, so
// listeners don't find old progress on a finished removal. A call with no removal under way does
// nothing.
void Store::endRemoval() {
  if (!removing_) return;
  ++removalSerial_;  // stops the reading of the count
  batchOver();
  publish(removing_, false, &Store::removingChanged);
}

// Runs a chain of steps as one removal and holds the slot until the last future ends. When the
// slot is taken the steps are never started, yet the future returned is ready, so a caller can't
// tell a refusal from a finished removal by it.
QFuture<void> Store::asRemoval(const std::function<QFuture<void>()>& steps) {
  if (!beginRemoval()) return QtFuture::makeReadyFuture();
  const std::uint64_t serial = removalSerial_;
  auto ended = [this, serial] {
    // Ends only the removal that was begun here: if the serial has moved on, the slot is no longer
    // this chain's to free.
    if (serial == removalSerial_) endRemoval();
  };
  // A cancelled chain skips its then() steps, so the slot has to be freed from onCanceled as well.
  return steps().then(this, ended).onCanceled(this, ended);
}

// Forgets the current batch but not the removal, which may still have a rescan to run. The
// worker's callback owns its own share of the counter, so a late report writes to memory that
// still exists.
void Store::batchOver() {
  batchCount_.reset();
  if (removalProgress_ != RemovalProgress{}) setRemovalProgress({});
}

void Store::setRemovalProgress(RemovalProgress value) {
  publish(removalProgress_, value, &Store::removalProgressChanged);
}

// Gives each batch a fresh counter and returns the callback that fills it from the worker thread.
// The callback holds the counter and not the Store, and readProgress looks only at the newest
// counter, so an older batch can't overwrite the figures shown.
Safety::Progress Store::batchProgress() {
  auto count = std::make_shared<BatchCount>();
  batchCount_ = count;
  return [count](std::size_t done, std::size_t total) {
    std::lock_guard lock(count->mutex);
    count->progress = {static_cast<std::int64_t>(done), static_cast<std::int64_t>(total)};
  };
}

// An empty list is turned away before asRemoval, so removing_ does not flicker on and off for
// nothing.
QFuture<void> Store::clean(std::vector<Safety::Item> items, const std::string& reason) {
  if (items.empty()) return QtFuture::makeReadyFuture();
  return asRemoval([this, items = std::move(items), reason] { return removeBatch(items, reason); });
}

// The rescan belongs to the removal: removing_ stays true until the clutter list has been read
// again, so no new removal can start from the old one.
QFuture<void> Store::cleanClutter(std::vector<Safety::Item> items) {
  if (items.empty()) return QtFuture::makeReadyFuture();
  return asRemoval([this, items = std::move(items)] {
    return removeBatch(items, "clean").then(this, [this] { return rescanClutter(); }).unwrap();
  });
}

// Removes one batch and reports it. It does not take the removal slot itself: the caller must
// already hold it through asRemoval. An empty list leaves no journal line, message or running
// count, which lets cleanSelectedJunk call it with tools only.
QFuture<void> Store::removeBatch(std::vector<Safety::Item> items, const std::string& reason) {
  if (items.empty()) return QtFuture::makeReadyFuture();
  std::int64_t total = 0;
  // This is the size the lists showed. The freed figure in the clean_done line comes from the
  // removal's result and may differ.
  for (const Safety::Item& item : items) total += item.size;
  Journal::Fields start = {{"reason", reason},
                           {"section", sections::rawValue(section_)},
                           {"count", items.size()},
                           {"total", total}};
  // Raised before the work is queued, so waitForIdle also waits for a batch that no worker has
  // picked up yet. The removalEnded call in the continuation is its counterpart.
  ++removalsRunning_;
  struct Removed {
    Safety::Result result;
    bool permanent = true;  // the deletion mode once the batch is done
  };
  auto trash = services_.trash;
  auto permanentDelete = services_.permanentDelete;
  return work::run<Removed>(pools_, work::Priority::user,
                        [trash, permanentDelete, reason, start = std::move(start), items = std::move(items),
                         progress = batchProgress()] {
                          Removed removed;
                          {
                            // One batch at a time per home, from its start line to its end
                            // line, so the history never finds two batches interleaved.
                            const Safety::BatchLock batch;
                            Journal::log("clean_start", start);
                            removed.result = trash(items, progress);
                            Journal::log("clean_done", {{"reason", reason},
                                                        {"moved", removed.result.moved},
                                                        {"freed", removed.result.freed},
                                                        {"errors", removed.result.errors.size()}});
                          }
                          // Read after the batch, and only to word the message. With no such
                          // service the message speaks of a permanent deletion.
                          removed.permanent = permanentDelete ? permanentDelete() : true;
                          return removed;
                        })
      .then(this, [this](Removed removed) {
        const Safety::Result& result = removed.result;
        replaceLastErrors(true, result.errors);
        addFreed(result.freed);
        using platform::text::agree;
        using platform::text::counted;
        std::string message = Files::byteFormatter(result.freed);
        // Agreement follows the figure as displayed, not the raw byte count, which would be plural
        // even where the reader sees a 1.
        const double freed = platform::text::shownQuantity(message);
        const std::string moved = counted(static_cast<long long>(result.moved), "élément", "éléments");
        if (removed.permanent) {
          message += std::string(agree(freed, " supprimé", " supprimés")) + " définitivement (" + moved + ").";
        } else {
          message += std::string(agree(freed, " envoyé", " envoyés")) + " à la Corbeille (" + moved +
                     "). Vide-la depuis l'Historique pour récupérer l'espace.";
        }
        if (!result.errors.empty()) {
          message += " " + counted(static_cast<long long>(result.errors.size()), "élément n'a pas pu être déplacé.",
                                   "éléments n'ont pas pu être déplacés.");
        }
        show(message);
        batchOver();
        // Comes last, so whoever waits for idle finds the freed total, the errors and the message
        // already in place.
        removalEnded();
      });
}

// Counts one batch out and wakes the waiters only at zero: with two running, the first to end
// brings 2 to 1 and returns, the second brings 1 to 0 and finishes every promise.
void Store::removalEnded() {
  if (--removalsRunning_ > 0) return;
  std::vector<std::shared_ptr<QPromise<void>>> waiters;
  // Swapped out first because finishing a promise can run code that calls waitForIdle again, which
  // would grow the vector during the loop.
  waiters.swap(idleWaiters_);
  for (const auto& waiter : waiters) waiter->finish();
}

// Waits on removalsRunning_, not on removing_. It covers the batches themselves, but not the
// rescan after one, nor the tool commands, restore or emptyTrash, which do not raise that count.
QFuture<void> Store::waitForIdle() {
  if (removalsRunning_ == 0) return QtFuture::makeReadyFuture();
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  // Kept until removalEnded: a promise destroyed before finish() would cancel its future instead
  // of completing it.
  idleWaiters_.push_back(waiter);
  return waiter->future();
}

QFuture<void> Store::measureTrash() {
  auto size = services_.fileSize;
  return work::run<std::int64_t>(pools_, work::Priority::plain,
                                 [size] { return Safety::trashSize([&](const std::string& trash) { return size(trash); }); })
      .then(this, [this](std::int64_t measured) { setTrashSize(measured); });
}

// Empties the Trash, then measures it and reads the history again inside the same removal. Both
// readings also follow an error, since part of the content may be gone by then.
QFuture<void> Store::emptyTrash() {
  return asRemoval([this] {
    auto empty = services_.emptyTrash;
    return work::run<Safety::Emptied>(pools_, work::Priority::plain, [empty] { return empty(); })
        .then(this,
              [this](Safety::Emptied done) {
                if (done.error) {
                  show("Corbeille non vidée : " + *done.error);
                } else {
                  show("Corbeille vidée.");
                }
                // What our cleanings moved there was counted when moved; the
                // rest of what went counts now, even when some items stayed.
                addFreed(done.uncounted);
                // The history no longer offers to put back what is gone.
                return measureTrash().then(this, [this] { return reloadHistory(); }).unwrap();
              })
        .unwrap();
  });
}

// Runs the tool commands one after another: each continuation starts the next index and hands the
// failures on. With two tools the calls go 0, 1, 2, and the last returns the list. An empty list
// returns at once.
QFuture<TextList> Store::runToolItems(std::shared_ptr<const std::vector<Safety::Item>> tools, std::size_t next,
                                      TextList failures) {
  if (next >= tools->size()) return QtFuture::makeReadyFuture(std::move(failures));
  const Safety::Item item = (*tools)[next];
  auto perform = services_.performTool;
  // For a tool item the path holds the zelvan-action address, put there by cleanSelectedJunk.
  return work::run<ToolActions::PerformResult>(pools_, work::Priority::user, [perform, url = item.path] { return perform(url); })
      .then(this,
            [this, tools, next, item, failures = std::move(failures)](ToolActions::PerformResult done) mutable {
              if (done.ok) {
                // The amount counted is the size the scan listed, not one measured after the
                // command.
                addFreed(item.size);
              } else {
                // A failure is noted and the remaining tools still run. Only the end of the output
                // is kept.
                failures.push_back(ToolActions::urlHost(item.path) + " : " +
                                   ToolActions::lastCharacters(done.output, kToolOutputKept));
              }
              return runToolItems(tools, next + 1, std::move(failures));
            })
      .unwrap();
}

// Splits the checked items into commands and files, then runs the commands, one batch for the
// files and a rescan, all as a single removal. The selection is taken before the first step, so
// ticking a box later does not change what goes.
QFuture<void> Store::cleanSelectedJunk() {
  auto tools = std::make_shared<std::vector<Safety::Item>>();
  std::vector<Safety::Item> files;
  for (const JunkCategory& category : junk_) {
    for (const CleanItem& item : category.items) {
      if (!item.checked) continue;
      (isToolItem(item.url) ? *tools : files).push_back({item.url, item.size});
    }
  }
  // removeBatch shows its own message when there are files but stays silent on an empty list. Two
  // tools and no file therefore need the message below, while two tools and three files leave the
  // batch to speak.
  const bool onlyTools = !tools->empty() && files.empty();
  return asRemoval([this, tools, onlyTools, files = std::move(files)] {
    return runToolItems(tools, 0, {})
        .then(this,
              [this, onlyTools, files](TextList failures) {
                if (onlyTools) show("Nettoyage par les outils terminé.");
                return removeBatch(files, "clean")
                    .then(this,
                          [this, failures] {
                            // Added after the batch because removeBatch replaces the error list,
                            // which would wipe failures stored earlier.
                            if (!failures.empty()) appendLastErrors(failures);
                            return rescanJunk();
                          })
                    .unwrap();
              })
        .unwrap();
  });
}

// Dropping the future does not stop the reading: the list is published all the same.
void Store::loadHistory() { (void)reloadHistory(); }

// Reads the history on a worker and publishes it, recording on the way what was put back outside
// this Store. The usual reading finds nothing of the kind and takes no lock.
QFuture<void> Store::reloadHistory() {
  struct Loaded {
    SessionList sessions;
    std::int64_t putBackElsewhere = 0;  // bytes another client put back since the last reading
  };
  auto sessions = services_.sessions;
  auto recordRestores = services_.recordRestores;
  return work::run<Loaded>(pools_, work::Priority::plain,
                           [sessions, recordRestores] {
                             Loaded loaded;
                             if (sessions) loaded.sessions = sessions();
                             // An absent sessions service leaves the list empty and so returns
                             // here, before the unchecked call further down.
                             if (!recordRestores || !anyPutBackElsewhere(loaded.sessions)) return loaded;
                             // What another client put back is recorded by
                             // the first reading that sees it: one at a time,
                             // each reading again what the one before wrote.
                             static std::mutex recording;
                             // The mutex is static, so it also holds between two Store objects of
                             // the same process.
                             std::lock_guard lock(recording);
                             loaded.sessions = sessions();
                             loaded.putBackElsewhere = recordRestores(loaded.sessions);
                             return loaded;
                           })
      .then(this, [this](Loaded loaded) {
        // Those bytes came back: they leave the lifetime total, once.
        takeBackFreed(loaded.putBackElsewhere);
        publish(sessions_, std::move(loaded.sessions), &Store::sessionsChanged);
      });
}

// Puts items back one by one, then corrects the freed total, the history and the Trash size within
// the same removal.
QFuture<void> Store::restore(std::vector<CleanedItem> items) {
  return asRemoval([this, items = std::move(items)]() mutable {
    // Counted before the list is moved into the worker, since the final message needs it.
    const std::size_t asked = items.size();
    struct PutBack {
      TextList errors;
      std::int64_t bytes = 0;  // of the items that came back
    };
    auto restoreItem = services_.restoreItem;
    return work::run<PutBack>(pools_, work::Priority::plain,
                          [restoreItem, items = std::move(items), progress = batchProgress()] {
                            PutBack done;
                            // Gives the total before the first item, so a slow first restore
                            // already shows as 0 of n.
                            progress(0, items.size());
                            for (std::size_t i = 0; i < items.size(); ++i) {
                              const CleanedItem& item = items[i];
                              // A returned text is the reason for a failure and nothing returned
                              // means success. One failure does not stop the rest.
                              if (auto reason = restoreItem(item)) {
                                done.errors.push_back(item.path + " : " + *reason);
                              } else {
                                // A negative size counts as 0, so it can't shrink the amount taken
                                // back: sizes 500 and -1 give 500.
                                done.bytes += std::max<std::int64_t>(0, item.size);
                              }
                              progress(i + 1, items.size());
                            }
                            return done;
                          })
        .then(this,
              [this, asked](PutBack done) {
                // What came back was counted as freed when it left.
                takeBackFreed(done.bytes);
                const TextList& errors = done.errors;
                using platform::text::counted;
                // Each failed item adds exactly one error, so the difference is what came back: 5
                // asked and 2 errors give 3.
                const auto back = static_cast<long long>(asked - errors.size());
                if (errors.empty()) {
                  show(counted(back, "élément remis à sa place.", "éléments remis à leur place."));
                } else {
                  show(counted(back, "remis en place", "remis en place") + ", " +
                       counted(static_cast<long long>(errors.size()), "impossible", "impossibles") + " : " +
                       errors.front());
                }
                batchOver();
                // What came back no longer shows as something to put back.
                return reloadHistory().then(this, [this] { return measureTrash(); }).unwrap();
              })
        .unwrap();
  });
}
