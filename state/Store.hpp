#pragma once
// The application's one state object. It lives on the interface thread and
// alone writes its properties; each property notifies on every assignment.
// Engine work runs on the object's own thread pools with copied inputs and
// comes back by value; a worker never touches the object.
#include "assistant/AdvisorMemory.hpp"
#include "assistant/Section.hpp"
#include "engine/JunkScanner.hpp"
#include "monitor/SystemMonitor.hpp"
#include "state/StoreServices.hpp"

#include <QFuture>
#include <QMetaType>
#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using OptionalText = std::optional<std::string>;
using TextList = std::vector<std::string>;
using JunkList = std::vector<JunkCategory>;

Q_DECLARE_METATYPE(Section)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(TextList)
Q_DECLARE_METATYPE(JunkList)
Q_DECLARE_METATYPE(monitor::SystemSnapshot)
Q_DECLARE_METATYPE(AdvisorMemory)

class Store : public QObject {
  Q_OBJECT
  Q_PROPERTY(Section section READ section WRITE setSection NOTIFY sectionChanged)
  Q_PROPERTY(JunkList junk READ junk WRITE setJunk NOTIFY junkChanged)
  Q_PROPERTY(qint64 trashSize READ trashSize NOTIFY trashSizeChanged)
  Q_PROPERTY(bool scanningJunk READ scanningJunk NOTIFY scanningJunkChanged)
  Q_PROPERTY(monitor::SystemSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
  Q_PROPERTY(AdvisorMemory memory READ memory NOTIFY memoryChanged)
  Q_PROPERTY(bool hasDiskAccess READ hasDiskAccess NOTIFY hasDiskAccessChanged)
  Q_PROPERTY(bool permanentDelete READ permanentDelete WRITE setPermanentDelete NOTIFY permanentDeleteChanged)
  Q_PROPERTY(OptionalText toast READ toast NOTIFY toastChanged)
  Q_PROPERTY(TextList lastErrors READ lastErrors NOTIFY lastErrorsChanged)
  Q_PROPERTY(qint64 totalFreed READ totalFreed NOTIFY totalFreedChanged)

 public:
  // How long a toast stays, in milliseconds.
  static constexpr int kToastMs = 6000;

  explicit Store(StoreServices services, QObject* parent = nullptr);
  ~Store() override;

  Section section() const { return section_; }
  // Journals "open_section" when the section changes.
  void setSection(Section value);

  const JunkList& junk() const { return junk_; }
  void setJunk(JunkList value);

  std::int64_t trashSize() const { return trashSize_; }
  bool scanningJunk() const { return scanningJunk_; }
  const monitor::SystemSnapshot& snapshot() const { return snapshot_; }
  const AdvisorMemory& memory() const { return memory_; }
  bool hasDiskAccess() const { return hasDiskAccess_; }

  bool permanentDelete() const { return permanentDelete_; }
  // Stores the deletion mode and journals it, on every assignment.
  void setPermanentDelete(bool value);

  const OptionalText& toast() const { return toast_; }
  const TextList& lastErrors() const { return lastErrors_; }
  std::int64_t totalFreed() const { return totalFreed_; }

  // Journals the message and shows it as the toast, which goes away after
  // 6 s unless another message replaced it meanwhile.
  void show(const std::string& message);

  // Publishes the lifetime total stored in the user defaults.
  void refreshTotalFreed();

  // Scans the junk and measures the Trash; returns at once when a scan runs.
  QFuture<void> scanJunk();

  // The one removal road of the state object: journals the batch, removes
  // it by the deletion mode, records its errors and freed bytes and tells
  // the outcome. An empty batch does nothing.
  QFuture<void> clean(std::vector<Safety::Item> items, const std::string& reason);

  // Empties the Trash, counts the bytes that no cleaning counted already,
  // tells the outcome and measures the Trash again.
  QFuture<void> emptyTrash();

 signals:
  void sectionChanged();
  void junkChanged();
  void trashSizeChanged();
  void scanningJunkChanged();
  void snapshotChanged();
  void memoryChanged();
  void hasDiskAccessChanged();
  void permanentDeleteChanged();
  void toastChanged();
  void lastErrorsChanged();
  void totalFreedChanged();

 private:
  void setTrashSize(std::int64_t value);
  void setScanningJunk(bool value);
  void setToast(OptionalText value);
  void setTotalFreed(std::int64_t value);
  // Adds freed bytes to the stored lifetime total and publishes the sum.
  void addFreed(std::int64_t bytes);
  // Replaces the errors with a batch's texts; a batch with no item leaves
  // them alone.
  void replaceLastErrors(bool batchHadItems, TextList texts);
  // Adds texts behind those of the last batch.
  void appendLastErrors(const TextList& texts);

  StoreServices services_;

  Section section_ = Section::smart;
  JunkList junk_;
  std::int64_t trashSize_ = 0;
  bool scanningJunk_ = false;
  monitor::SystemSnapshot snapshot_;
  AdvisorMemory memory_;
  bool hasDiskAccess_ = false;
  bool permanentDelete_ = true;
  OptionalText toast_;
  TextList lastErrors_;
  std::int64_t totalFreed_ = 0;

  // Engine work by priority: what the user waits for, samples, cache writes,
  // and work with no priority of its own.
  QThreadPool userPool_;
  QThreadPool utilityPool_;
  QThreadPool backgroundPool_;
  QThreadPool plainPool_;
};
