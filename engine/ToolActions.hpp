#pragma once
// Outside programs and the cleanups that developer tools do better than file
// deletion: Homebrew's removal of old package versions and the deletion of
// old simulator runtimes. `run` is the one routine through which the program
// starts outside programs; `scan` measures the tool actions and keeps them in
// a process-wide registry (guarded by one lock, held only to copy or store);
// `perform` carries out the action a "zelvan-action://ID" address names.
#include "platform/Cancel.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToolActions {

struct ToolAction {
  std::string id;                  // "brew-cleanup", or "sim-" + the runtime's key
  std::string title;               // French name shown in the junk list
  std::int64_t size = 0;           // bytes the scan expects the action to free
  bool recommended = false;        // starts selected: Homebrew yes, simulators no
  std::string executable;          // real path of the program (under the system root)
  std::vector<std::string> arguments;
};

// What `perform` reports: the verdict and the whole output of the command.
struct PerformResult {
  bool ok = false;
  std::string output;
};

// The PATH every child gets.
inline constexpr const char* kChildPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// Time-outs. The dry runs of the scan normally take seconds (Homebrew walks
// its Cellar and caches, the simulator tool asks its daemon); five minutes
// leaves room for a cold disk and a big installation while a tool that hangs
// cannot keep the junk scan waiting forever. The real cleanup may delete many
// gigabytes; it gets an hour.
inline constexpr std::chrono::milliseconds kScanTimeout{5 * 60 * 1000};
inline constexpr std::chrono::milliseconds kPerformTimeout{60 * 60 * 1000};

// Address prefix of tool-action items in the junk list.
inline constexpr std::string_view kScheme = "zelvan-action://";

// Runs `executable` (a real path, never looked up in PATH; callers place the
// design's system paths under the system root with platform::systemPath)
// with `arguments`, the current environment with PATH = kChildPath and
// HOMEBREW_NO_AUTO_UPDATE = "1", standard input from /dev/null, standard
// output and error merged. Returns the output as UTF-8 text (invalid
// sequences replaced by U+FFFD), or nothing when the program cannot be
// started, is killed for the time-out, or — unless `allowFailure` — ends
// other than by exit status 0. Without a time-out it returns only when the
// program has closed its output and exited. Thread-safe.
std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& arguments,
                               bool allowFailure = false,
                               std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                               const platform::Cancel& cancel = {});

// Runs `executable` like `run` and judges the outcome like `perform`: a
// success needs a start, exit status 0 within the time-out and no "error"
// (in any case) in the output. On failure the output is followed by a French
// note of why the command failed when the output alone does not say it
// ("Impossible de lancer « … ».", "La commande s'est terminée avec le code N.").
PerformResult runJudged(const std::string& executable, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout);

// The real path of an executable Homebrew: "/opt/homebrew/bin/brew" when
// that file (under the system root) is executable, else
// "/usr/local/bin/brew" when that one is, else nothing. Looked up anew at
// every call.
std::optional<std::string> brewPath();

// Finds the available tool actions (the Homebrew action first when present,
// then the old simulator runtimes), stores them in the registry by id and
// returns them. Never reports an error: what cannot be measured is left out.
// A cancelled token stops the tool running (its process group killed), starts
// no other, registers nothing and gives nothing.
std::vector<ToolAction> scan(const platform::Cancel& cancel = {});

// The registered action with this id, if a scan of this process found one.
std::optional<ToolAction> action(const std::string& id);

// Carries out the action that `url` ("zelvan-action://ID") names and journals
// "tool_action". An address without a host or naming no registered action
// gives {false, "action inconnue"}. The verdict is a failure when the program
// cannot be started, is killed for the time-out, exits other than with
// status 0, or prints "error" in any case.
PerformResult perform(std::string_view url);

// The byte count of Homebrew's dry-run text "... approximately 434.6MB ...":
// decimal units KB, MB, GB. A comma is a thousands separator in "1,234.5MB"
// and a decimal comma in "1,5GB". Nothing when the phrase is absent or the
// count does not fit; 0 for an unreadable number.
std::optional<std::int64_t> parseBrewSize(std::string_view text);

// --- helpers shared with the tests ---

// The host of an address: the text after "://" up to "/", "?" or "#", less
// any "user@" and ":port"; "" when there is none.
std::string urlHost(std::string_view url);

// `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// The last `count` characters (code points) of valid UTF-8 text.
std::string lastCharacters(std::string_view text, std::size_t count);

// Numeric comparison of version texts: digit runs compare as numbers
// ("17.10" > "17.2"). Negative, zero or positive.
int compareNumeric(std::string_view a, std::string_view b);

}  // namespace ToolActions
