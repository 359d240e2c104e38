#pragma once
// The past cleanings of the history screen, newest first, one glass card
// each, all painted by one list: only the cards in view are drawn, however
// long the history. A card shows its reason's symbol, "<title> · <total>",
// the date and counts line, "Tout remettre en place" while something of it
// is in the Trash, and the fold button; unfolded, its items largest first,
// each with "Remettre" while it is in the Trash, else what became of it.
#include "engine/History.hpp"
#include "ui/foundation/PaintedList.hpp"
#include "ui/screens/HistoryCards.hpp"

#include <QRect>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QPushButton;
class Store;

namespace ui {

class SessionRows;

// Where the buttons of a card lie, in the coordinates of the list's rows().
struct SessionParts {
  QRect restoreAll;  // empty when nothing of the session is in the Trash
  QRect fold;
};

class HistoryList : public PaintedList {
  Q_OBJECT
 public:
  // The buttons follow `store`'s removal: while one runs they are off and
  // turn the busy spinner.
  HistoryList(Store& store, const HistoryCardActions* actions, QWidget* parent = nullptr);
  ~HistoryList() override;

  // A new history, every card folded; the list keeps its place.
  void setSessions(const std::vector<CleanSession>& sessions);
  // The unfolded sessions, by id.
  void setOpen(const std::set<std::string>& open);
  // The session whose "Tout remettre en place" shows how far the putting
  // back has gone (none: empty).
  void setRestoring(const std::string& sessionId);

  // ---- What card `i` shows (also read by the tests) ----
  std::size_t count() const { return sessions_.size(); }
  const CleanSession& session(std::size_t i) const { return sessions_.at(i); }
  bool isOpen(std::size_t i) const;
  QString symbol(std::size_t i) const;
  QString headText(std::size_t i) const;
  QString countsText(std::size_t i) const;
  bool hasRestoreAll(std::size_t i) const;
  SessionParts parts(std::size_t i) const;
  // While a removal is under way the buttons are off, in their busy look.
  bool busy() const;
  // What "Tout remettre en place" reads now: its title, or the count of
  // the putting back beside the spinner on the card that runs it.
  QString restoreAllText(std::size_t i) const;

  // The items of card `i`, largest first (drawn while it is unfolded).
  std::size_t itemCount(std::size_t i) const;
  const CleanedItem& item(std::size_t i, std::size_t r) const;
  // Where item `r` of card `i` lies, in the rows' coordinates (empty while
  // the card is folded).
  QRect itemRect(std::size_t i, std::size_t r) const;
  // The "Remettre" button of an item, in the rows' coordinates (empty for
  // an item no longer in the Trash, or a folded card).
  QRect itemRestoreRect(std::size_t i, std::size_t r) const;
  // What the item says instead of the button: "remis en place" or
  // "supprimé"; empty while the item can be put back.
  QString stateText(std::size_t i, std::size_t r) const;
  // The path as drawn (cut in the middle when narrow).
  QString shownPath(std::size_t i, std::size_t r) const;

 private:
  friend class SessionRows;
  // What a card shows, worked out when it is first needed.
  struct Shown {
    QString head, counts;
    std::vector<CleanedItem> rows;
    // The texts as drawn: cut to the room they had, and that room.
    int textWidth = -1;
    QString headShown, countsShown;
    int pathWidth = -1;
    std::vector<QString> paths;
  };
  const Shown& shown(std::size_t i) const;
  // The same with its texts cut to `textWidth` and its paths to the room
  // of items `pathWidth` wide.
  const Shown& shownAt(std::size_t i, int textWidth, int pathWidth) const;
  int restoreAllWidth(std::size_t i) const;
  void restoreAll(std::size_t i);
  void fold(std::size_t i);
  void restoreItem(std::size_t i, std::size_t r);

  Store& store_;
  const HistoryCardActions* actions_;
  SessionRows* cards_;
  QPushButton* face_;
  std::vector<CleanSession> sessions_;
  std::vector<char> open_;
  // Whether something of each session is still in the Trash.
  std::vector<char> restorable_;
  mutable std::vector<std::optional<Shown>> shown_;
  std::string restoring_;
  int spinnerStep_ = 0;
};

}  // namespace ui
