#pragma once
// The history screen: every past cleaning the journal records, newest
// first, with putting items back from the Trash and emptying it.
#include "ui/foundation/Screen.hpp"
#include "ui/screens/HistoryCards.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class Store;

namespace ui {

class EmptyHint;

class HistoryView : public Screen {
  Q_OBJECT
 public:
  // Cards are made in batches of this many, as the list is scrolled.
  static constexpr std::size_t kBatch = 12;

  explicit HistoryView(Store& store, QWidget* parent = nullptr);
  ~HistoryView() override;

  // Reloads the history and measures the Trash.
  void appeared() override;

  // ---- What the screen shows (also read by the tests) ----
  HistoryTrashCard* trashCard() const { return trash_; }
  EmptyHint* hint() const { return hint_; }
  QScrollArea* list() const { return list_; }
  // The cards made so far, in list order.
  const std::vector<SessionCard*>& cards() const { return cards_; }
  // The Trash size shown.
  std::int64_t trashShown() const { return trashShown_; }
  // Makes the cards of the next batch (also done as the list is scrolled).
  void makeMoreCards();

  // ---- What the user does ----
  void fold(const std::string& sessionId);
  // Puts back items of one session; its card shows how far it has gone.
  void restore(const std::string& sessionId, std::vector<CleanedItem> items);
  void askEmptyTrash();

 private:
  void rebuildCards();
  void syncBody();
  void showTrash(std::int64_t bytes);
  void maybeMakeMore();
  // The cards' removal buttons follow the state object's removal.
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
  QScrollArea* list_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  std::vector<SessionCard*> cards_;
};

}  // namespace ui
