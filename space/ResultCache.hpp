#pragma once
// The stored outcome of the last storage measure: the storage report and the
// space map in one JSON document, "cache.json" in the data folder. Callers get
// the date of the measure and decide themselves whether it is recent enough.
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ResultCache {
  using Date = std::chrono::sys_seconds;

  struct Slice {
    std::string name;
    std::int64_t size = 0;
  };
  struct Entry {
    std::string path;  // absolute, not shortened with "~"
    std::int64_t size = 0;
  };

  Date date{};
  std::int64_t total = 0;
  std::int64_t free = 0;
  std::int64_t purgeable = 0;
  std::vector<Slice> slices;
  std::vector<Entry> map;

  struct Loaded {
    StorageReport report;
    std::vector<SpaceEntry> map;
    Date date{};
  };

  // Journal::dir() + "/cache.json".
  static std::string file();

  // Writes the report and the space map with the current date, atomically
  // (a temporary file renamed over the old document). Creates the data
  // folder (0700) when it does not exist yet. Never fails outward: a write
  // error leaves the previous document in place.
  static void save(const StorageReport& report, const std::vector<SpaceEntry>& map);

  // The stored report (symbols and colours from StorageScanner::styles, no
  // folders), the space map (new identities, risks computed now) and the date
  // of the measure; nothing when the document is missing, unreadable, or
  // lacks any key.
  static std::optional<Loaded> load();

  // ---- The document's form (exposed for tests) ----

  // "2026-03-01T09:30:00Z".
  static std::string formatDate(Date date);
  // An ISO 8601 date and time with whole seconds and a zone ("Z", "+hh:mm"
  // or "+hhmm"); nothing for any other text.
  static std::optional<Date> parseDate(std::string_view text);

  // The pretty-printed JSON text of this record (slashes escaped as "\/").
  std::string encode() const;
  // The record of a JSON text; nothing when a key is missing or has the wrong
  // type. Extra keys are ignored.
  static std::optional<ResultCache> decode(std::string_view text);
};
