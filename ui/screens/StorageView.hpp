#pragma once
// The storage screen: the start-up volume split by type, and the largest
// folders of the home folder with the risk of deleting each. Each opening
// shows the cached measure at once and measures again.
#include "space/SpaceMap.hpp"
#include "ui/foundation/Screen.hpp"
#include "ui/screens/FolderRows.hpp"

#include <QAbstractButton>
#include <QString>

#include <functional>

#include <vector>

class QVBoxLayout;
class Store;

namespace ui {

class BigButton;
class EmptyHint;
class StorageCard;

// One folder of the list: level symbol, path, level, size, reveal and,
// below keep, remove.
class StorageFolderRow : public space::FolderRow {
  Q_OBJECT
 public:
  StorageFolderRow(const SpaceEntry& entry, std::function<void(const SpaceEntry&)> remove, QWidget* parent = nullptr);
};

class StorageView : public Screen {
  Q_OBJECT
 public:
  // Folders listed here; the clutter screen shows the rest.
  static constexpr std::size_t kFoldersShown = 15;

  explicit StorageView(Store& store, QWidget* parent = nullptr);
  void appeared() override;

  // What the screen shows, for tests.
  StorageCard* card() const { return card_; }
  bool measuringHintShown() const;
  std::vector<StorageFolderRow*> rows() const { return rows_; }
  BigButton* measureButton() const { return measure_; }
  QAbstractButton* clutterButton() const { return toClutter_; }
  space::FolderRemoval* removal() const { return removal_; }

 private:
  void refreshCard();
  void refreshBody();
  void rebuildRows();

  Store& store_;
  StorageCard* card_;
  QAbstractButton* toClutter_;
  EmptyHint* measuringHint_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  std::vector<StorageFolderRow*> rows_;
  BigButton* measure_;
  space::FolderRemoval* removal_;
};

}  // namespace ui
