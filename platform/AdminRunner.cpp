/*
 * Runs a script through /bin/sh, by way of pkexec unless the program is already root, and turns
 * the way it ended into a RunResult. run() picks the test runner or runReal(), which hands the
 * arguments from commandLine() to spawn(). spawn() starts the child, empties both of its pipes and
 * only then waits for it, blocking the calling thread with no time limit. The shared state is
 * gRunner, read and replaced under gRunnerMutex.
 */
#include "platform/AdminRunner.hpp"

#include "platform/FileError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

extern char** environ;

namespace platform::admin {

namespace {

std::mutex gRunnerMutex;
std::shared_ptr<const Runner> gRunner;

// Keeps at most this much of each output stream; the rest is read and dropped.
constexpr size_t kMaxOutput = 256 * 1024;

// Resetting the descriptor to -1 makes a second call harmless, so error paths can close a pipe end
// without knowing whether it was ever opened.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Reads both pipes until both are closed.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  char buf[8192];
  // Both pipes are watched together. Reading one to its end first could hang for good: the child
  // would block writing to the other once that was full, and never close the first.
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Events other than POLLIN count too: after a hang-up, read still returns what is left in
      // the pipe and then 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // End of file and a real read error both retire the stream. poll ignores negative
      // descriptors, so the other one goes on alone.
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::string& sink = *sinks[i];
      // Past the cap the reading continues, or the child would block on a full pipe. With 260000
      // bytes kept and 8192 read, 2144 are appended to reach 262144.
      if (sink.size() < kMaxOutput) {
        sink.append(buf, std::min(static_cast<size_t>(got), kMaxOutput - sink.size()));
      }
    }
  }
}

}  // namespace

std::vector<std::string> commandLine(const std::string& script) {
  if (::geteuid() == 0) return {"/bin/sh", "-c", script};
  return {"pkexec", "/bin/sh", "-c", script};
}

RunResult spawn(const std::vector<std::string>& argv, bool viaPkexec) {
  RunResult result;
  if (argv.empty()) {
    result.error = result.detail = "Aucune commande à lancer.";
    return result;
  }
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of children started by other threads; a stray copy
  // of a write end would delay the end of file drain() waits for. The copies dup2 makes on 1 and 2
  // do not carry the flag and survive the exec.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    // Saved first, since close may change errno.
    int e = errno;
    closeFd(outPipe[0]);
    closeFd(outPipe[1]);
    result.error = result.detail = "Impossible de lancer " + argv[0] + " : " + describeErrno(e);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  // Blocked and ignored signals are inherited through exec. The child starts with none blocked and
  // default actions, whatever this program has set.
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // Borrowed pointers: argv must stay unchanged until the spawn returns. The list has to end with
  // a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int spawnErr = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's write ends must be closed before drain(), or the pipes would never report end of
  // file.
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  if (spawnErr != 0) {
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    result.error = result.detail =
        "Impossible de lancer " + argv[0] + " : " + describeErrno(spawnErr);
    return result;
  }

  std::string out, err;
  drain(outPipe[0], errPipe[0], out, err);
  closeFd(outPipe[0]);
  closeFd(errPipe[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = result.detail = "Impossible de suivre " + argv[0] + " : " + describeErrno(errno);
      return result;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.ok = true;
    return result;
  }
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    // Read this way for pkexec alone. When the shell is started directly, 127 is its usual code
    // for a command not found and stays an ordinary failure.
    if (viaPkexec && (code == 126 || code == 127)) {
      result.error = kRefused;
      result.detail = "pkexec s’est terminé avec le code " + std::to_string(code) + ".";
      return result;
    }
    result.detail = "Le script s’est terminé avec le code " + std::to_string(code) + ".";
  } else if (WIFSIGNALED(status)) {
    result.detail = "Le script a été interrompu par le signal " + std::to_string(WTERMSIG(status)) + ".";
  } else {
    result.detail = "Le script s’est terminé de façon inattendue.";
  }
  result.error = trimmed(err);
  if (result.error.empty()) result.error = trimmed(out);
  return result;
}

RunResult runReal(const std::string& script) {
  std::vector<std::string> argv = commandLine(script);
  // The flag is derived from the command itself, so it follows the choice commandLine() made.
  return spawn(argv, argv.front() == "pkexec");
}

RunResult run(const std::string& script) {
  std::shared_ptr<const Runner> runner;
  {
    // The copied pointer keeps the runner alive if another thread replaces it during the call, and
    // the lock is not held while the script runs.
    std::lock_guard<std::mutex> lock(gRunnerMutex);
    runner = gRunner;
  }
  if (runner && *runner) return (*runner)(script);
  return runReal(script);
}

void setRunnerForTests(Runner runner) {
  std::lock_guard<std::mutex> lock(gRunnerMutex);
  if (runner) {
    gRunner = std::make_shared<const Runner>(std::move(runner));
  } else {
    gRunner.reset();
  }
}

}  // namespace platform::admin
