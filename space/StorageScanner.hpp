#pragma once
// The used space of the start-up volume split into six categories of the
// user's data, the residue left to the system, and the space the system can
// free on demand.
#include "space/DiskIndex.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The interface toolkit's standard colours used by the space analysis (the
// storage slices and the risk levels); the screens turn them into real
// colours.
enum class Color { blue, orange, purple, teal, green, gray, red, secondary };

// The colour's name in the toolkit ("blue", ..., "secondary").
std::string_view colorName(Color color);

struct StorageSlice {
  std::string name;  // French category name; a slice's identity
  std::string icon;  // symbol name
  Color color = Color::secondary;
  std::int64_t size = 0;
  std::vector<std::string> paths;  // folders counted into the slice; empty for the residue

  const std::string& id() const { return name; }
};

struct StorageReport {
  std::int64_t total = 0;      // capacity of the start-up volume
  std::int64_t free = 0;       // available capacity
  std::int64_t purgeable = 0;  // never negative
  std::vector<StorageSlice> slices;  // largest first, the residue last
};

namespace StorageScanner {

struct Style {
  std::string_view name;
  std::string_view icon;
  Color color;
};

// Name, symbol and colour of the six categories and of the residue, in this
// order.
inline constexpr std::array<Style, 7> styles = {{
    {"Applications", "square.grid.2x2.fill", Color::blue},
    {"Documents et médias", "doc.fill", Color::orange},
    {"Développement", "hammer.fill", Color::purple},
    {"Données des applis", "tray.full.fill", Color::teal},
    {"Caches", "archivebox.fill", Color::green},
    {"Corbeille", "trash.fill", Color::gray},
    {"macOS et système", "applelogo", Color::secondary},
}};

// The direct children of the home folder with these exact names count into
// "Développement".
inline constexpr std::array<std::string_view, 18> devDotFolders = {
    ".npm",   ".nvm",    ".cargo",   ".gradle",      ".bun",    ".vscode",
    ".cursor", ".windsurf", ".devin", ".trae",       ".antigravity", ".gemini",
    ".local", ".cache",  ".docker",  ".claude",      ".lmstudio", ".hermes"};

struct Volume {
  std::int64_t total = 0;
  std::int64_t free = 0;
  std::int64_t important = 0;
};

// Total, available and available-for-important-usage capacities of the volume
// that holds "/"; all 0 when they cannot be read.
Volume volume();

// Builds the report from the given index (or from a fresh DiskIndex::build()
// when none is given) and the volume's capacities, and journals "storage".
// Each key of the index counts into one category at most: a key in a Trash
// under the home (the desktop's whole, ~/.Trash, another file system's
// mounted in the home) into "Corbeille" only, any other into the first
// category with a folder that holds it; what none holds is left to the
// residue. Never fails.
StorageReport scan();
StorageReport scan(const DiskIndex& index);

}  // namespace StorageScanner
