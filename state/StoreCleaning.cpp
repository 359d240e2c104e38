// The junk scan, the one removal road and the Trash.
#include "state/Store.hpp"
#include "state/StoreWork.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"

#include <utility>

namespace {

using storework::runOn;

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

QFuture<void> Store::cleanSelectedJunk() { return QtFuture::makeReadyFuture(); }

void Store::loadHistory() {}

QFuture<void> Store::restore(std::vector<CleanedItem>) { return QtFuture::makeReadyFuture(); }
