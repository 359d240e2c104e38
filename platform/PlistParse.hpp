#pragma once
// Reading property lists (XML or binary) from outside: preferences files and
// the Info.plist of any bundle. libplist frees, copies and writes its trees
// recursively and crashes on a deeply nested list, so every list is checked
// for its nesting depth (and its size) before libplist sees it. Internal to
// platform/.
#include "platform/OwnFile.hpp"

#include <plist/plist.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::plistio {

// Larger files are not read (no real preferences or Info.plist comes near).
inline constexpr std::size_t kMaxBytes = ownfile::kFileCap;
// Deeper nesting of arrays and dictionaries is taken as corrupt.
inline constexpr int kMaxDepth = 100;

struct Free {
  void operator()(void* node) const {
    if (node != nullptr) plist_free(node);
  }
};
using Owned = std::unique_ptr<void, Free>;

using ReadStatus = ownfile::Status;

// Reads a whole file into `out` through the reader of ownfile (links
// followed). Missing: nothing at the path (ENOENT or ENOTDIR). Unreadable: it
// exists but cannot be opened or read, is not a regular file, or is larger
// than kMaxBytes.
ReadStatus readFile(const std::string& path, std::string& out);

// True when libplist may be given `bytes`: arrays and dictionaries nest at
// most `limit` levels deep, no text holds a NUL character (libplist aborts
// the process when it reads such a text) and, for a binary list, the object
// graph is sound (no reference out of range, no cycle, no more nodes once
// expanded than about twice its bytes). False for anything it cannot vouch
// for.
bool safeToParse(std::string_view bytes, int limit = kMaxDepth);

// Parses XML or binary data; null when empty, too large, too deep or corrupt.
Owned parse(std::string_view bytes);

// parse() whose root must be a dictionary (null otherwise).
Owned parseDict(std::string_view bytes);

// The text of a string node ("" for any other node), read without the
// library's copy (which aborts on a length mismatch).
std::string text(plist_t node);

}  // namespace platform::plistio
