#pragma once
// A virtual X display for the tests that need a real window system: Xvfb on
// a free display number, optionally with the openbox window manager, and
// the X tools (xdotool, xprop, xwininfo) to look at it and type into it.
// Every process started here runs in a process group of its own and is
// ended, by its id, when its owner goes.
#include <QImage>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace desktoptest {

// A child process started with `argv` and the test's environment changed
// by `set` ("NAME=value") and `unset` (names); its output goes to `log`.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& set,
               const std::vector<std::string>& unset, const std::string& log, int keepFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // The exit status once the process has ended within `seconds`; -1 when
  // it ended by a signal; nothing while it still runs.
  std::optional<int> waitForExit(double seconds);
  // Ends the process group: TERM, then KILL after a moment.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class VirtualDisplay {
 public:
  // Whether Xvfb can be started at all.
  static bool available();
  // Whether the X tools the checks use are there.
  static bool toolsAvailable();

  // Starts Xvfb (1280 × 900, 24 bits, its screen kept in a file under
  // `folder`) and, when asked, openbox, waiting until it manages the screen.
  VirtualDisplay(const std::string& folder, bool windowManager);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return ready_; }
  // What went wrong when not ready.
  const std::string& problem() const { return problem_; }
  // ":N"
  const std::string& name() const { return name_; }
  bool managed() const { return wm_ != nullptr; }

  // Runs an X tool on this display and returns what it printed.
  std::string run(const std::string& command) const;

  // The mapped top-level windows of process `pid` (by _NET_WM_PID).
  std::vector<unsigned long> windowsOf(pid_t pid) const;
  // The window `window` is transient for, when it is.
  std::optional<unsigned long> transientFor(unsigned long window) const;
  // A window's place on the screen (its inside, without a frame).
  std::optional<QRect> geometry(unsigned long window) const;
  // The window that has the keyboard.
  std::optional<unsigned long> focused() const;
  // Whether `upper` is stacked above `lower`: by the window manager's
  // stacking list when there is one, else by the root window's children.
  bool stackedAbove(unsigned long upper, unsigned long lower) const;
  // What the screen shows now.
  QImage screen() const;

  // Input, through the XTEST extension.
  void key(const std::string& keys) const;
  void click(const QPoint& where) const;

 private:
  std::string folder_;
  std::string name_;
  bool ready_ = false;
  std::string problem_;
  ChildProcess* server_ = nullptr;
  ChildProcess* wm_ = nullptr;
};

// Polls `condition` every 100 ms until it holds or `seconds` have passed
// (generous: the machine may be loaded).
bool pollFor(const std::function<bool()>& condition, double seconds = 20);

}  // namespace desktoptest
