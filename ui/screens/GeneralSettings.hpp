#pragma once
// The general settings: the menu-bar extra at log-in and the weekly
// automatic cleaning, two switches acting on the shell's services.
#include <QWidget>

namespace ui {

class Switch;

class GeneralSettings : public QWidget {
  Q_OBJECT
 public:
  explicit GeneralSettings(QWidget* parent = nullptr);

  // The pane is on screen: asks on a worker whether the program starts at
  // log-in, and shows the answer. Until then the switch shows off.
  void start();

  Switch* loginSwitch() const { return login_; }
  Switch* autoCleanSwitch() const { return auto_; }

 private:
  Switch* login_ = nullptr;
  Switch* auto_ = nullptr;
};

}  // namespace ui
