#pragma once
// The uninstaller: the installed applications with a search field, and the
// chosen one's detail with what it left in the Library folders; one button
// removes the application and the files still checked, after a
// confirmation.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/AppScanner.hpp"
#include "ui/foundation/Screen.hpp"

class QBoxLayout;
class QLineEdit;
class QListView;
class Store;

namespace ui {

class AppsListModel;
class BigButton;
class Card;
class ConfirmModifier;
class ElidedLabel;

class AppsView : public Screen {
  Q_OBJECT
 public:
  explicit AppsView(Store& store, QWidget* parent = nullptr);

  // Loads the applications when none are on hand.
  void appeared() override;

  // The applications shown: all of them for an empty search, else those
  // whose name contains the search (case ignored), in the store's order.
  std::vector<InstalledApp> filtered() const;

  // The view state.
  const std::optional<InstalledApp>& selected() const { return selected_; }
  const std::vector<std::string>& related() const { return related_; }
  const std::set<std::string>& keep() const { return keep_; }
  // Associated files found by name only that another installed application
  // claims: they start unchecked and carry the tag "à vérifier".
  const std::set<std::string>& toCheck() const { return toCheck_; }
  QString search() const;

  // The user's actions, as the controls make them.
  void setSearch(const QString& text);
  // Selects the list row of this application (none clears the selection).
  void setSelection(std::optional<platform::UuidBytes> id);
  // Makes an application the selected one and looks for its files.
  void select(std::optional<InstalledApp> app);
  // Unchecks (keep) or checks an associated file.
  void setKept(const std::string& path, bool kept);
  // "Désinstaller": asks first.
  void askUninstall();

  ConfirmModifier* confirmation() const { return confirm_; }
  QListView* list() const { return list_; }
  QLineEdit* searchField() const { return searchField_; }
  QWidget* detail() const { return detail_; }

 private:
  void refreshList();
  void rebuildDetail();
  // `leaving` (or a control in it) is about to go and may hold the focus.
  void keepFocusInScreen(const QWidget* leaving);
  QWidget* makeDetail();
  QWidget* fileRow(const std::string& path, std::optional<std::int64_t> size, bool locked);
  void uninstallConfirmed();
  void selectionMoved();

  Store& store_;
  std::optional<InstalledApp> selected_;
  std::vector<std::string> related_;
  std::set<std::string> keep_;
  std::set<std::string> toCheck_;

  AppsListModel* model_;
  QListView* list_;
  ElidedLabel* noApp_;
  QLineEdit* searchField_;
  Card* card_;
  QBoxLayout* cardLayout_;
  QWidget* detail_ = nullptr;
  ConfirmModifier* confirm_;
  bool syncing_ = false;
};

}  // namespace ui
