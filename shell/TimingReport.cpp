// --timing: the duration of ten scans, one after the other.
#include "shell/Reports.hpp"

#include "apps/AppScanner.hpp"
#include "apps/Protection.hpp"
#include "engine/DeepScanner.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Leftovers.hpp"
#include "engine/ToolActions.hpp"
#include "space/DiskIndex.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace CLI {

// Pads the seconds to six characters so the labels line up up to 999.99: 1.234 gives two spaces,
// then "1.23 s ". The label is appended outside the fixed buffer, so its length cannot cut it
// short.
std::string timingLine(double seconds, std::string_view label) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.2f s ", seconds);
  return std::string(buf) + std::string(label);
}

void timing(std::ostream& out) {
  // Results are discarded, as only the elapsed time counts. Rows run in this order, and a later
  // scan may gain from file data an earlier one left in the system's cache.
  const struct {
    const char* label;
    std::function<void()> work;
  } rows[] = {
      {"installedBundleIDs", [] { (void)Leftovers::installedBundleIDs(); }},
      {"orphans", [] { (void)Leftovers::orphans(); }},
      {"bigLibraryOrphans", [] { (void)Leftovers::bigLibraryOrphans(); }},
      {"hiddenCaches", [] { (void)DeepScanner::hiddenCaches(); }},
      {"devCaches", [] { (void)DeepScanner::devCaches(); }},
      {"tools (brew/simctl)", [] { (void)ToolActions::scan(); }},
      {"JunkScanner.scan total", [] { (void)JunkScanner::scan(); }},
      {"protection", [] { (void)ProtectionScanner::scan(); }},
      {"apps", [] { (void)AppScanner::list(); }},
      {"diskIndex", [] { (void)DiskIndex::build(); }},
  };
  for (const auto& row : rows) {
    // A steady clock keeps a change of the system time during a scan out of the measure.
    const auto start = std::chrono::steady_clock::now();
    row.work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out << timingLine(seconds, row.label) << '\n';
  }
}

}  // namespace CLI
