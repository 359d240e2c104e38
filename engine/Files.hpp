#pragma once
// The one way the program measures and shows sizes, and its view of the home
// folder.
#include "platform/Cancel.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace Files {

// The standardized home folder (same text as Safety::home()).
std::string home();

// Allocated bytes (blocks × 512) of a file or folder tree: physical walk (links
// never followed, the root included), no change of directory, same device;
// sub-folders are measured in parallel on the shared task arena. 0 when
// nothing can be measured. Thread-safe, also inside a parallel loop. A
// cancelled token ends the walk before its next folder (the bytes counted so
// far come back).
std::int64_t size(const std::string& path, const platform::Cancel& cancel = {});

// The same measure by an independent, slower method (a std::filesystem
// enumeration reading each entry's status). Used to check and time size().
std::int64_t sizeSlow(const std::string& path);

// True only when the item is a directory (links are not followed).
bool isDir(const std::string& path);

// The shared byte-count formatter: decimal units "octet"/"octets", "ko",
// "Mo", "Go", "To"; 0 decimals for octets and ko, 1 for Mo, 2 for Go and To,
// trailing zeros dropped, decimal comma, U+00A0 before the unit, round half
// up, a value that rounds to 1000 moves to the next unit.
struct ByteFormatter {
  std::string string(std::int64_t bytes) const;
  std::string operator()(std::int64_t bytes) const { return string(bytes); }
};
inline constexpr ByteFormatter byteFormatter{};

// The "~" form of a path shown or journaled: the home folder itself becomes
// "~" and a path below it "~/rest". Only a leading home prefix is shortened
// (the same text elsewhere in the path stays), and nothing is shortened when
// the home folder is "/", so that expandTilde(tilde(p)) == p for every
// absolute path.
std::string tilde(std::string_view path);

// The inverse of tilde(): "~" gives the home folder, "~/rest" the home folder
// followed by "/rest"; any other text comes back unchanged.
std::string expandTilde(std::string_view path);

}  // namespace Files
