#pragma once
// Every running process with its processor share and memory, and stopping
// one on request.
//
// Read from /proc under the root of platform/ProcFs in one pass: the numeric
// entries, then for each its stat (name, processor time, start time), exe
// link and status (effective uid, resident memory). Only what a record needs
// is read: a kernel thread gives its stat alone, and a program of the system,
// never the user's, its resident memory alone (platform::procfs::TaskFiles).
// The running applications come out of the same pass.
#include "platform/RunningApps.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace monitor {

struct ProcInfo {
  std::int32_t id = 0;        // process id
  std::string name;           // the application's name, else the process's own, else "pid N"
  double cpu = 0;             // percent of one core since the previous sample (may pass 100)
  std::uint64_t memory = 0;   // resident memory in bytes, 0 when unreadable
  bool mine = false;          // runs under the user's uid and is not a system process
  std::optional<platform::RunningApp> app;  // set for the processes of running applications
  bool system = false;        // the executable lies under a system folder, or is unknown
  std::uint64_t startTime = 0;  // clock ticks since boot, checked before stopping
};

// Keeps the processor time of every process of its previous sample. Holds no
// lock: its owner takes one sample at a time.
class ProcessMonitor {
 public:
  struct Seen {
    std::uint64_t time = 0;  // user + system clock ticks
    std::uint64_t at = 0;    // the sampling clock, nanoseconds
  };

  // One pass over all processes, in the order of the process root,
  // unsorted; replaces last(). A listing that finds nothing returns an empty
  // list and keeps last().
  std::vector<ProcInfo> sample();

  // Journals "stop_process", then asks an application to quit, or sends a
  // process of the user SIGTERM; anything else gets nothing. The signal goes
  // only to the very process of the record (same start time, and for the
  // user's own processes the same uid); pid <= 1 is never signalled.
  static void stop(const ProcInfo& info);

  const std::unordered_map<std::int32_t, Seen>& last() const { return last_; }

 private:
  std::unordered_map<std::int32_t, Seen> last_;
};

// True when an executable path lies in a system folder ("/System/", "/usr/",
// "/sbin/", "/bin/", "/Library/Apple/") or is empty.
bool isSystemPath(const std::string& path);

}  // namespace monitor
