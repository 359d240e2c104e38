#pragma once
// The administrator road: runs one shell script with administrator rights.
// As an ordinary user the script goes through `pkexec /bin/sh -c SCRIPT`
// (the system's own password prompt); when the program already runs as
// root, through `/bin/sh -c SCRIPT` directly. The script is always one
// argument of the shell: it is never quoted again or passed through another
// shell. One runner for the whole program, replaceable in tests.
#include <functional>
#include <string>
#include <vector>

namespace platform::admin {

struct RunResult {
  bool ok = false;
  // On failure: the script's error output (its standard output when the
  // error output is empty), trailing line feeds dropped; "" when it wrote
  // nothing. A refused or dismissed password prompt gives kRefused.
  std::string error;
  // On failure: a description of how the run ended, never empty
  // ("Le script s’est terminé avec le code 2.").
  std::string detail;
};

// Message for a password prompt that was refused or dismissed.
inline constexpr const char* kRefused =
    "L’autorisation administrateur a été refusée ou la demande a été annulée.";

// Runs the script through the runner in place (the real one unless a test
// replaced it). Blocks until the script ends, prompt included.
RunResult run(const std::string& script);

// The real runner, whatever a test put in place.
RunResult runReal(const std::string& script);

// The program and arguments the real runner starts for `script`.
std::vector<std::string> commandLine(const std::string& script);

// Starts `argv` (looked up in PATH), its input from /dev/null, and collects
// its output and error output. `viaPkexec` turns pkexec's own exit codes for
// a refused or dismissed prompt (126, 127) into kRefused.
RunResult spawn(const std::vector<std::string>& argv, bool viaPkexec = false);

using Runner = std::function<RunResult(const std::string& script)>;
void setRunnerForTests(Runner runner);  // an empty runner restores the real one

}  // namespace platform::admin
