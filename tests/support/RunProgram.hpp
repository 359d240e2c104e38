#pragma once
// Runs the built program (ZELVAN_EXE) with arguments in the environment of
// the test (its throw-away HOME and system root), with no desktop bus and a
// private configuration folder, so it never reaches the real session.
#include "fixtures/Fixtures.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testsupport {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline RunResult runProgram(const std::string& args, const std::string& base) {
  const std::string errFile = base + "/stderr.txt";
  const std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='" + base +
                          "' XDG_CONFIG_HOME='" + base + "/home/.config' '" + ZELVAN_EXE + "' " +
                          args + " 2>'" + errFile + "'";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = fixtures::readFile(errFile);
  return r;
}

}  // namespace testsupport
