#include "state/Store.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"

#include <QMetaObject>
#include <QPromise>

#include <memory>
#include <utility>

namespace {

// Runs `work` on `pool` and hands its value back through a future.
template <typename T, typename Work>
QFuture<T> runOn(QThreadPool& pool, Work work) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pool.start([promise, work = std::move(work)]() mutable {
    promise->addResult(work());
    promise->finish();
  });
  return future;
}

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

}  // namespace

Store::Store(StoreServices services, QObject* parent) : QObject(parent), services_(std::move(services)) {
  userPool_.setThreadPriority(QThread::NormalPriority);
  plainPool_.setThreadPriority(QThread::NormalPriority);
  utilityPool_.setThreadPriority(QThread::LowPriority);
  backgroundPool_.setThreadPriority(QThread::LowestPriority);
  // Blocking work (a password prompt, a slow command) must never starve a scan.
  for (QThreadPool* pool : {&userPool_, &plainPool_, &utilityPool_, &backgroundPool_}) {
    pool->setMaxThreadCount(std::max(pool->maxThreadCount(), 8));
  }

  snapshot_.memTotal = services_.physicalMemory ? services_.physicalMemory() : 0;
  snapshot_.uptime = services_.uptime ? services_.uptime() : 0;
  hasDiskAccess_ = services_.diskAccessGranted ? services_.diskAccessGranted() : false;
  permanentDelete_ = services_.permanentDelete ? services_.permanentDelete() : true;
  if (services_.loadMemory) memory_ = services_.loadMemory();
  totalFreed_ = platform::defaults::getInt("totalFreed").value_or(0);

  if (services_.afterCreation) {
    QMetaObject::invokeMethod(this, services_.afterCreation, Qt::QueuedConnection);
  }
}

Store::~Store() {
  for (QThreadPool* pool : {&userPool_, &plainPool_, &utilityPool_, &backgroundPool_}) pool->waitForDone();
}

void Store::setSection(Section value) {
  const Section old = section_;
  section_ = value;
  emit sectionChanged();
  if (old != value) Journal::log("open_section", {{"section", sections::rawValue(value)}});
}

void Store::setJunk(JunkList value) {
  junk_ = std::move(value);
  emit junkChanged();
}

void Store::setPermanentDelete(bool value) {
  permanentDelete_ = value;
  emit permanentDeleteChanged();
  platform::defaults::set("permanentDelete", value);
  Journal::log("setting_permanent_delete", {{"on", value}});
}

void Store::setTrashSize(std::int64_t value) {
  trashSize_ = value;
  emit trashSizeChanged();
}

void Store::setScanningJunk(bool value) {
  scanningJunk_ = value;
  emit scanningJunkChanged();
}

void Store::setToast(OptionalText value) {
  toast_ = std::move(value);
  emit toastChanged();
}

void Store::setTotalFreed(std::int64_t value) {
  totalFreed_ = value;
  emit totalFreedChanged();
}

void Store::show(const std::string& message) {
  Journal::log("message", {{"text", message}});
  setToast(message);
  services_.clock.after(this, kToastMs, [this, message] {
    if (toast_ == message) setToast(std::nullopt);
  });
}

void Store::refreshTotalFreed() { setTotalFreed(platform::defaults::getInt("totalFreed").value_or(0)); }

void Store::addFreed(std::int64_t bytes) {
  // The stored total is the reference: another process (the weekly job, a
  // quick clean) may have added to it meanwhile.
  if (auto sum = platform::defaults::addInt("totalFreed", bytes)) {
    setTotalFreed(*sum);
  } else {
    setTotalFreed(totalFreed_ + bytes);
  }
}

void Store::replaceLastErrors(bool batchHadItems, TextList texts) {
  if (!batchHadItems) return;
  lastErrors_ = std::move(texts);
  emit lastErrorsChanged();
}

void Store::appendLastErrors(const TextList& texts) {
  lastErrors_.insert(lastErrors_.end(), texts.begin(), texts.end());
  emit lastErrorsChanged();
}

QFuture<void> Store::scanJunk() {
  if (scanningJunk_) return QtFuture::makeReadyFuture();
  setScanningJunk(true);
  struct Found {
    JunkList junk;
    std::int64_t trashSize = 0;
  };
  auto scan = services_.scanJunk;
  auto size = services_.fileSize;
  const std::string trash = Files::home() + "/.Trash";
  return runOn<Found>(userPool_,
                      [scan, size, trash] {
                        Found found;
                        found.junk = scan();
                        found.trashSize = size(trash);
                        return found;
                      })
      .then(this, [this](Found found) {
        setJunk(std::move(found.junk));
        setTrashSize(found.trashSize);
        setScanningJunk(false);
        Journal::log("scan_junk", junkRecord(junk_, trashSize_));
      });
}

QFuture<void> Store::clean(std::vector<Safety::Item> items, const std::string& reason) {
  if (items.empty()) return QtFuture::makeReadyFuture();
  std::int64_t total = 0;
  for (const Safety::Item& item : items) total += item.size;
  Journal::log("clean_start", {{"reason", reason},
                               {"section", sections::rawValue(section_)},
                               {"count", items.size()},
                               {"total", total}});
  auto trash = services_.trash;
  return runOn<Safety::Result>(userPool_, [trash, items = std::move(items)] { return trash(items); })
      .then(this, [this, reason](Safety::Result result) {
        replaceLastErrors(true, result.errors);
        addFreed(result.freed);
        Journal::log("clean_done", {{"reason", reason},
                                    {"moved", result.moved},
                                    {"freed", result.freed},
                                    {"errors", result.errors.size()}});
        const bool permanent = services_.permanentDelete ? services_.permanentDelete() : true;
        std::string message = Files::byteFormatter(result.freed);
        if (permanent) {
          message += " supprimés définitivement (" + std::to_string(result.moved) + " éléments).";
        } else {
          message += " envoyés à la Corbeille (" + std::to_string(result.moved) +
                     " éléments). Vide-la depuis l'Historique pour récupérer l'espace.";
        }
        if (!result.errors.empty()) {
          message += " " + std::to_string(result.errors.size()) + " éléments n'ont pas pu être déplacés.";
        }
        show(message);
      });
}

QFuture<void> Store::emptyTrash() {
  struct Emptied {
    std::optional<std::string> error;
    std::int64_t counted = 0;  // bytes of our own cleanings still in the Trash
  };
  auto empty = services_.emptyTrash;
  auto sessions = services_.sessions;
  auto size = services_.fileSize;
  const std::string trash = Files::home() + "/.Trash";
  return runOn<Emptied>(plainPool_,
                        [empty, sessions] {
                          Emptied done;
                          // What our cleanings moved there was counted when moved.
                          for (const CleanSession& session : sessions()) {
                            for (const CleanedItem& item : session.items) {
                              if (item.restorable) done.counted += item.size;
                            }
                          }
                          done.error = empty();
                          return done;
                        })
      .then(this,
            [this, size, trash](Emptied done) {
              if (done.error) {
                show("Corbeille non vidée : " + *done.error);
              } else {
                addFreed(std::max<std::int64_t>(0, trashSize_ - done.counted));
                show("Corbeille vidée.");
              }
              return runOn<std::int64_t>(plainPool_, [size, trash] { return size(trash); });
            })
      .unwrap()
      .then(this, [this](std::int64_t measured) { setTrashSize(measured); });
}
