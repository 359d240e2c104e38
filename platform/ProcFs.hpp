#pragma once
// The kernel's live figures: /proc and /sys, read under two roots that
// default to "/proc" and "/sys", with the sampling clock beside them. Tests
// point the roots at fake trees and drive the clock; nothing else in the
// program reads /proc or /sys by its own name, except the checked signal of
// platform/RunningApps, which must see the real processes.
//
// Every file is opened non-blocking and read only when it is a regular file,
// up to a size cap; a file that cannot be read is simply absent.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::procfs {

// The two roots, "/proc" and "/sys" unless a test set others.
std::string procRoot();
std::string sysRoot();

// The sampling clock: CLOCK_MONOTONIC in nanoseconds.
std::uint64_t clockNanos();

// Clock ticks per second of the times in /proc (sysconf(_SC_CLK_TCK)).
long ticksPerSecond();

// A whole small file; nothing when it is missing, not a regular file,
// unreadable or larger than `cap` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t cap = 1u << 20);

// procRoot() or sysRoot() joined with a relative path, read as above.
std::optional<std::string> readProc(std::string_view rel);
std::optional<std::string> readSys(std::string_view rel);

// The numeric entries of the process root, in listing order.
std::vector<pid_t> listPids();

// What the program reads of /proc/PID/stat. The command name (field 2) may
// hold blanks and ")", so fields are counted after the last ")".
struct TaskStat {
  std::string name;              // field 2, between the first "(" and the last ")"
  char state = '?';              // field 3
  bool kernelThread = false;     // field 9 (flags) has PF_KTHREAD: no executable, no memory of its own
  std::uint64_t userTicks = 0;   // field 14
  std::uint64_t systemTicks = 0; // field 15
  std::uint64_t startTime = 0;   // field 22, clock ticks since boot
};

// Parses one stat line; nothing when it is cut short or malformed.
std::optional<TaskStat> parseStat(std::string_view text);

// The stat of a process under procRoot() (or under `root` when given).
std::optional<TaskStat> taskStat(pid_t pid, const std::string& root = {});

// What the program reads of /proc/PID/status.
struct TaskStatus {
  std::optional<uid_t> effectiveUid;      // second number of "Uid:"
  std::optional<std::uint64_t> residentBytes;  // "VmRSS:" in bytes
};
TaskStatus parseStatus(std::string_view text);
std::optional<TaskStatus> taskStatus(pid_t pid, const std::string& root = {});

// The target of /proc/PID/exe; nothing when it cannot be read.
std::optional<std::string> taskExe(pid_t pid, const std::string& root = {});

// The files of many processes read in one pass: the process root is opened
// once and every file is read into one buffer kept between reads. Gives what
// taskStat(), taskStatus() and taskExe() give, each file read as readFile()
// reads it (non-blocking, regular files only, the same caps) with two
// shortcuts: a read that returns less than it asked for ends the file (the
// kernel hands a process's stat or status over whole in one read), and on
// the kernel's process file system, where these files are regular by
// construction, their type is not asked again for each one (a test's tree
// is checked file by file). One thread at a time.
class TaskFiles {
 public:
  // Under procRoot() when `root` is empty.
  explicit TaskFiles(const std::string& root = {});
  ~TaskFiles();
  TaskFiles(const TaskFiles&) = delete;
  TaskFiles& operator=(const TaskFiles&) = delete;

  std::optional<TaskStat> stat(pid_t pid);
  std::optional<TaskStatus> status(pid_t pid);
  std::optional<std::string> exe(pid_t pid);
  // The resident memory in bytes alone: 0 for a process without memory of
  // its own (status has no VmRSS); nothing when unreadable. On the kernel's
  // process file system it is read from the much lighter statm (resident
  // pages × page size, the very sum VmRSS shows; the rss of stat may lag
  // behind it), elsewhere from status.
  std::optional<std::uint64_t> residentBytes(pid_t pid);

 private:
  // Reads PID/leaf into the buffer; nothing when it cannot be read whole.
  std::optional<std::string_view> read(pid_t pid, const char* leaf, std::size_t cap);
  int root_ = -1;
  bool kernelFiles_ = false;  // the root is the kernel's process file system
  std::vector<char> buffer_;
};

// The value of a "Key:  N kB" line of a meminfo text, in bytes.
std::optional<std::uint64_t> meminfoBytes(std::string_view text, std::string_view key);

// A decimal integer file of /sys (blanks and the line feed around it
// ignored); nothing when absent or not a number.
std::optional<std::int64_t> sysInteger(const std::string& path);

// A text file of /sys without its trailing line feed.
std::optional<std::string> sysText(const std::string& path);

// Seconds since boot: the first field of uptime; 0 when unreadable.
double uptimeSeconds();

// ---- For tests only ----
// Empty texts restore "/proc" and "/sys"; an empty clock restores the real one.
void setRootsForTests(std::string proc, std::string sys);
void setClockForTests(std::function<std::uint64_t()> clock);

}  // namespace platform::procfs
