#pragma once
// The privacy screen: the traces of the user's activity (histories, recent
// items, the download list, the terminal history), ticked and erased after
// a confirmation. A trace whose application runs is shown but never erased.
#include "engine/Privacy.hpp"
#include "ui/foundation/Screen.hpp"

#include <QString>

#include <vector>

class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;
class Store;

namespace ui {

class BigButton;
class RemovalBusy;
class CheckBox;
class ConfirmModifier;
class EmptyHint;

class PrivacyView : public Screen {
  Q_OBJECT
 public:
  explicit PrivacyView(Store& store, QWidget* parent = nullptr);
  ~PrivacyView() override;

  // Scans the traces each time the screen is shown.
  void appeared() override;

  // Scans in a worker; the scan that ends last gives the list.
  void load();
  bool loading() const { return loading_; }
  const std::vector<PrivacyItem>& items() const { return items_; }
  // The ticked traces whose application does not run now, in list order.
  std::vector<PrivacyItem> selected() const;
  // "<titles> partent à la Corbeille."
  QString confirmMessage() const;
  void setChecked(std::size_t index, bool checked);
  void askErase();

  // ---- What the screen shows (also read by the tests) ----
  EmptyHint* loadingHint() const { return loadingHint_; }
  EmptyHint* emptyHint() const { return hint_; }
  QScrollArea* list() const { return list_; }
  const std::vector<QWidget*>& cards() const { return cards_; }
  BigButton* refreshButton() const { return refresh_; }
  BigButton* eraseButton() const { return erase_; }
  double eraseOpacity() const;
  ConfirmModifier* confirmation() const { return confirm_; }

 private:
  void setItems(std::vector<PrivacyItem> items);
  void erase();
  void rebuildCards();
  void syncBody();
  void syncErase();
  QWidget* makeCard(std::size_t index);

  Store& store_;
  std::vector<PrivacyItem> items_;
  bool loading_ = false;

  EmptyHint* loadingHint_ = nullptr;
  EmptyHint* hint_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  std::vector<QWidget*> cards_;
  BigButton* refresh_ = nullptr;
  BigButton* erase_ = nullptr;
  QGraphicsOpacityEffect* eraseFade_ = nullptr;
  RemovalBusy* eraseBusy_ = nullptr;
  ConfirmModifier* confirm_ = nullptr;
};

}  // namespace ui
