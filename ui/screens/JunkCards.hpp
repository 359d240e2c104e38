#pragma once
// The cards of the cleaning screen: one per junk category (its header row
// with the category's tick box, sizes and fold button, then its items when
// unfolded) and the card of the Trash.
#include "engine/JunkScanner.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/SymbolWidgets.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace ui {

namespace junk {

// Some item is ticked (false for an empty category).
bool anyChecked(const JunkCategory& category);
// Every item is ticked (true for an empty category).
bool allChecked(const JunkCategory& category);
// Bytes of all the items.
std::int64_t total(const JunkCategory& category);
// The click on a category's tick box: with something ticked everything is
// cleared; with nothing ticked the recommended items are ticked, or all of
// them when none is recommended.
void applyCategoryClick(JunkCategory& category);
// The symbol of the category's tick box and its tooltip.
QString checkSymbol(const JunkCategory& category);
QString checkToolTip(const JunkCategory& category);
// "<selected> / <total>".
QString sizesText(const JunkCategory& category);

}  // namespace junk

// What the cards ask of the screen. `index` is the card's place in the list.
struct JunkCardActions {
  std::function<void(std::size_t index)> clickCategory;
  std::function<void(const std::string& id)> fold;
  std::function<void(std::size_t index, const platform::UuidBytes& item, bool checked)> setChecked;
  std::function<void(const CleanItem& item)> reveal;
  std::function<void(std::size_t index, const CleanItem& item)> exclude;
};

// The items of an unfolded category, drawn row by row.
class JunkItemList : public RowList {
  Q_OBJECT
 public:
  JunkItemList(const JunkCategory* category, std::size_t index, const JunkCardActions* actions,
               QWidget* parent = nullptr);
  int rowCount() const override;
  const CleanItem& item(int row) const;

  // The row's parts, in row coordinates.
  QRect checkRect(int row) const;
  QRect revealRect(int row) const;
  // The "à vérifier" tag; empty for a recommended item.
  QRect tagRect(int row) const;
  // Whether an item has a file to show or to exclude (tool actions have none).
  static bool hasFile(const CleanItem& item);
  // The name as drawn (cut in the middle when narrow).
  QString shownName(int row) const;

  QMenu* menuFor(int row) override;
  QString toolTipFor(int row, QPoint inRow) const override;
  void clickRow(int row, QPoint inRow) override;
  // The tick box, and the magnifier of an item with a file.
  std::vector<RowPart> partsOf(int row) const override;

 protected:
  void paintRow(QPainter& painter, const QRect& rect, int row, bool hovered) override;

 private:
  struct Geometry {
    QRectF check, name, tag, size, reveal;
  };
  Geometry geometry(int row, const QRect& rect) const;

  const JunkCategory* category_;
  std::size_t index_;
  const JunkCardActions* actions_;
};

class JunkCategoryCard : public Card {
  Q_OBJECT
 public:
  JunkCategoryCard(std::size_t index, JunkCategory category, bool open, const JunkCardActions* actions,
                   QWidget* parent = nullptr);

  const JunkCategory& category() const { return category_; }
  std::size_t index() const { return index_; }
  // Shows a new state of the category; false when nothing changed.
  bool setCategory(const JunkCategory& category);
  void setOpen(bool open);
  bool isOpen() const { return open_; }

  SymbolButton* checkButton() const { return check_; }
  SymbolButton* foldButton() const { return fold_; }
  QString sizesText() const;
  // The item rows; null while the category was never unfolded.
  JunkItemList* itemList() const { return list_; }

 private:
  void syncHeader();

  std::size_t index_;
  JunkCategory category_;
  bool open_ = false;
  const JunkCardActions* actions_;
  SymbolButton* check_;
  SymbolButton* fold_;
  FigureLabel* sizes_;
  QWidget* divider_ = nullptr;
  JunkItemList* list_ = nullptr;
};

// The Trash: its size and "Vider…".
class JunkTrashCard : public Card {
  Q_OBJECT
 public:
  JunkTrashCard(std::function<void()> empty, QWidget* parent = nullptr);
  void setSize(std::int64_t bytes);
  QString sizeText() const;
  QPushButton* emptyButton() const { return empty_; }

 private:
  FigureLabel* size_;
  QPushButton* empty_;
};

}  // namespace ui
