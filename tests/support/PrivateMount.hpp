#pragma once
// Runs part of a test in a forked child that has a mount namespace of its
// own with a fresh memory file system mounted at a folder: the mount never
// shows outside the child and goes with it. The child reports its failures
// the usual way (they are printed as they happen) and the parent sees them
// as the child's exit status.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

// The child's exit status when this machine does not let it mount.
constexpr int kCannotMount = 77;

// Forks; the child mounts a memory file system at `dir` (an existing
// folder), runs `body` and exits 0 when no check failed, 1 otherwise.
// Returns the child's exit status (kCannotMount when it could not mount,
// -1 when it did not exit by itself).
template <typename Body>
int inPrivateMount(const std::string& dir, Body body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(120);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0) {
      ::_exit(kCannotMount);
    }
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testsupport

// Runs `body` in a private mount at `dir` and fails or skips the calling
// test by the child's outcome.
#define ZELVAN_IN_PRIVATE_MOUNT(dir, ...)                                                             \
  do {                                                                                                \
    const int zelvanStatus_ = ::testsupport::inPrivateMount((dir), __VA_ARGS__);                      \
    if (zelvanStatus_ == ::testsupport::kCannotMount) {                                               \
      GTEST_SKIP() << "this machine does not let a test mount a memory file system in a namespace " \
                      "of its own (needs CAP_SYS_ADMIN)";                                             \
    }                                                                                                 \
    ASSERT_EQ(zelvanStatus_, 0) << "the checks made in the child process failed (see above)";        \
  } while (0)
