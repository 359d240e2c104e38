/*
 * Builds and tears down the state object and holds its plain writers. A writer stores its value
 * before it emits the signal, so a directly connected slot already reads the new state through the
 * getters. The lifetime total of freed bytes goes through the user defaults first; the member
 * alone is adjusted only when that call gives nothing back.
 */
#include "state/Store.hpp"
#include "assistant/AIAssistant.hpp"
#include "state/StoreServices.hpp"

#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/Defaults.hpp"

#include <nlohmann/json.hpp>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>


// services_ refers into the object ownServices_ holds, so ownServices_ must stay declared before
// it. The body fills members directly, without signals, since nothing can be connected yet.
Store::Store(StoreServices services, QObject* parent)
    : QObject(parent),
      ownServices_(std::make_unique<StoreServices>(std::move(services))),
      services_(*ownServices_),
      assistant_(std::make_shared<AIAssistant>()) {
  snapshot_.memTotal = services_.physicalMemory ? services_.physicalMemory() : 0;
  snapshot_.uptime = services_.uptime ? services_.uptime() : 0;
  hasDiskAccess_ = services_.diskAccessGranted ? services_.diskAccessGranted() : false;
  // Without this service the mode falls back to permanent deletion, the member's own default.
  permanentDelete_ = services_.permanentDelete ? services_.permanentDelete() : true;
  if (services_.loadMemory) memory_ = services_.loadMemory();
  totalFreed_ = platform::defaults::getInt("totalFreed").value_or(0);

  if (services_.afterCreation) {
    // Queued, so it runs from the event loop once the constructor has returned, and not at all if
    // the object is destroyed first.
    QMetaObject::invokeMethod(this, services_.afterCreation, Qt::QueuedConnection);
  }
}

Store::~Store() {
  // Scans stop at their next folder; a removal batch runs to its end.
  pools_.cancel();
  // Blocks until the workers have returned, while every member still exists.
  pools_.waitForDone();
}

void Store::setSection(Section value) {
  const Section old = section_;
  section_ = value;
  emit sectionChanged();
  if (old != value) Journal::log("open_section", {{"section", sections::rawValue(value)}});
}

namespace {

// What a cleaning of the checked junk would remove, in bytes.
std::int64_t checkedJunkBytes(const JunkList& junk) {
  std::int64_t sum = 0;
  std::vector<Safety::Item> files;
  for (const JunkCategory& category : junk) {
    for (const CleanItem& item : category.items) {
      if (!item.checked) continue;
      // A tool item has no path to compare, so its estimate is added as it stands.
      if (item.url.starts_with("zelvan-action:")) {
        sum += item.size;
      } else {
        files.push_back({item.url, item.size});
      }
    }
  }
  // With a tool item of 300, a folder of 500 and a file of 200 inside that folder all checked, the
  // sum is 300 + 500 = 800, not 1000.
  for (const Safety::Item& item : Safety::oncePerPath(files)) sum += item.size;
  return sum;
}

}  // namespace

void Store::setJunk(JunkList value) {
  junk_ = std::move(value);
  // Must precede the signal: junkSelected has no signal of its own and is read again on
  // junkChanged.
  junkSelected_ = checkedJunkBytes(junk_);
  emit junkChanged();
}

void Store::setLaunchItems(LaunchItemList value) {
  publish(launchItems_, std::move(value), &Store::launchItemsChanged);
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
  // The text is captured by copy, as the caller's string may be gone when the timer fires.
  services_.clock.after(this, kToastMs, [this, message] {
    if (toast_ == message) setToast(std::nullopt);
  });
}

void Store::refreshTotalFreed() {
  // Unreadable preferences, or no integer there: what is shown stays.
  if (auto stored = platform::defaults::getInt("totalFreed")) setTotalFreed(*stored);
}

void Store::addFreed(std::int64_t bytes) {
  // The stored total is the reference: another process (the weekly job, a
  // quick clean) may have added to it meanwhile.
  if (auto sum = platform::defaults::addInt("totalFreed", bytes)) {
    // Shown 100, stored 150 by another process, 20 added: 170 is published, not 120.
    setTotalFreed(*sum);
  } else {
    setTotalFreed(totalFreed_ + bytes);
  }
}

void Store::takeBackFreed(std::int64_t bytes) {
  // A negative count would otherwise raise the total through the sign change below.
  if (bytes <= 0) return;
  if (auto left = platform::defaults::addIntNotBelow("totalFreed", -bytes, 0)) {
    setTotalFreed(*left);
  } else {
    // With 50 shown and 80 put back, this gives 0, not -30.
    setTotalFreed(std::max<std::int64_t>(0, totalFreed_ - bytes));
  }
}

void Store::replaceLastErrors(bool batchHadItems, TextList texts) {
  if (!batchHadItems) return;
  lastErrors_ = std::move(texts);
  emit lastErrorsChanged();
}

void Store::appendLastErrors(const TextList& texts) {
  // Call it after replaceLastErrors, which would overwrite these texts.
  lastErrors_.insert(lastErrors_.end(), texts.begin(), texts.end());
  emit lastErrorsChanged();
}



void Store::setUpdates(UpdateList value) { publish(updates_, std::move(value), &Store::updatesChanged); }
void Store::setBigFiles(BigFileList value) { publish(bigFiles_, std::move(value), &Store::bigFilesChanged); }
void Store::setDuplicates(DuplicateList value) { publish(duplicates_, std::move(value), &Store::duplicatesChanged); }

