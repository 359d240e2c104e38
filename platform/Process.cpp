#include "platform/Process.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the output is still read after the process group was killed: what
// is buffered arrives at once; a process outside the group that holds the
// pipe must not keep us waiting.
constexpr std::chrono::milliseconds kDrainAfterKill{2000};

// How often a wait on a child looks at the cancellation token.
constexpr int kCancelPollMs = 50;

// Moves a descriptor above the three standard ones (keeping close-on-exec),
// so that dup2 onto 1 and 2 in the child always makes fresh descriptors.
int aboveStandard(int fd) {
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

int millisUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  if (left > INT_MAX) return INT_MAX;
  return static_cast<int>(left);
}

enum class ReadEnd { eof, deadline };

// Reads `fd` into `out` until end of file or, with a deadline, until it
// passes or the token is cancelled.
ReadEnd readUntil(int fd, std::string& out, std::optional<Clock::time_point> deadline, const Cancel& cancel = {}) {
  char buf[65536];
  for (;;) {
    if (cancel.cancelled()) return ReadEnd::deadline;
    int waitMs = kCancelPollMs;
    if (deadline) {
      if (Clock::now() >= *deadline) return ReadEnd::deadline;
      waitMs = std::min(waitMs, millisUntil(*deadline));
    }
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, waitMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadEnd::eof;  // cannot wait on the pipe any more: stop reading
    }
    if (n == 0) continue;  // the loop checks the deadline
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      out.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return ReadEnd::eof;
    } else if (errno != EINTR && errno != EAGAIN) {
      return ReadEnd::eof;
    }
  }
}

// Blocking wait for `pid`; false when it cannot be waited for.
bool reap(pid_t pid, int& status) {
  for (;;) {
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid) return true;
    if (w < 0 && errno != EINTR) return false;
  }
}

enum class WaitEnd { reaped, failed, deadline };

// Waits for `pid` until the deadline or the token is cancelled.
WaitEnd reapUntil(pid_t pid, int& status, Clock::time_point deadline, const Cancel& cancel) {
  for (;;) {
    if (cancel.cancelled()) return WaitEnd::deadline;
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return WaitEnd::reaped;
    if (w < 0 && errno != EINTR) return WaitEnd::failed;
    if (w == 0) {
      auto now = Clock::now();
      if (now >= deadline) return WaitEnd::deadline;
      auto step = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
      timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      nanosleep(&ts, nullptr);
    }
  }
}

void decode(int status, ProcessResult& r) {
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.termSignal = WTERMSIG(status);
  }
}

std::vector<char*> cStrings(const std::vector<std::string>& items, const std::string* first) {
  std::vector<char*> out;
  out.reserve(items.size() + 2);
  if (first != nullptr) out.push_back(const_cast<char*>(first->c_str()));
  for (const auto& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

namespace {

std::atomic<std::thread::id> gInterfaceThread{};

bool refusingInterfaceWaits() {
  const char* value = std::getenv("ZELVAN_REFUSE_INTERFACE_WAITS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

void markInterfaceThread() { gInterfaceThread.store(std::this_thread::get_id()); }

bool onInterfaceThread() { return std::this_thread::get_id() == gInterfaceThread.load(); }

void refuseWaitOnInterfaceThread(const std::string& program) {
  if (!refusingInterfaceWaits() || !onInterfaceThread()) return;
  std::fprintf(stderr, "runProcess on the interface thread: %s\n", program.c_str());
  std::fflush(stderr);
  std::abort();
}

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::optional<std::chrono::milliseconds> timeout, const Cancel& cancel) {
  refuseWaitOnInterfaceThread(executable);
  ProcessResult r;
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.launchError = errno;
    return r;
  }
  int readFd = aboveStandard(fds[0]);
  int writeFd = aboveStandard(fds[1]);
  if (readFd < 0 || writeFd < 0) {
    r.launchError = errno;
    if (readFd >= 0) close(readFd);
    if (writeFd >= 0) close(writeFd);
    return r;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t noSignals, defaults;
  sigemptyset(&noSignals);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // a parent ignoring SIGPIPE must not pass that on
  posix_spawnattr_setsigmask(&attr, &noSignals);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a time-out reaches its children
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = cStrings(arguments, &executable);
  std::vector<char*> envp = cStrings(environment, nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(writeFd);
  if (rc != 0) {
    close(readFd);
    r.launchError = rc;
    return r;
  }
  r.started = true;
  r.pid = pid;

  int status = 0;
  bool reaped = false;
  bool waitFailed = false;
  bool eof = readUntil(readFd, r.output, deadline, cancel) == ReadEnd::eof;
  if (eof) {
    if (!deadline && !cancel.cancelled()) {
      reaped = reap(pid, status);
      waitFailed = !reaped;
    } else {
      WaitEnd end = reapUntil(pid, status, deadline.value_or(Clock::time_point::max()), cancel);
      reaped = end == WaitEnd::reaped;
      waitFailed = end == WaitEnd::failed;
    }
  }
  if (!reaped && !waitFailed) {
    // The time-out elapsed and the child is not reaped yet, so its id (and
    // its group's) is still ours. Unless it has both ended and closed its
    // output at the last moment, it has timed out: its whole group is killed,
    // including what it left running with the pipe open.
    siginfo_t info{};
    bool ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 info.si_pid == pid;
    r.timedOut = !eof || !ended;
    if (r.timedOut) {
      kill(-pid, SIGKILL);
      if (!ended) kill(pid, SIGKILL);  // in case it left its group
    }
    if (!eof) readUntil(readFd, r.output, Clock::now() + kDrainAfterKill);
    reaped = reap(pid, status);
  }
  close(readFd);
  if (reaped) decode(status, r);
  return r;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> out;
  if (environ == nullptr) return out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

std::vector<std::string> withVariable(std::vector<std::string> environment, const std::string& name,
                                      const std::string& value) {
  const std::string prefix = name + "=";
  std::vector<std::string> out;
  out.reserve(environment.size() + 1);
  bool placed = false;
  for (auto& entry : environment) {
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      if (!placed) out.push_back(prefix + value);
      placed = true;
    } else {
      out.push_back(std::move(entry));
    }
  }
  if (!placed) out.push_back(prefix + value);
  return out;
}

}  // namespace platform
