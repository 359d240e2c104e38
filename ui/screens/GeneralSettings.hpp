#pragma once
// The general settings: the menu-bar extra at log-in and the weekly
// automatic cleaning, two switches whose changes go through the state object.
#include <QWidget>

class Store;

namespace ui {

class Switch;

class GeneralSettings : public QWidget {
  Q_OBJECT
 public:
  explicit GeneralSettings(Store& store, QWidget* parent = nullptr);

  // The pane is on screen: asks on a worker whether the program starts at
  // log-in, and shows the answer. Until then the switch shows off.
  void start();

  Switch* loginSwitch() const { return login_; }
  Switch* autoCleanSwitch() const { return auto_; }

 private:
  Store& store_;
  Switch* login_ = nullptr;
  Switch* auto_ = nullptr;
};

}  // namespace ui
