#pragma once
// The cards of the history screen: one per past cleaning (its head line,
// its counts, putting everything back, and its items when unfolded) and
// the card of the Trash.
#include "engine/History.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/SymbolWidgets.hpp"

#include <QString>
#include <QTimer>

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

// The items of an unfolded session, drawn row by row.
class HistoryItemList : public RowList {
  Q_OBJECT
 public:
  HistoryItemList(std::string sessionId, std::vector<CleanedItem> rows, const HistoryCardActions* actions,
                  QWidget* parent = nullptr);
  int rowCount() const override;
  // While a removal is under way the "Remettre" buttons are disabled and
  // turn the busy spinner in place of their word.
  void setRemovalBusy(bool busy);
  bool removalBusy() const { return busy_; }
  const CleanedItem& item(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // The "Remettre" button of a row (empty for an item no longer in the Trash).
  QRect restoreRect(int row) const;
  // What the row says instead of the button: "remis en place" or "supprimé";
  // empty while the item can be put back.
  QString stateText(int row) const;
  // The path as drawn (cut in the middle when narrow).
  QString shownPath(int row) const;
  void clickRow(int row, QPoint inRow) override;
  // The "Remettre" button, while the item can be put back.
  std::vector<RowPart> partsOf(int row) const override;

 protected:
  void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) override;

 private:
  struct Geometry {
    QRectF path, size, action;
  };
  Geometry geometry(int row, const QRect& rect) const;

  std::string sessionId_;
  std::vector<CleanedItem> rows_;
  const HistoryCardActions* actions_;
  bool busy_ = false;
  int spinnerStep_ = 0;
  QTimer spinner_;
};

// A session's card; its buttons take the glass style of the list around it.
class SessionCard : public Card {
  Q_OBJECT
 public:
  SessionCard(const CleanSession& session, bool open, const HistoryCardActions* actions, QWidget* parent = nullptr);
  const CleanSession& session() const { return session_; }
  void setOpen(bool open);
  bool isOpen() const { return open_; }

  QString symbol() const { return symbol_; }
  QString headText() const;
  QString countsText() const;
  // "Tout remettre en place", or null when nothing is in the Trash.
  QPushButton* restoreAllButton() const { return restoreAll_; }
  SymbolButton* foldButton() const { return fold_; }
  HistoryItemList* itemList() const { return list_; }
  // Passes the removal's busy state to the item rows, made or to come.
  void setRemovalBusy(bool busy);

 private:
  CleanSession session_;
  bool open_ = false;
  bool busy_ = false;
  const HistoryCardActions* actions_;
  QString symbol_;
  ElidedLabel* head_;
  ElidedLabel* counts_;
  QPushButton* restoreAll_ = nullptr;
  SymbolButton* fold_;
  QWidget* divider_ = nullptr;
  HistoryItemList* list_ = nullptr;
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
