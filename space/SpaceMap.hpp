#pragma once
// The largest items of the home folder, each with a risk level and a French
// reason telling whether it may be deleted and why.
#include "space/DiskIndex.hpp"
#include "space/StorageScanner.hpp"  // Color

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct SpaceRisk {
  enum class Level : int { safe = 0, review = 1, keep = 2 };

  Level level = Level::review;
  std::string reason;

  bool operator==(const SpaceRisk&) const = default;

  // The level of a raw value; nothing for a value other than 0, 1 or 2.
  static std::optional<Level> levelOf(int raw);
  // "Sans risque", "À vérifier", "Ne pas supprimer".
  static std::string_view label(Level level);
  // The symbol name of a level.
  static std::string_view icon(Level level);
  // green, orange, red.
  static Color color(Level level);

  // The verdict of the first matching rule of the risk table for this path.
  // Never fails.
  static SpaceRisk of(const std::string& path);

  // Whether a file or folder name belongs to an installed application: by its
  // bundle identifier when it parses as one, else by its normalized name
  // (names under 3 characters count as installed).
  static bool appInstalled(std::string_view name);

  // Identifiers and normalized names of the installed and running
  // applications, computed once per process at first use.
  static const std::set<std::string>& installedIDs();
  static const std::set<std::string>& installedNames();

  // For tests only: forgets both sets, so that the next use computes them
  // again (each test has its own home and system root). Not safe while
  // another thread reads them.
  static void resetForTests();
};

struct SpaceEntry {
  std::string id;  // a new UUID for every entry built
  std::string url;  // absolute path, as the index key gives it
  std::int64_t size = 0;
  SpaceRisk risk;
};

namespace SpaceMap {

// The size an item must pass to be listed: 200 MiB.
inline constexpr std::int64_t kMinSize = 209'715'200;

// Items under the home folder larger than 200 MiB (209,715,200 bytes), other
// than a ".Trash" folder, largest first, at most `limit` of them; each with
// its risk.
std::vector<SpaceEntry> top(const DiskIndex& index, std::size_t limit);

// A new random (version 4) UUID in its usual upper-case text form.
std::string newID();

}  // namespace SpaceMap
