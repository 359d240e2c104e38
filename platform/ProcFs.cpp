/*
 * Turns the kernel's text files into values in two steps: one function reads a whole file into
 * memory, then a parser that opens nothing picks the fields out of that text. The path-based
 * helpers open each file by a full path built from the current root, while TaskFiles holds one
 * directory descriptor and one growing buffer for a pass over many processes. The roots and the
 * clock are shared by the whole process behind one mutex, and are copied out under the lock and
 * used after its release. A file that cannot be read gives an empty optional, or 0 for the uptime.
 */
#include "platform/ProcFs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::procfs {

namespace {

// Guards the three variables below. It is not recursive, so nothing that holds it may call
// procRoot(), sysRoot() or clockNanos().
std::mutex gLock;
std::string gProc = "/proc";
std::string gSys = "/sys";
std::function<std::uint64_t()> gClock;

std::string joined(const std::string& root, std::string_view rel) {
  std::string out = root;
  // "/proc" with "uptime" or "/uptime" gives "/proc/uptime" either way; an empty `rel` gives the
  // root unchanged.
  if (!rel.empty() && rel.front() != '/') out += '/';
  out += rel;
  return out;
}

std::string pidPath(const std::string& root, pid_t pid, const char* leaf) {
  // The root is looked up at each call, so a root set between two calls counts from the next one.
  // Pid 42 with "stat" gives "/proc/42/stat".
  std::string out = root.empty() ? procRoot() : root;
  out += '/';
  out += std::to_string(pid);
  out += '/';
  out += leaf;
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> number(std::string_view s) {
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that is no digit, so comparing `end` with the end of
  // the text refuses "12kB". A leading blank, a plus sign, a value too large for T, and a minus
  // sign when T is unsigned are refused as well.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Splits the next blank-separated word off `rest`.
std::string_view nextWord(std::string_view& rest) {
  const char* at = rest.data();
  const char* const end = at + rest.size();
  while (at != end && blank(*at)) ++at;
  const char* const start = at;
  while (at != end && !blank(*at)) ++at;
  // `rest` now begins at the blank after the word, which the next call skips: " 1000 1001" gives
  // "1000" and leaves " 1001". Once the text is used up the word is empty, which number() refuses.
  rest = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// The most a process's stat or status file may hold.
constexpr std::size_t kTaskFileCap = 64 * 1024;

}  // namespace

std::string procRoot() {
  std::lock_guard lock(gLock);
  return gProc;
}

std::string sysRoot() {
  std::lock_guard lock(gLock);
  return gSys;
}

std::uint64_t clockNanos() {
  std::function<std::uint64_t()> clock;
  {
    // The clock is copied under the lock and called outside it; a test clock that itself used this
    // module's roots or clock would otherwise deadlock.
    std::lock_guard lock(gLock);
    clock = gClock;
  }
  if (clock) return clock();
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

long ticksPerSecond() {
  static const long ticks = [] {
    long t = ::sysconf(_SC_CLK_TCK);
    // sysconf gives -1 on failure; the fallback keeps the result positive, so callers can divide
    // by it.
    return t > 0 ? t : 100L;
  }();
  return ticks;
}

std::optional<std::string> readFile(const std::string& path, std::size_t cap) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is checked on the open descriptor, so the
  // file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Files of /proc and /sys report a size of 0: read to the end.
  std::string out;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Checked before appending: a file of exactly `cap` bytes is accepted, and one byte more gives
    // nothing rather than a cut text.
    if (out.size() + static_cast<size_t>(n) > cap) {
      ::close(fd);
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> readProc(std::string_view rel) { return readFile(joined(procRoot(), rel)); }
std::optional<std::string> readSys(std::string_view rel) { return readFile(joined(sysRoot(), rel)); }

std::vector<pid_t> listPids() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir(procRoot().c_str());
  if (dir == nullptr) return pids;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    // Nine digits at most fit a 32-bit pid_t, and the first character rules out ".", "self" and
    // leading zeros. A name such as "12ab" passes here and is refused by number().
    if (name.empty() || name.size() > 9 || name.front() < '1' || name.front() > '9') continue;
    if (auto pid = number<pid_t>(name); pid && *pid > 0) pids.push_back(*pid);
  }
  ::closedir(dir);
  return pids;
}

std::optional<TaskStat> parseStat(std::string_view text) {
  const size_t open = text.find('(');
  // Searched from the end because the name may hold ")": in "42 (a) b) S 1" the name is "a) b" and
  // field 3 is "S".
  const void* last = text.empty() ? nullptr : ::memrchr(text.data(), ')', text.size());
  if (open == std::string_view::npos || last == nullptr) return std::nullopt;
  const size_t close = static_cast<size_t>(static_cast<const char*>(last) - text.data());
  if (close < open) return std::nullopt;
  TaskStat st;
  st.name = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  // Fields 3 to 22 follow the name.
  for (int field = 3; field <= 22; ++field) {
    std::string_view word = nextWord(rest);
    if (word.empty()) return std::nullopt;
    if (field == 3) {
      if (word.size() != 1) return std::nullopt;
      st.state = word.front();
      continue;
    }
    if (field == 9) {
      constexpr std::uint64_t kKernelThread = 0x00200000;  // PF_KTHREAD
      // Unreadable flags count as 0 and leave the process an ordinary one, whereas an unreadable
      // tick count or start time fails the whole parse.
      st.kernelThread = (number<std::uint64_t>(word).value_or(0) & kKernelThread) != 0;
      continue;
    }
    // The other fields are stepped over unparsed: some, such as the terminal's process group, can
    // be -1, which an unsigned parse would refuse.
    if (field != 14 && field != 15 && field != 22) continue;
    auto value = number<std::uint64_t>(word);
    if (!value) return std::nullopt;
    if (field == 14) st.userTicks = *value;
    if (field == 15) st.systemTicks = *value;
    if (field == 22) st.startTime = *value;
  }
  return st;
}

std::optional<TaskStat> taskStat(pid_t pid, const std::string& root) {
  auto text = readFile(pidPath(root, pid, "stat"), kTaskFileCap);
  if (!text) return std::nullopt;
  return parseStat(*text);
}

// Has no failure of its own: a line that is missing or malformed leaves its field empty, and the
// other field can still be filled.
TaskStatus parseStatus(std::string_view text) {
  TaskStatus status;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    // At the last line without a line feed `eol` is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.starts_with("Uid:")) {
      std::string_view rest = line.substr(4);
      nextWord(rest);  // the real uid
      if (auto uid = number<uid_t>(nextWord(rest))) status.effectiveUid = *uid;
    } else if (line.starts_with("VmRSS:")) {
      std::string_view rest = line.substr(6);
      auto kb = number<std::uint64_t>(nextWord(rest));
      // "VmRSS: 2048 kB" gives 2097152; with another unit the field stays empty.
      if (kb && nextWord(rest) == "kB") status.residentBytes = *kb * 1024;
    }
  }
  return status;
}

std::optional<TaskStatus> taskStatus(pid_t pid, const std::string& root) {
  auto text = readFile(pidPath(root, pid, "status"), kTaskFileCap);
  if (!text) return std::nullopt;
  return parseStatus(*text);
}

std::optional<std::string> taskExe(pid_t pid, const std::string& root) {
  const std::string link = pidPath(root, pid, "exe");
  std::string buf(512, '\0');
  while (true) {
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    // readlink cuts a long target silently and adds no terminator, so a result that fills the
    // buffer may be incomplete. Only a shorter one is accepted; otherwise the buffer doubles from
    // 512 up to 65536 bytes, and a target that fills even that gives nothing.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    if (buf.size() >= 65536) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

// A failed open is not reported here: root_ stays negative and each later read gives nothing. The
// descriptor is bound to the directory opened now, so a root set afterwards does not move an
// existing object.
TaskFiles::TaskFiles(const std::string& root)
    : root_(::open((root.empty() ? procRoot() : root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      buffer_(4096) {
  struct statfs fs {};
  kernelFiles_ = root_ >= 0 && ::fstatfs(root_, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

TaskFiles::~TaskFiles() {
  if (root_ >= 0) ::close(root_);
}

// The view points into buffer_ and holds until the next read(), which overwrites it; the callers
// parse it before they return.
std::optional<std::string_view> TaskFiles::read(pid_t pid, const char* leaf, std::size_t cap) {
  if (root_ < 0) return std::nullopt;
  // "PID/leaf", relative to the open root.
  char rel[64];
  // A 32-bit pid takes at most 11 characters, so 16 are enough and the conversion cannot fail.
  char* at = std::to_chars(rel, rel + 16, pid).ptr;
  *at++ = '/';
  for (const char* c = leaf; *c != '\0' && at < rel + sizeof rel - 1; ++c) *at++ = *c;
  *at = '\0';

  const int fd = ::openat(root_, rel, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  bool ok = kernelFiles_ || (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
  std::size_t length = 0;
  while (ok) {
    // Leaves at least 4096 bytes free for each read; one doubling suffices because the buffer
    // starts at 4096 and does not shrink. A 5000-byte file fills the first 4096, then the buffer
    // grows to 8192 and a short read of 904 ends it.
    if (buffer_.size() - length < 4096) buffer_.resize(buffer_.size() * 2);
    const std::size_t ask = buffer_.size() - length;
    const ssize_t n = ::read(fd, buffer_.data() + length, ask);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (static_cast<std::size_t>(n) > cap - length) {
      // `length` grows only after this test, so it stays within `cap` and the subtraction cannot
      // wrap.
      ok = false;
    } else {
      length += static_cast<std::size_t>(n);
      // A short read is the end: the kernel gives a process's file whole.
      if (static_cast<std::size_t>(n) < ask) break;
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return std::string_view(buffer_.data(), length);
}

std::optional<TaskStat> TaskFiles::stat(pid_t pid) {
  const auto text = read(pid, "stat", kTaskFileCap);
  if (!text) return std::nullopt;
  return parseStat(*text);
}

std::optional<TaskStatus> TaskFiles::status(pid_t pid) {
  const auto text = read(pid, "status", kTaskFileCap);
  if (!text) return std::nullopt;
  return parseStatus(*text);
}

std::optional<std::uint64_t> TaskFiles::residentBytes(pid_t pid) {
  if (!kernelFiles_) {
    const std::optional<TaskStatus> s = status(pid);
    if (!s) return std::nullopt;
    // A readable status without VmRSS means no memory of its own, hence 0 rather than nothing.
    return s->residentBytes.value_or(0);
  }
  const auto text = read(pid, "statm", kTaskFileCap);
  if (!text) return std::nullopt;
  // "size resident shared text lib data dt", in pages; all 0 without memory
  // of its own.
  std::string_view rest = *text;
  nextWord(rest);
  // The second word is the resident count: "5000 300 ..." with pages of 4096 bytes gives 1228800.
  const auto pages = number<std::uint64_t>(nextWord(rest));
  if (!pages) return std::nullopt;
  static const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return *pages * pageSize;
}

std::optional<std::string> TaskFiles::exe(pid_t pid) {
  if (root_ < 0) return std::nullopt;
  // Holds at most 11 characters of pid, "/exe" and the terminator.
  char rel[32];
  char* at = std::to_chars(rel, rel + 16, pid).ptr;
  for (const char* c = "/exe"; *c != '\0'; ++c) *at++ = *c;
  *at = '\0';
  // Most targets fit the buffer on the stack; a longer one is read again
  // into a larger buffer, up to 64 KiB.
  char first[4096];
  ssize_t n = ::readlinkat(root_, rel, first, sizeof first);
  if (n <= 0) return std::nullopt;
  if (static_cast<std::size_t>(n) < sizeof first) return std::string(first, static_cast<std::size_t>(n));
  // The first read filled 4096 bytes and may have been cut, so this starts at 8192 and repeats the
  // doubling of taskExe().
  std::string buf(2 * sizeof first, '\0');
  while (true) {
    n = ::readlinkat(root_, rel, buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    if (buf.size() >= 65536) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::uint64_t> meminfoBytes(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // The colon must follow the key directly, so "Active" does not match the line "Active(anon):".
    // The size test comes first to keep the index in range.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
    std::string_view rest = line.substr(key.size() + 1);
    auto value = number<std::uint64_t>(nextWord(rest));
    if (!value) return std::nullopt;
    std::string_view unit = nextWord(rest);
    // A line without a unit holds a plain count, such as a number of huge pages, and is returned
    // unscaled.
    if (unit.empty()) return *value;
    if (unit == "kB") return *value * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::int64_t> sysInteger(const std::string& path) {
  auto text = readFile(path, 4096);
  if (!text) return std::nullopt;
  // number() refuses blanks, so the line feed that ends such files has to be trimmed first.
  return number<std::int64_t>(trimmed(*text));
}

std::optional<std::string> sysText(const std::string& path) {
  auto text = readFile(path, 4096);
  if (!text) return std::nullopt;
  while (!text->empty() && text->back() == '\n') text->pop_back();
  return text;
}

double uptimeSeconds() {
  auto text = readProc("uptime");
  if (!text) return 0;
  std::string_view rest(*text);
  std::string_view s = nextWord(rest);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole word must be a number; the last comparison also turns a negative value or NaN into
  // 0.
  return ec == std::errc() && end == s.data() + s.size() && value > 0 ? value : 0;
}

void setRootsForTests(std::string proc, std::string sys) {
  std::lock_guard lock(gLock);
  // Both roots are replaced at each call, so passing one path and one empty text resets the other
  // root.
  gProc = proc.empty() ? std::string("/proc") : std::move(proc);
  gSys = sys.empty() ? std::string("/sys") : std::move(sys);
}

void setClockForTests(std::function<std::uint64_t()> clock) {
  std::lock_guard lock(gLock);
  gClock = std::move(clock);
}

}  // namespace platform::procfs
