#pragma once
// Where things are: the user's home folder, the system root under which the
// absolute system paths of the design (/Applications, /Library, ...) live, and
// lexical path helpers shared by every service.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The path without its last component ("/" for "/x").
std::string parentPath(std::string_view path);

// True when `path` equals `folder` or lies below it ("folder/...").
bool isInside(std::string_view path, std::string_view folder);

// Standard temporary folder ($TMPDIR or /tmp), standardized.
std::string tempDir();

// The extension of a file name as the file manager sees it: the text after
// its last ".", "" when there is none or the only dot starts the name.
std::string_view pathExtension(std::string_view name);

// The name without that extension and its dot.
std::string_view deletingPathExtension(std::string_view name);

// One entry of a folder listing.
struct DirEntry {
  std::string name;
  std::string path;  // join(folder, name)
};

// The direct children of a folder in the order the system lists them,
// hidden ones included; a folder that cannot be listed gives nothing.
std::vector<DirEntry> listFolder(const std::string& folder);

}  // namespace platform
