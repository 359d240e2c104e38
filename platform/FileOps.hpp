#pragma once
// The file operations the removal road needs: remove an item (a folder with
// everything in it), test whether something is at a path, and move an item
// without ever replacing what is at the destination. Links are never
// followed: a link is removed, tested and moved as the link itself.
//
// Failures come back as values (platform::FsError): code 4 for a missing
// item, 513/257 for a refused permission, the raw errno value otherwise.
#include "platform/FileError.hpp"

#include <functional>
#include <optional>
#include <string>

namespace platform::fileops {

// Removes the item at `path`: a file or link itself, or a folder with all its
// contents (a physical walk through open folder handles; links inside are
// removed, never followed). Keeps going past entries it cannot remove and
// returns the first failure. Nothing at `path` gives code 4; an entry that
// vanishes during the walk is not a failure.
std::optional<FsError> removeItem(const std::string& path);

// True when something (a file, folder, link — even a dangling one) is at
// `path` itself.
bool exists(const std::string& path);

// Moves `from` to exactly `to`. Never replaces an existing item at `to`
// (code EEXIST, 17), never lands inside a folder that is at `to`, never
// follows a link at `to`. Across devices the item is copied (links kept as
// links, modes and times kept, sparse files kept sparse) and then the source
// is removed; a failed copy is removed again and the source is left alone.
// When the copy is complete but the source cannot be removed, the copy stays
// (nothing is lost) and the source's failure is returned.
std::optional<FsError> moveItem(const std::string& from, const std::string& to);

// Copies `from` to exactly `to` by the copy road of moveItem (links kept as
// links, modes and times kept, sparse files kept sparse; the owner too when
// running as root). Never replaces an existing item at `to`; a failed copy
// is removed again. The source is left as it was.
std::optional<FsError> copyItem(const std::string& from, const std::string& to);

// Fault injection for tests (tests run as root, so permission failures are
// made here). The hook is asked before each step and returns an errno value
// to fail that step with, or nullopt to let it run:
//   Remove — removing one entry (the item itself or anything inside it);
//   Rename — the single rename of moveItem (EXDEV forces the copy road);
//   Copy   — copying one entry on the copy road.
enum class Op { Remove, Rename, Copy };
using FaultHook = std::function<std::optional<int>(Op op, const std::string& path)>;
void setFaultForTests(FaultHook hook);  // an empty hook removes it

}  // namespace platform::fileops
