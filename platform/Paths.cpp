/*
 * Handles paths mostly as text, with standardize() as the base on which resolve(), the environment
 * lookups and systemPath() build. systemPath() and logicalSystemPath() translate in opposite
 * directions and both ask sysroot() anew, so a changed environment takes effect at the next call.
 * Only resolve() and listFolder() look at the file tree itself.
 */
#include "platform/Paths.hpp"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

std::string standardize(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    if (j > i) {
      std::string_view part = path.substr(i, j - i);
      if (part == ".") {
        // skip
      } else if (part == "..") {
        // ".." removes a name but never another "..": "a/../../b" becomes "../b". In an absolute
        // path a surplus ".." is dropped, so "/../b" becomes "/b".
        if (!parts.empty() && parts.back() != "..") {
          parts.pop_back();
        } else if (!absolute) {
          parts.push_back(part);
        }
      } else {
        parts.push_back(part);
      }
    }
    i = j;
  }
  std::string out;
  if (absolute) out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // Reached when all components cancel out, as in "a/..", which gives ".".
  if (out.empty()) out = absolute ? "/" : ".";
  return out;
}

std::string resolve(std::string_view path) {
  std::string std = standardize(path);
  if (std.empty()) return std;
  // Find the longest existing prefix and resolve it; keep the rest lexically.
  std::string head = std;
  std::string tail;
  while (true) {
    char buf[PATH_MAX];
    if (::realpath(head.c_str(), buf) != nullptr) {
      std::string resolved = buf;
      if (tail.empty()) return resolved;
      // Standardized again because a prefix that resolves to "/" would otherwise leave a double
      // slash.
      return standardize(resolved + "/" + tail);
    }
    // parentPath() returns "/" and "." unchanged, so without this stop the loop would never end.
    if (head == "/" || head == "." || head.empty()) break;
    // Moves one component from head to tail. If only "/a/link" exists, "/a/link/x/y" builds the
    // tail "y", then "x/y", before the link's target is put in front.
    std::string last = lastComponent(head);
    tail = tail.empty() ? last : last + "/" + tail;
    head = parentPath(head);
  }
  return std;
}

std::string homeDir() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && env[0] == '/') return standardize(env);
  struct passwd pw;
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  // A return of 0 with a null result means that the user has no entry. The strings in `pw` live in
  // `buf`, so they are copied out before it goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr) {
    return standardize(result->pw_dir);
  }
  return "/";
}

// Asks the password database first and the environment last, the reverse of homeDir(); "" when
// neither knows a name.
std::string userName() {
  struct passwd pw;
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_name != nullptr) {
    return result->pw_name;
  }
  const char* env = std::getenv("USER");
  return env != nullptr ? env : "";
}

std::string sysroot() {
  const char* env = std::getenv("ZELVAN_SYSROOT");
  if (env == nullptr || env[0] == '\0') return {};
  std::string root = standardize(env);
  // Reported as empty so that systemPath() does not build "//Library".
  if (root == "/") return {};
  return root;
}

std::string systemPath(std::string_view absolutePath) {
  std::string root = sysroot();
  std::string p = standardize(absolutePath);
  if (root.empty()) return p;
  if (p == "/") return root;
  // Relies on `p` starting with "/": root "/srv/r" and "/Library" give "/srv/r/Library".
  return root + p;
}

std::string logicalSystemPath(std::string_view realPath) {
  std::string root = sysroot();
  std::string p(realPath);
  if (root.empty()) return p;
  if (p == root) return "/";
  // The character after the root must be a slash, or "/srv/r2/x" would count as inside "/srv/r".
  if (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/') {
    return p.substr(root.size());
  }
  return p;
}

std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  if (out.back() != '/') out += '/';
  // Leading slashes of `b` are dropped, so an absolute `b` lands below `a`: "/a" and "/b" give
  // "/a/b".
  size_t k = 0;
  while (k < b.size() && b[k] == '/') ++k;
  out.append(b.substr(k));
  return out;
}

std::string lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string parentPath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Compares text only, so both paths should be standardized: a folder given as "/a/" would not
// match "/a/b".
bool isInside(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  // "/" already ends in the slash that the general test looks for behind the folder, so it needs
  // its own case.
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string tempDir() {
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && env[0] == '/') return standardize(env);
  return "/tmp";
}

// "a.tar.gz" gives "gz" and "a." gives "". The result is a view into the caller's text and must
// not outlive it.
std::string_view pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::vector<DirEntry> listFolder(const std::string& folder) {
  std::vector<DirEntry> out;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (const dirent* d = ::readdir(dir)) {
    // Points into the directory entry, which the next readdir() may overwrite, so the name is
    // copied below.
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({std::string(name), join(folder, name)});
  }
  ::closedir(dir);
  return out;
}

}  // namespace platform
