#pragma once
// What the history screen says of a past cleaning, what its cards ask of
// the screen, and the card of the Trash.
#include "engine/History.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPushButton;

namespace ui {

namespace history {

// The symbol of a session's reason.
QString reasonSymbol(const std::string& reason);
// "<title> · <total>".
QString headLine(const CleanSession& session);
// What became of a session's items: "<n> encore dans la Corbeille" (and
// " · <p> remis en place" when some came back), "remis en place" when all
// came back, "supprimé définitivement" when none did, and otherwise
// "<p> remis en place · <d> supprimé(s) définitivement".
QString trashNote(const CleanSession& session);
// "<date> · <n> élément(s) · <note>", the date in French, full date and
// short time.
QString countsLine(const CleanSession& session);
// The items still in the Trash, in journal order.
std::vector<CleanedItem> restorable(const CleanSession& session);
// The items by size, largest first; equal sizes keep their journal order.
std::vector<CleanedItem> rowOrder(const CleanSession& session);

}  // namespace history

// What the cards ask of the screen.
struct HistoryCardActions {
  std::function<void(const std::string& sessionId)> fold;
  // Puts back items of the session `sessionId`.
  std::function<void(const std::string& sessionId, std::vector<CleanedItem> items)> restore;
};

// "<size> attendent dans la Corbeille" and "Vider la Corbeille…".
class HistoryTrashCard : public Card {
  Q_OBJECT
 public:
  HistoryTrashCard(std::function<void()> empty, QWidget* parent = nullptr);
  void setSize(std::int64_t bytes);
  QString titleText() const;
  QPushButton* emptyButton() const { return empty_; }

 private:
  ElidedLabel* title_;
  QPushButton* empty_;
};

}  // namespace ui
