#pragma once
// Running applications. A process whose executable lies in some
// "X.app/Contents/MacOS/" is that bundle's running application; its bundle
// identifier and name come from the bundle's Info.plist (the name falls back
// to the bundle folder's name without ".app"). Processes are read under the
// process root of platform/ProcFs, so the process list and the applications
// always agree.
//
// Quitting one is a signal sent through a pidfd, and only after checking,
// once the pidfd is open, that the pid still has the start time recorded
// when the application was listed: a pid reused by another process is never
// signalled. A pid of 1 or less is never signalled at all.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct RunningApp {
  pid_t pid = 0;
  std::string bundlePath;      // ".../X.app"
  std::string bundleID;        // "" when the bundle has none
  std::string localizedName;   // CFBundleDisplayName, else CFBundleName, else "X"
  std::string executablePath;  // the process's executable
  unsigned long long startTime = 0;  // start time in clock ticks since boot (/proc/PID/stat field 22)
  // A regular application, one with a window and a place among the open
  // applications: the process runs the bundle's main executable
  // (CFBundleExecutable, else the bundle's name) and the Info.plist sets
  // neither LSUIElement nor LSBackgroundOnly. When several processes run one
  // bundle's main executable, only the earliest started is regular.
  bool regular = false;
};

// One entry per running process that belongs to a bundle (several processes
// of one bundle give several entries), in the order of the process root.
// Processes that vanish or cannot be read are skipped.
std::vector<RunningApp> runningApplications();

// Builds the running applications of one pass over the processes, reading
// each bundle's Info.plist once. The process monitor feeds it the processes
// it reads anyway, so that no process is read twice.
class RunningAppIndex {
 public:
  // The application of a process, when its executable lies in a bundle.
  std::optional<RunningApp> appOf(pid_t pid, const std::string& executable, std::uint64_t startTime);
  // Sets `regular` on the applications of one pass (see RunningApp).
  void markRegular(std::vector<RunningApp*>& apps) const;

 private:
  struct Label {
    std::string identifier, name, mainExecutable;
    bool background = false;
  };
  std::map<std::string, Label> labels_;
};

// Asks the application to quit (SIGTERM). True when the signal was sent.
bool terminate(const RunningApp& app);
// Ends it at once (SIGKILL). True when the signal was sent.
bool forceTerminate(const RunningApp& app);
// True when the process of the record no longer runs: gone, ended (a zombie)
// or its pid now belongs to a process of another start time.
bool isTerminated(const RunningApp& app);

// Sends `signal` to `pid` only when, once a pidfd is open on it, the real
// /proc still shows the start time `startTime` (and, when `uid` is given,
// that effective uid). Never for pid <= 1. True when the signal was sent.
bool signalChecked(pid_t pid, std::uint64_t startTime, std::optional<uid_t> uid, int signal);

}  // namespace platform
