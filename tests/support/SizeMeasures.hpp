#pragma once
// What the size tests share: the independent measures to compare with
// Files::size, and a child process to measure in (as another user, in a
// private mount namespace, under a limit of open files).
#include "engine/Files.hpp"
#include "platform/SizeWalk.hpp"
#include "platform/TreeWalk.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sizetest {

// The independent yardstick: find's 512-byte block counts of every
// non-directory, non-link entry on the root's device.
inline std::int64_t findSum(const std::string& dir) {
  const std::string cmd = "find '" + dir + "' -xdev ! -type d ! -type l -printf '%b\\n' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  std::int64_t total = 0;
  long long blocks = 0;
  while (std::fscanf(p, "%lld", &blocks) == 1) total += blocks * 512;
  pclose(p);
  return total;
}

// The three measures at once.
inline std::array<std::int64_t, 3> measures(const std::string& dir) {
  return {Files::size(dir), Files::sizeSlow(dir), findSum(dir)};
}

// Runs `body` in a child process and returns the numbers it wrote into the
// pipe; an empty vector when the child failed (its exit code in `status`).
template <typename Body>
std::vector<std::int64_t> inChild(Body body, int& status) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::vector<std::int64_t> out;
    const int code = body(out);
    if (code == 0) {
      const auto* bytes = reinterpret_cast<const char*>(out.data());
      std::size_t left = out.size() * sizeof(std::int64_t);
      while (left > 0) {
        const ssize_t n = write(fds[1], bytes, left);
        if (n <= 0) _exit(90);
        bytes += n;
        left -= static_cast<std::size_t>(n);
      }
    }
    close(fds[1]);
    _exit(code);
  }
  close(fds[1]);
  std::vector<std::int64_t> got;
  std::int64_t v = 0;
  std::size_t have = 0;
  char* dst = reinterpret_cast<char*>(&v);
  ssize_t n;
  char buf[256];
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      dst[have++] = buf[i];
      if (have == sizeof v) {
        got.push_back(v);
        have = 0;
      }
    }
  }
  close(fds[0]);
  int wst = 0;
  waitpid(pid, &wst, 0);
  status = WIFEXITED(wst) ? WEXITSTATUS(wst) : 99;
  if (status != 0) got.clear();
  return got;
}

// Drops to nobody (uid/gid 65534); 0 on success.
inline int dropToNobody() {
  if (setgroups(0, nullptr) != 0) return 80;
  if (setgid(65534) != 0) return 81;
  if (setuid(65534) != 0) return 82;
  return 0;
}

// The sequential walk (same rules as Files::size, one folder at a time).
inline std::int64_t sequentialSize(const std::string& path) {
  const std::filesystem::path p(path);
  return platform::tree::sequentialBytes(p.parent_path().string(), p.filename().string());
}

}  // namespace sizetest
