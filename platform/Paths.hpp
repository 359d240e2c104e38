#pragma once
// Where things are: the user's home folder, the system root under which the
// absolute system paths of the design (/Applications, /Library, ...) live, and
// lexical path helpers shared by every service.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Lexical standardization: collapses "//", removes "." and resolves ".."
// components, drops a trailing "/". Never touches the disk. A relative path
// stays relative; "" stays "".
std::string standardize(std::string_view path);

// Resolves symbolic links in every component that exists (like realpath), and
// keeps the missing tail lexically standardized. Falls back to the
// standardized text when nothing can be resolved.
std::string resolve(std::string_view path);

// The user's home folder: $HOME when it is an absolute path, otherwise the
// password database entry; standardized. Read on every call (cheap), so a
// test can switch homes.
std::string homeDir();

// The current user's login name.
std::string userName();

// "" when the system root is "/", else the standardized folder named by
// ZELVAN_SYSROOT.
std::string sysroot();

// An absolute system path of the design ("/Applications/X.app") placed under
// the system root.
std::string systemPath(std::string_view absolutePath);

// The inverse of systemPath: a real path inside the system root seen as the
// design's absolute path. A path outside the system root comes back unchanged.
std::string logicalSystemPath(std::string_view realPath);

// Joins two path pieces with exactly one "/".
std::string join(std::string_view a, std::string_view b);

// The last component of a path ("" for "/").
std::string lastComponent(std::string_view path);

// A file name without its extension ("Foo.app" gives "Foo"); a name whose
// only dot leads it (".app") or that has none stays whole.
std::string withoutExtension(std::string_view name);

// The path without its last component ("/" for "/x").
std::string parentPath(std::string_view path);

// True when `path` equals `folder` or lies below it ("folder/...").
bool isInside(std::string_view path, std::string_view folder);

// Standard temporary folder ($TMPDIR or /tmp), standardized.
std::string tempDir();

}  // namespace platform
