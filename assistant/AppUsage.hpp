#pragma once
// How much the user relies on one installed application: its readable name,
// when it was last opened, how often, and whether it lives only in the menu
// bar. Built on demand, never cached.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct AppUsage {
  using Date = std::chrono::system_clock::time_point;

  std::string name;                 // readable name (valid UTF-8)
  std::string url;                  // the bundle's path, as given to `of`
  std::optional<Date> lastUsed;     // the last opening, when known and credible
  std::int64_t useCount = 0;        // openings counted by the system (none here: 0)
  bool menuBarOnly = false;         // an agent application without a Dock icon

  // Whole days from `lastUsed` to now, truncated toward zero (47 hours give
  // 1; a date less than a day ahead gives 0); nothing without `lastUsed`.
  std::optional<std::int64_t> daysSinceUse() const;
  std::optional<std::int64_t> daysSinceUse(Date now) const;

  // Reads the facts of the bundle (or file) at `path`. Never fails: what
  // cannot be read takes its default.
  static AppUsage of(const std::string& path);
};
