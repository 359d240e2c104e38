#include "engine/Files.hpp"
#include "platform/Counts.hpp"
#include "platform/Text.hpp"
#include "shell/Reports.hpp"
#include "space/ClutterScanner.hpp"
#include "space/Duplicates.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace CLI {

namespace {

constexpr std::int64_t kBigFileMin = 104'857'600;   // 100 MiB
constexpr std::int64_t kDuplicateMin = 1'048'576;   // 1 MiB
constexpr std::size_t kGroupLines = 25;

std::string seconds1(std::chrono::steady_clock::time_point start) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

}  // namespace

void clutter(std::ostream& out) {
  ClutterScanner::forceRoots = true;

  // The older search: two enumerator walks, digests one file after another.
  auto start = std::chrono::steady_clock::now();
  const auto oldBig = ClutterScanner::largeFiles(kBigFileMin);
  const auto oldGroups = ClutterScanner::duplicates(kDuplicateMin);
  out << "ancien: " << platform::text::frenchInteger(oldBig.size()) << " gros, "
      << platform::text::counted(oldGroups.size(), "groupe de doublons", "groupes de doublons") << " en "
      << seconds1(start) << " s\n";

  // The newer search: one parallel walk feeds both lists.
  start = std::chrono::steady_clock::now();
  const auto found = ClutterScanner::collect(kDuplicateMin);
  const auto big = ClutterScanner::largeFiles(found, kBigFileMin);
  const auto groups = ClutterScanner::duplicates(found);
  std::int64_t waste = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    waste += group.reclaimable();
    if (i >= kGroupLines) continue;
    out << "   " << group.files.size() << "x " << Files::byteFormatter(group.size) << " ";
    for (std::size_t k = 0; k < group.files.size(); ++k) {
      if (k > 0) out << " | ";
      out << platform::text::shownPath(Files::tilde(group.files[k].url));
    }
    out << "\n";
  }
  out << "nouveau: " << platform::text::frenchInteger(big.size()) << " gros, "
      << platform::text::counted(groups.size(), "groupe de doublons", "groupes de doublons") << " ("
      << Files::byteFormatter(waste) << ") en " << seconds1(start) << " s\n";
}

}  // namespace CLI
