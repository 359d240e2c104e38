#pragma once
// What starts with the session: the login items, each with "Retirer", and
// the user's launch agents, each with a switch. No confirmation, nothing
// disabled; every list comes from the state object.
#include "ui/foundation/Card.hpp"

#include <QPushButton>

#include <vector>

class Store;

namespace ui {

class Switch;

class StartupCard : public Card {
  Q_OBJECT
 public:
  explicit StartupCard(Store& store, QWidget* parent = nullptr);

  QPushButton* settingsButton() const { return settings_; }
  // "Retirer" of each login item, in list order.
  const std::vector<QPushButton*>& removeButtons() const { return removes_; }
  // The switch of each agent, in list order.
  const std::vector<Switch*>& switches() const { return switches_; }
  // "Aucun service tiers dans ta session." is shown.
  bool showsNoAgent() const;

 private:
  void rebuildLoginApps();
  void rebuildAgents();

  Store& store_;
  QPushButton* settings_;
  QWidget* loginRows_;
  QWidget* agentRows_;
  QWidget* noAgent_;
  std::vector<QPushButton*> removes_;
  std::vector<Switch*> switches_;
};

}  // namespace ui
