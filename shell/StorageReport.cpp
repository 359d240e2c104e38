/*
 * Prints the storage report as text: the volume totals and slices first, then the largest folders
 * with their risk. Between the two it saves both results to the cache and loads them back, so the
 * "cache relu" line shows what a reader of the cache would get, while the folder list still comes
 * from the fresh scan.
 */
#include "shell/Reports.hpp"

#include "engine/Files.hpp"
#include "platform/Counts.hpp"
#include "platform/Text.hpp"
#include "space/DiskIndex.hpp"
#include "space/ResultCache.hpp"
#include "space/SpaceMap.hpp"
#include "space/StorageScanner.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace CLI {

namespace {

// The standard description of a date: "2025-03-09 14:05:00 +0000".
std::string describe(ResultCache::Date date) {
  // floor rounds down even before 1970, so the time of day left over is never negative. A
  // remainder of 50700 s becomes 14:05:00; fractions of a second are dropped. No time zone is
  // applied, hence the fixed +0000.
  const auto days = std::chrono::floor<std::chrono::days>(date);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{date - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d +0000", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace

void storage(std::ostream& out) {
  const StorageReport report = StorageScanner::scan();
  out << "Total " << Files::byteFormatter(report.total) << ", libre "
      << Files::byteFormatter(report.free) << ", purgeable "
      << Files::byteFormatter(report.purgeable) << "\n";
  for (const StorageSlice& slice : report.slices) {
    out << "  " << platform::text::shownText(slice.name) << " : " << Files::byteFormatter(slice.size) << "\n";
  }

  // At most 30 folders are asked for, and this same list is both cached and printed below.
  const std::vector<SpaceEntry> folders = SpaceMap::top(DiskIndex::build(), 30);
  ResultCache::save(report, folders);
  // When nothing can be loaded, the line is left out and the report goes on.
  if (const auto cached = ResultCache::load()) {
    out << "cache relu : " << platform::text::counted(cached->report.slices.size(), "type", "types") << ", "
        << platform::text::counted(cached->map.size(), "dossier", "dossiers") << ", " << describe(cached->date) << "\n";
  }

  for (const SpaceEntry& folder : folders) {
    out << "  [" << SpaceRisk::label(folder.risk.level) << "] "
        << Files::byteFormatter(folder.size) << " "
        << platform::text::shownPath(Files::tilde(folder.url)) << " — "
        << platform::text::shownText(folder.risk.reason) << "\n";
  }
}

}  // namespace CLI
