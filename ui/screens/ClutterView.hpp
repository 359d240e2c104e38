#pragma once
// The clutter screen: where the space of the home folder goes (the space
// map), the personal files of 100 Mo or more, and the files stored several
// times. Ticks edit the state object's lists; "Retirer" removes what is
// ticked on the tab shown, after the confirmation of the deletion mode.
#include "engine/Safety.hpp"
#include "space/ClutterScanner.hpp"
#include "ui/foundation/Screen.hpp"

#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QStackedWidget;
class Store;

namespace ui {

class BigButton;
class RemovalBusy;
class BigFilesView;
class ConfirmModifier;
class DuplicatesView;
class EmptyHint;
class Segmented;
class SpaceMapView;

namespace space {
class FolderRemoval;
}

class ClutterView : public Screen {
  Q_OBJECT
 public:
  // The tags of the tabs.
  static constexpr int kBigFiles = 0;
  static constexpr int kDuplicates = 1;
  static constexpr int kSpaceMap = 2;

  // What the body shows.
  enum class Body { noAccess, searching, spaceMap, noBigFiles, bigFiles, noDuplicates, duplicates };

  explicit ClutterView(Store& store, QWidget* parent = nullptr);
  void appeared() override;

  int tab() const { return tab_; }
  void setTab(int tab);
  // What "Retirer" removes: the ticked files of the tab shown, in list order.
  std::vector<Safety::Item> selected() const;
  std::int64_t selectedSize() const;

  // What the screen shows, for tests.
  Body body() const;
  Segmented* picker() const { return picker_; }
  BigButton* analyseButton() const { return analyse_; }
  BigButton* removeButton() const { return remove_; }
  double removeOpacity() const;
  BigButton* accessButton() const { return access_; }
  BigFilesView* bigFileList() const { return bigList_; }
  DuplicatesView* duplicateList() const { return dupList_; }
  SpaceMapView* spaceMapView() const { return mapView_; }
  ConfirmModifier* filesConfirm() const { return confirm_; }
  space::FolderRemoval* folderRemoval() const { return removal_; }

 private:
  void refreshBody();
  void refreshTabs();
  void refreshRemove();
  // Keeps the paths read of the records still listed, and forgets the others.
  void keepListedKeys();
  // Shows the state object's space map; its remove buttons follow removals.
  void showSpaceMap();
  void askRemoval();
  void tickBigFile(const ClutterScanner::UUID& id, bool checked);
  void tickCopy(const ClutterScanner::UUID& group, const ClutterScanner::UUID& file, bool checked);

  Store& store_;
  int tab_ = kSpaceMap;
  Segmented* picker_;
  QStackedWidget* pages_;
  QWidget* noAccess_;
  EmptyHint* searching_;
  SpaceMapView* mapView_;
  EmptyHint* noBigFiles_;
  BigFilesView* bigList_;
  EmptyHint* noDuplicates_;
  DuplicatesView* dupList_;
  BigButton* access_;
  BigButton* analyse_;
  BigButton* remove_;
  RemovalBusy* removeBusy_ = nullptr;
  ConfirmModifier* confirm_;
  space::FolderRemoval* removal_;
  // A record's path and how the removal rule read it on disk.
  struct ReadPath {
    std::string path;
    Safety::PathKey key;
  };
  // The ticked records' paths as read for the total shown (Safety::pathKey),
  // by record: each read once for the records of a scan, not at every tick.
  // The removal reads the paths again when it runs.
  mutable std::unordered_map<ClutterScanner::UUID, ReadPath> keys_;
};

}  // namespace ui
