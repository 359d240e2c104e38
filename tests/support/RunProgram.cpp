/*
 * Runs a program through the shell with a changed environment and a time limit, taking its output
 * from a pipe and its errors from a file read after it ends.
 */
#include "support/RunProgram.hpp"

#include "fixtures/Fixtures.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testsupport {

RunResult runProgram(const std::string& exe, const std::string& args, const std::string& base, int timeoutSeconds) {
  const std::string errFile = base + "/stderr.txt";
  // Single quotes keep spaces in the paths together, while args is left bare for the shell to
  // split.
  const std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='" + base + "' XDG_CONFIG_HOME='" + base +
                          "/home/.config' timeout -s KILL " + std::to_string(timeoutSeconds) + " '" + exe + "' " +
                          args + " 2>'" + errFile + "'";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  // A shell reports a child killed by signal 9 as 128 + 9 = 137, which also becomes -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (r.status == 137) r.status = -1;  // killed by the time-out
  r.err = fixtures::readFile(errFile);
  return r;
}

}  // namespace testsupport
