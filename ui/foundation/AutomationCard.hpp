#pragma once
// The card of the two automation switches: the weekly cleaning and the
// menu-bar extra at log-in. It reads both through the interface's service
// table and writes both through the state object. The weekly switch starts
// from the agent file and writes at once, on the GUI thread; the log-in
// switch starts off, takes the log-in item's answer from a worker once the
// card is first on screen, and writes from a worker without waiting.
#include <QWidget>

class Store;

namespace ui {

class Switch;

class AutomationCard : public QWidget {
  Q_OBJECT
 public:
  explicit AutomationCard(Store& store, QWidget* parent = nullptr);

  // Asks, once per card, whether the log-in item exists; the answer sets the
  // log-in switch when it arrives. Called by the first show in a live window
  // (never for a picture); callers may call it earlier.
  void appeared();

  Switch* autoCleanSwitch() const { return auto_; }
  Switch* launchAtLoginSwitch() const { return login_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Store& store_;
  Switch* auto_;
  Switch* login_;
  bool asked_ = false;
};

}  // namespace ui
