#pragma once
// Running applications. A process whose executable lies in some
// "X.app/Contents/MacOS/" is that bundle's running application; its bundle
// identifier and name come from the bundle's Info.plist (the name falls back
// to the bundle folder's name without ".app").
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct RunningApp {
  pid_t pid = 0;
  std::string bundlePath;      // ".../X.app"
  std::string bundleID;        // "" when the bundle has none
  std::string localizedName;   // CFBundleDisplayName, else CFBundleName, else "X"
  std::string executablePath;  // the process's executable
  unsigned long long startTime = 0;  // start time in clock ticks since boot (/proc/PID/stat field 22)
};

// One entry per running process that belongs to a bundle (several processes
// of one bundle give several entries). Processes that vanish or cannot be
// read are skipped.
std::vector<RunningApp> runningApplications();

}  // namespace platform
