#pragma once
// Runs the built program as a child process in a test's throw-away folders.
#include <string>

namespace testsupport {

struct RunResult {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs `exe` with `args` (shell words, already quoted as needed) without a
// desktop bus, with XDG_RUNTIME_DIR set to `base` and XDG_CONFIG_HOME to
// "<base>/home/.config", so the program never reaches the real session.
// The child is killed after `timeoutSeconds`.
RunResult runProgram(const std::string& exe, const std::string& args, const std::string& base,
                     int timeoutSeconds = 120);

}  // namespace testsupport
