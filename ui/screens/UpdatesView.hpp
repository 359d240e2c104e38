#pragma once
// The updates screen: newer versions of the applications and of the
// Homebrew packages, upgraded in one click each (all Homebrew tools at
// once), and the way to the App Store's own updates.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/UpdateScanner.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Screen.hpp"

class QVBoxLayout;
class Store;

namespace ui {

class BigButton;

class UpdatesView : public Screen {
  Q_OBJECT
 public:
  explicit UpdatesView(Store& store, QWidget* parent = nullptr);

  // Checks when no update is on hand.
  void appeared() override;

  // The view state.
  const std::set<std::string>& busy() const { return busy_; }
  bool showTools() const { return showTools_; }

  // The user's actions, as the buttons make them.
  void upgrade(const UpdateItem& item);
  void upgradeAllTools();
  void toggleTools();

  BigButton* checkButton() const { return check_; }

 private:
  void rebuild();
  QWidget* appCard(const UpdateItem& item);
  QWidget* toolsCard(const std::vector<UpdateItem>& tools);
  QWidget* appStoreCard();

  Store& store_;
  std::set<std::string> busy_;
  bool showTools_ = false;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  BigButton* check_;
};

// The application of a Homebrew cask among the direct entries of
// /Applications: the first whose name (without extension, lower-cased,
// spaces removed) equals the cask's (hyphens and spaces removed,
// lower-cased).
std::optional<std::string> caskApplication(const std::string& cask, const std::vector<std::string>& entries);

// The message of the upgrade of every Homebrew tool (the state object's).
using ::toolsUpgradeMessage;

}  // namespace ui
