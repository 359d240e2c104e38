#pragma once
// The protection screen: what starts by itself, rated for risk, with the
// trust of the installed applications above it; a doubtful launch item can
// be removed after a confirmation.
#include <optional>

#include "apps/AppTrust.hpp"
#include "apps/Protection.hpp"
#include "ui/foundation/Screen.hpp"

class QScrollArea;
class QVBoxLayout;
class Store;

namespace ui {

class BigButton;
class ConfirmModifier;

class ProtectionView : public Screen {
  Q_OBJECT
 public:
  explicit ProtectionView(Store& store, QWidget* parent = nullptr);

  // Scans when no launch item is on hand.
  void appeared() override;

  // The launch item waiting for the confirmation.
  const std::optional<LaunchItem>& pending() const { return pending_; }
  // "Retirer" on an item: asks first.
  void askRemove(const LaunchItem& item);
  ConfirmModifier* confirmation() const { return confirm_; }
  BigButton* scanButton() const { return scan_; }

 private:
  void rebuild();
  QWidget* trustCard();
  QWidget* itemCard(const LaunchItem& item);
  QWidget* trustRow(const AppTrust& app);

  Store& store_;
  std::optional<LaunchItem> pending_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  BigButton* scan_;
  ConfirmModifier* confirm_;
};

// The trust card's summary: "<n> sur <total> validées par Apple", the
// participle agreeing with n.
QString trustCount(long long validated, long long total);

// The badge text of a trust level (its French label).
QString trustLabel(AppTrust::Level level);

}  // namespace ui
