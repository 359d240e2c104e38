#pragma once
// The command line of the one executable: the graphical application, the
// weekly cleaning job and the text reports share it. One job runs, chosen by
// the fixed order of the options (not their positions), then the process
// ends.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {

enum class Job {
  None,  // no option: the graphical application
  Icon, Snapshot, Ask,  // take the argument that follows them
  SelfTest, Extras, Trust, AutoClean, Timing, Bench, Clutter, Storage, History, Advise, Scan,
};

struct Option {
  std::string_view name;  // "--bench"
  Job job;
  bool takesValue;
};

// Every option in the order in which it is looked for.
const std::vector<Option>& options();

// Whether this build can run the job; an option whose job is not available
// is treated as absent.
bool available(Job job);

struct Choice {
  Job job = Job::None;
  std::string value;  // the folder or the question of a value option
};

// Chooses the job for an argument list whose first entry is the executable.
// `isAvailable` decides which jobs count (tests pass their own).
Choice choose(const std::vector<std::string>& args,
              const std::function<bool(Job)>& isAvailable = available);

// Runs a chosen job, printing its report to `out`; returns the exit status.
// Job::None is not a job: the caller starts the interface instead.
int run(const Choice& choice, std::ostream& out);

// The one French line printed when no job was chosen and no display can be
// reached for the interface, naming the options this build offers.
std::string offeredOptionsLine();

}  // namespace CLI

// The application entry: chooses and runs a command-line job and returns its
// exit status; without a job it starts the interface (or, when no display
// can be reached, prints the offered options and returns 2).
struct ZelvanCleanApp {
  static int main(const std::vector<std::string>& args);
};
