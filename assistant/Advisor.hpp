#pragma once
// The advisor: turns the user's habits and the live figures of the machine
// into a short list of advice ranked by gain, each with one button, plus the
// items kept because the user relies on them, and a summary.
#include "assistant/LoginItems.hpp"
#include "assistant/Section.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "space/SpaceMap.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct Advice {
  enum class Impact : int { low = 1, medium = 2, high = 3 };

  // The French label of an impact: "Petit gain", "Gain moyen", "Gain élevé".
  static std::string_view label(Impact impact);
  // The impact of a raw value, nothing outside 1 to 3.
  static std::optional<Impact> impactOf(int raw);

  // What the button does. The cases, in order: remove a login item, switch a
  // launch agent off, quit a process (the whole record, so its start time is
  // checked again before any signal), open a section, remove folders of the
  // space map, restart the machine, nothing.
  struct Restart {
    bool operator==(const Restart&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  using Action = std::variant<LoginApp, monitor::StartupItem, monitor::ProcInfo, Section,
                              std::vector<SpaceEntry>, Restart, None>;

  std::string id;  // a new UUID for every advice built
  std::string title;  // also the key of a dismissal in the advisor memory
  std::string reason;
  Impact impact = Impact::low;
  Action action = None{};
  std::string actionLabel;
};

struct Kept {
  std::string id;  // a new UUID for every item built
  std::string name;
  std::string why;
};

struct AdvisorReport {
  std::vector<Advice> advice;          // highest impact first
  std::vector<Kept> kept;              // in the order the rules met them
  std::vector<std::string> profile;    // habit words
  std::vector<std::string> favorites;  // at most eight names
  std::string summary;
  bool aiWritten = false;              // the summary comes from the on-device model
  std::optional<std::string> trend;    // the advisor memory's trend sentence
};

namespace Advisor {

// The whole analysis: habits, login items (only when `includeLoginItems`),
// the user's launch agents, memory, processor, uptime, disk space and long
// unopened applications; advice sorted by impact, recent dismissals left out.
// Records a disk snapshot in the advisor memory (in one locked load, change
// and save) and journals "advisor". Never fails.
AdvisorReport analyze(const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                      const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe,
                      bool includeLoginItems);

// The program itself: its process and its bundle are never advised against,
// since quitting them would stop the program. analyze() uses the running
// program's; tests hand in their own.
struct Self {
  std::int32_t pid = 0;
  std::string bundle;  // "" when the program does not run from a bundle
  static Self current();
  bool owns(const monitor::ProcInfo& process) const;
};
AdvisorReport analyze(const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                      const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe,
                      bool includeLoginItems, const Self& self);

// The summary written from the report alone.
std::string fallbackSummary(const AdvisorReport& report);

// The facts and instructions given to the on-device model for a summary.
std::string summaryFacts(const AdvisorReport& report);
extern const std::string kSummaryInstructions;

// The summary written by the on-device model, or nothing when the model is
// unavailable or its answer fails. Blocks while the model writes.
std::optional<std::string> writeSummary(const AdvisorReport& report);

}  // namespace Advisor
