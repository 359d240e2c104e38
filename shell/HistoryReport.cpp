// --history: the past cleanings rebuilt from the journal, then the advisor
// memory's counts.
#include "shell/Reports.hpp"

#include "assistant/AdvisorMemory.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "platform/Counts.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

namespace CLI {

namespace {

// A date as the platform describes it, in UTC: "2025-03-09 14:05:00 +0000".
std::string describe(std::chrono::system_clock::time_point date) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm utc{};
  if (::gmtime_r(&t, &utc) == nullptr) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

}  // namespace

void history(std::ostream& out) {
  for (const CleanSession& session : History::sessions()) {
    std::int64_t total = 0;
    int restorable = 0;
    int putBack = 0;
    for (const CleanedItem& item : session.items) {
      if (__builtin_add_overflow(total, item.size, &total)) total = item.size > 0 ? INT64_MAX : INT64_MIN;
      if (item.restorable) ++restorable;
      if (item.putBack) ++putBack;
    }
    out << describe(session.date) << ' ' << session.title() << ' ' << Files::byteFormatter(total) << " — "
        << platform::text::counted(session.items.size(), "élément", "éléments") << ", "
        << platform::text::counted(restorable, "récupérable", "récupérables");
    // Only read: an item another client put back is named, nothing is written.
    if (putBack > 0) out << ", " << platform::text::counted(putBack, "remis en place", "remis en place");
    out << '\n';
  }
  // Each count reads the memory as it is on disk.
  const std::size_t measures = AdvisorMemory::load().snapshots.size();
  const std::size_t ignored = AdvisorMemory::load().dismissed.size();
  out << "Mémoire : " << platform::text::counted(measures, "mesure", "mesures") << ", "
      << platform::text::counted(ignored, "conseil ignoré", "conseils ignorés") << '\n';
}

}  // namespace CLI
