#pragma once
// The menu-bar extra: a drop in the desktop's tray whose panel shows the
// live figures and offers the quick clean.
#include <QObject>
#include <QWidget>

#include <functional>

class Store;

// The panel opened from the tray icon.
class MenuBarView : public QWidget {
  Q_OBJECT
 public:
  MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
              QWidget* parent = nullptr);

 private:
  Store& store_;
  std::function<void()> openMainWindow_;
  std::function<void()> quit_;
};

// The tray icon, its menu and its panel.
class MenuBarExtra : public QObject {
  Q_OBJECT
 public:
  MenuBarExtra(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
               QObject* parent = nullptr);
  ~MenuBarExtra() override;
  // Whether the desktop shows tray icons now.
  static bool available();

 private:
  Store& store_;
  std::function<void()> openMainWindow_;
  std::function<void()> quit_;
};
