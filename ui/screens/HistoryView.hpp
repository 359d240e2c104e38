#pragma once
// The history screen: every past cleaning the journal records, newest
// first, with putting items back from the Trash and emptying it.
#include "ui/foundation/Screen.hpp"
#include "ui/screens/HistoryCards.hpp"
#include "ui/screens/HistoryList.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Store;

namespace ui {

class EmptyHint;

class HistoryView : public Screen {
  Q_OBJECT
 public:
  explicit HistoryView(Store& store, QWidget* parent = nullptr);
  ~HistoryView() override;

  // Reloads the history and measures the Trash.
  void appeared() override;

  // ---- What the screen shows (also read by the tests) ----
  HistoryTrashCard* trashCard() const { return trash_; }
  EmptyHint* hint() const { return hint_; }
  // The sessions, one card each, in the history's order.
  HistoryList* list() const { return list_; }
  // The Trash size shown.
  std::int64_t trashShown() const { return trashShown_; }

  // ---- What the user does ----
  void fold(const std::string& sessionId);
  // Puts back items of one session; its card shows how far it has gone.
  void restore(const std::string& sessionId, std::vector<CleanedItem> items);
  void askEmptyTrash();

 private:
  void syncBody();
  void showTrash(std::int64_t bytes);
  // The card that shows the putting back's count follows the state
  // object's removal.
  void syncRemoval();

  Store& store_;
  std::set<std::string> open_;
  HistoryCardActions actions_;
  std::int64_t trashShown_ = 0;
  // The session whose putting back runs: its card shows the progress.
  std::string restoring_;

  HistoryTrashCard* trash_ = nullptr;
  QWidget* trashRow_ = nullptr;
  EmptyHint* hint_ = nullptr;
  HistoryList* list_ = nullptr;
};

}  // namespace ui
