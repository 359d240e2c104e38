#pragma once
// The cleaning screen: the junk of the last scan by category, ticked item by
// item or a category at a time, the Trash, the deletion mode and the
// removal of what is ticked after a confirmation.
#include "ui/foundation/Screen.hpp"
#include "ui/screens/JunkCards.hpp"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class Store;

namespace ui {

class BigButton;
class RemovalBusy;
class ConfirmModifier;
class ElidedLabel;
class EmptyHint;
class Switch;

class CleanupView : public Screen {
  Q_OBJECT
 public:
  explicit CleanupView(Store& store, QWidget* parent = nullptr);
  ~CleanupView() override;

  // Scans when nothing was scanned yet.
  void appeared() override;

  // ---- What the screen shows (also read by the tests) ----
  EmptyHint* hint() const { return hint_; }
  QScrollArea* list() const { return list_; }
  const std::vector<JunkCategoryCard*>& cards() const { return cards_; }
  JunkTrashCard* trashCard() const { return trash_; }
  Switch* modeSwitch() const { return modeSwitch_; }
  QLabel* modeLabel() const { return modeLabel_; }
  ElidedLabel* skippedLabel() const { return skipped_; }
  BigButton* scanButton() const { return scan_; }
  BigButton* cleanButton() const { return clean_; }
  double cleanOpacity() const;
  ConfirmModifier* confirmation() const { return confirm_; }
  const std::set<std::string>& unfolded() const { return open_; }
  // The clean confirmation's message, worded for the Trash.
  QString cleanMessage() const;

  // ---- What the user does ----
  void clickCategory(std::size_t index);
  void fold(const std::string& id);
  void setItemChecked(std::size_t index, const platform::UuidBytes& item, bool checked);
  void reveal(const CleanItem& item);
  void exclude(std::size_t index, const CleanItem& item);
  void askClean();
  void askEmptyTrash();

 private:
  // Changes one category of the state object's list in place.
  void edit(std::size_t index, const std::function<void(JunkCategory&)>& change);
  void syncJunk();
  void rebuildCards();
  void syncBody();
  void syncTrash();
  void syncMode();
  void syncErrors();
  void syncClean();

  Store& store_;
  std::set<std::string> open_;
  JunkCardActions actions_;
  // The category being edited by this screen, while its change is published.
  std::size_t editing_ = static_cast<std::size_t>(-1);

  EmptyHint* hint_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* listContent_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  std::vector<JunkCategoryCard*> cards_;
  JunkTrashCard* trash_ = nullptr;
  Switch* modeSwitch_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  ElidedLabel* skipped_ = nullptr;
  BigButton* scan_ = nullptr;
  BigButton* clean_ = nullptr;
  QGraphicsOpacityEffect* cleanFade_ = nullptr;
  RemovalBusy* cleanBusy_ = nullptr;
  ConfirmModifier* confirm_ = nullptr;
};

}  // namespace ui
