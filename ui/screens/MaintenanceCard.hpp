#pragma once
// The maintenance tasks, each run with administrator rights through the
// state object, one at a time. The running task is kept for the whole
// program (not in the card), so a card built while a run goes on shows it
// and offers no second run.
#include "monitor/MaintenanceTask.hpp"
#include "ui/foundation/Card.hpp"

#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

class Store;

namespace ui {

class MaintenanceCard : public Card {
  Q_OBJECT
 public:
  explicit MaintenanceCard(Store& store, QWidget* parent = nullptr);

  // The "Lancer" button of each task, in table order.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  const std::vector<monitor::MaintenanceTask>& tasks() const { return tasks_; }
  // The identifier of the task running now, anywhere in the program.
  static std::optional<std::string> running();

 private:
  void run(const monitor::MaintenanceTask& task);
  void sync();

  Store& store_;
  std::vector<monitor::MaintenanceTask> tasks_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace ui
