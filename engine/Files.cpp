#include "engine/Files.hpp"

#include "platform/Paths.hpp"
#include "platform/SizeWalk.hpp"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

namespace Files {

std::string home() { return platform::homeDir(); }

// The hot measure: the parallel walk (links never followed, the root
// included; no change of directory; never off the root's file system).
std::int64_t size(const std::string& path, const platform::Cancel& cancel) {
  if (path.empty()) return 0;
  std::string name = platform::lastComponent(path);
  std::string dir = platform::parentPath(path);
  if (name == "." || name == "..") {
    const std::string clean = platform::standardize(path);
    name = platform::lastComponent(clean);
    dir = platform::parentPath(clean);
  }
  if (name.empty()) return 0;
  return platform::tree::allocatedBytes(dir, name, cancel);
}

namespace {

// Allocated bytes of one entry by its own lstat; false when it cannot be read.
bool lstatOf(const std::filesystem::path& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

}  // namespace

// The reference measure: the standard library's recursive enumeration, each
// entry's own status read again with lstat. Shares nothing with size().
std::int64_t sizeSlow(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return 0;
  struct stat rootSt;
  if (!lstatOf(path, rootSt)) return 0;
  if (S_ISLNK(rootSt.st_mode)) return 0;
  if (!S_ISDIR(rootSt.st_mode)) return static_cast<std::int64_t>(rootSt.st_blocks) * 512;

  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  std::int64_t total = 0;
  const fs::recursive_directory_iterator end;
  while (it != end) {
    struct stat st;
    if (lstatOf(it->path(), st)) {
      if (S_ISDIR(st.st_mode)) {
        // Mount points are not crossed, like the fast walk.
        if (st.st_dev != rootSt.st_dev) it.disable_recursion_pending();
      } else if (!S_ISLNK(st.st_mode)) {
        total += static_cast<std::int64_t>(st.st_blocks) * 512;
      }
    } else {
      it.disable_recursion_pending();
    }
    it.increment(ec);
    if (ec) break;  // the enumeration cannot go on; keep what was counted
  }
  return total;
}

bool isDir(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

// Only a leading home prefix is shortened: a plain replacement anywhere in the
// text would turn "/Volumes/X/Users/bob/y" into "/Volumes/X~/y", which the
// history could not turn back into the original path. A home of "/" is never
// shortened, so that expandTilde(tilde(p)) == p holds for every absolute path.
std::string tilde(std::string_view path) {
  const std::string h = home();
  if (h.empty() || h == "/") return std::string(path);
  if (path == h) return "~";
  if (path.size() > h.size() && path[h.size()] == '/' && path.substr(0, h.size()) == h) {
    std::string out = "~";
    out.append(path.substr(h.size()));
    return out;
  }
  return std::string(path);
}

std::string expandTilde(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  if (path.size() > 1 && path[1] != '/') return std::string(path);  // "~name" is not ours
  std::string out = home();
  std::string_view rest = path.substr(1);  // "" or "/..."
  if (!rest.empty() && !out.empty() && out.back() == '/') rest.remove_prefix(1);
  out.append(rest);
  return out;
}

}  // namespace Files
