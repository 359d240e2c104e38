#pragma once
// Starting outside programs. One call runs one program to its end: no shell,
// no search path (the executable is a path, used as given), standard input
// from /dev/null, standard output and standard error merged into one pipe,
// an explicit environment, and an optional time-out after which the program
// (and everything it started in its process group) is killed and reaped.
// Failures are values: nothing here throws.
#include "platform/Cancel.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ProcessResult {
  bool started = false;    // false: the program could not be started
  int launchError = 0;     // errno of the failed start (ENOENT, EACCES, ...)
  pid_t pid = 0;           // the child's id (already reaped when the call returns)
  bool exited = false;     // true: ended through exit(); exitStatus holds its code
  int exitStatus = -1;
  int termSignal = 0;      // the signal that ended it, when !exited
  bool timedOut = false;   // the time-out elapsed and the child was killed (SIGKILL)
  std::string output;      // every byte written to standard output and error, as read

  // Started, ended by itself through exit(0), not killed for the time-out.
  bool succeeded() const { return started && !timedOut && exited && exitStatus == 0; }
};

// Runs `executable` (a path, never looked up in PATH) with `arguments`
// (argv[1]...; argv[0] is the executable path) and exactly `environment`
// ("NAME=value" entries; nothing else is inherited). The child gets
// /dev/null as standard input and one pipe as both standard output and
// standard error, and leads a process group of its own.
//
// The output is read to its end (until every writer has closed the pipe)
// before the child is waited for, so output larger than the pipe's buffer
// never stalls the child. With a time-out, when it elapses before the child
// has closed its output and exited, the whole process group gets SIGKILL, the
// output still buffered is read for a short grace period, and the child is
// reaped. Without a time-out the call returns only when the program has
// closed its output and exited. A cancelled token ends the wait like an
// elapsed time-out (looked at every few tens of milliseconds). Thread-safe.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                         const Cancel& cancel = {});

// The interface thread: the one that draws the window, marked once when the
// window's application starts. Nothing may wait on a program there (the
// window would stop drawing for as long): where the environment holds
// ZELVAN_REFUSE_INTERFACE_WAITS=1, as in the test programs and whatever they
// start, runProcess called on that thread prints the program it was asked
// for and aborts, so a test finds any such caller.
void markInterfaceThread();
bool onInterfaceThread();
// The refusal itself, for the other places that wait on a program: aborts
// naming `program` when the refusal is on and this is the interface thread.
void refuseWaitOnInterfaceThread(const std::string& program);

// The current process's environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

// `environment` with `name` set to `value`: an earlier entry for `name` is
// replaced in place (every duplicate dropped), otherwise the entry is appended.
std::vector<std::string> withVariable(std::vector<std::string> environment, const std::string& name,
                                      const std::string& value);

}  // namespace platform
