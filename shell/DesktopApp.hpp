#pragma once
// The graphical application: one main window, the tray extra where the
// desktop has a tray, and one orderly way out. Quitting from the menu, the
// tray, the last window or a stop signal all end the same way: no new action
// starts, running removals reach their closing journal line, the journal is
// written out, the process exits.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "state/StoreServices.hpp"

class MainWindow;
class MenuBarExtra;
class Store;

class DesktopApp : public QObject {
  Q_OBJECT
 public:
  struct Options {
    // Started by the log-in entry: no window at start.
    bool hidden = false;
    // Without a tray, a hidden start looks for one this long, then shows the
    // window, so the program never runs with nothing on screen.
    int trayGraceMs = 10000;
    int trayPollMs = 500;
    // Whether the desktop shows tray icons now; MenuBarExtra::available
    // when empty.
    std::function<bool()> trayAvailable;
  };

  DesktopApp(Store& store, Options options, QObject* parent = nullptr);
  ~DesktopApp() override;

  // Adds the tray extra when there is a tray and shows the window unless
  // the start is hidden.
  void start();
  // Shows, raises and activates the main window (and its first-run sheet
  // when that is open).
  void openMainWindow();
  // The one orderly quit (menu, tray, stop signal); the last window closed
  // without a tray takes the same road.
  void requestQuit();
  // Runs the event loop until the application quits, then ends in order:
  // the window and the tray go, running removals finish, the journal is
  // written out. Returns the exit status.
  int exec();

  MainWindow* window() const { return window_; }
  MenuBarExtra* extra() const { return extra_; }

  // Called on the stop-signal thread: posts the orderly quit to the running
  // application.
  static void stopRequested(int signal);

  // The activation source of the state object: each time the application
  // becomes active.
  static std::function<void(QObject*, std::function<void()>)> activationSource();

  // Whether a display can be reached: DISPLAY, WAYLAND_DISPLAY or
  // QT_QPA_PLATFORM set. Without one Qt would abort.
  static bool displayReachable();
  // Runs `job` with a QApplication on the offscreen platform (unless
  // QT_QPA_PLATFORM names another): the pictures need no display.
  static int runOffscreen(const std::vector<std::string>& args, const std::function<int()>& job);
  // The graphical start; returns the exit status (0 when another instance
  // was asked to show its window).
  static int run(const std::vector<std::string>& args);

 signals:
  // The orderly end waits for running removals.
  void waitingForRemovals();

 private:
  bool trayAvailable() const;
  void addExtra();
  void lookForTray();
  void finish();

  Store& store_;
  Options options_;
  MainWindow* window_ = nullptr;
  MenuBarExtra* extra_ = nullptr;
  QTimer trayPoll_;
  QTimer trayGrace_;
  bool finishing_ = false;
};
