#include "engine/DeepScanner.hpp"

#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/RunningApps.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace DeepScanner {

namespace {

// Owners (top folders of Application Support) whose folders are never
// searched: device sync, contacts, calls, knowledge, and our own data folders
// under the earlier and the current name.
constexpr std::array<std::string_view, 6> kSkippedOwners = {
    "MobileSync", "Pellor", "Zelvan Clean", "AddressBook", "CallHistoryDB", "Knowledge"};

// Words in a lower-cased item name that mark a cache of AI models.
constexpr std::array<std::string_view, 6> kModelWords = {
    "huggingface", "torch", "lm-studio", "whisper", "ollama", "selfies"};

// Package-manager caches, relative to the home folder, in report order.
constexpr std::array<std::string_view, 9> kPackageManagerCaches = {
    ".npm/_cacache",         ".npm/_npx",
    ".yarn/berry/cache",     ".bun/install/cache",
    ".gradle/caches",        ".cargo/registry/cache",
    "go/pkg/mod/cache/download", "Library/Caches/Yarn",
    ".pnpm-store"};

// Folder extensions the system shows as single items (packages); the walk of
// Application Support never enters them. Compared without regard to case.
constexpr std::array<std::string_view, 17> kPackageExtensions = {
    "app",         "appex",  "bundle", "framework", "plugin", "xpc",
    "kext",        "prefpane", "qlgenerator", "mdimporter", "saver", "component",
    "pkg",         "mpkg",   "rtfd",   "photoslibrary", "xcarchive"};

// Items at this depth below the root of the hidden-cache walk or deeper are
// neither examined nor entered.
constexpr int kMaxDepth = 6;

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// ---- Listing -------------------------------------------------------------

using Entry = platform::fileops::ListedEntry;

// The direct children of a folder of the home (`rel` below it) in the order
// the system gives them, hidden ones included. A folder that cannot be
// listed, or that is reached through a link, gives nothing.
std::vector<Entry> listing(std::string_view rel) { return platform::fileops::listRealFolder(Files::home(), rel); }

std::vector<std::string> listingPaths(std::string_view rel) {
  std::vector<std::string> out;
  for (auto& e : listing(rel)) out.push_back(std::move(e.path));
  return out;
}

// Something exists at `rel` below the home, whatever its kind (a link counts
// as itself), reached through real folders only.
bool exists(std::string_view rel) {
  if (!platform::fileops::reachedThroughRealFolders(Files::home(), rel)) return false;
  struct stat st;
  return ::lstat(platform::join(Files::home(), rel).c_str(), &st) == 0;
}

// ---- Text ----------------------------------------------------------------


// Lower-cases names (ICU, French rules); with `dropBlanks`, removes every " ".
std::string lowered(std::string_view s, bool dropBlanks) {
  std::string out = platform::text::lower(s);
  if (dropBlanks) out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}



bool isPackage(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  std::string ext = lowered(name.substr(dot + 1), false);
  for (auto p : kPackageExtensions) {
    if (ext == p) return true;
  }
  return false;
}

bool isSkippedOwner(std::string_view owner) {
  for (auto s : kSkippedOwners) {
    if (owner == s) return true;
  }
  return false;
}

void addName(std::set<std::string>& names, std::string_view value) {
  if (value.empty()) return;
  std::string n = normalized(value);
  if (!n.empty()) names.insert(std::move(n));
}

// ---- Hidden-cache walk ---------------------------------------------------

struct Walk {
  const std::set<std::string>& running;
  const platform::Cancel& cancel;
  std::vector<HiddenCache> found;
};

// Reading the running applications walks the process table. The names read
// when the walk began rule out the owners no running name begins with; only
// the others are read afresh.
void report(Walk& w, const Entry& e, std::string_view owner) {
  const std::string key = normalized(owner);
  bool notRunning = true;
  if (w.running.count(key) != 0) {
    notRunning = false;
  } else if (!key.empty()) {
    const auto it = w.running.lower_bound(key);
    if (it != w.running.end() && it->starts_with(key)) notRunning = !isRunning(owner);
  }
  w.found.push_back({e.path, notRunning});
}

// Examines the children of `folder` (relative to the home), which lie at
// `depth` below the root; `owner` is the top folder they belong to ("" for
// the root's own children).
void walkFolder(Walk& w, const std::string& folder, int depth, const std::string& owner) {
  if (w.cancel.cancelled()) return;
  for (const Entry& e : listing(folder)) {
    if (!e.typeKnown || !e.isDir) continue;
    const std::string& own = depth == 1 ? e.name : owner;
    if (startsWith(own, "com.apple")) continue;
    if (isSkippedOwner(own)) continue;
    if (own == "Spotify" && e.name == "PersistentCache") {
      w.found.push_back({e.path, false});
      continue;
    }
    if (cacheNames().count(e.name) != 0) {
      report(w, e, own);
      continue;
    }
    if (isPackage(e.name)) continue;
    // Children of an item at the deepest examined level would lie too deep
    // to be examined, so that level is not listed at all.
    if (depth < kMaxDepth) walkFolder(w, platform::join(folder, e.name), depth + 1, own);
  }
}

}  // namespace

const std::set<std::string>& cacheNames() {
  static const std::set<std::string> names = {
      "Cache",        "Code Cache",      "GPUCache",           "DawnCache",     "DawnGraphiteCache",
      "DawnWebGPUCache", "CacheStorage", "ShaderCache",        "GrShaderCache", "CachedData",
      "CachedExtensionVSIXs", "CachedProfilesData", "Crashpad"};
  return names;
}

std::string normalized(std::string_view name) { return lowered(name, true); }

std::set<std::string> runningNames() {
  std::set<std::string> names;
  for (const auto& app : platform::runningApplications()) {
    addName(names, app.localizedName);
    if (!app.executablePath.empty()) addName(names, platform::lastComponent(app.executablePath));
    addName(names, app.bundleID);
    // The last non-empty part of the identifier split at ".".
    std::string_view id = app.bundleID;
    while (!id.empty() && id.back() == '.') id.remove_suffix(1);
    std::size_t dot = id.rfind('.');
    addName(names, dot == std::string_view::npos ? id : id.substr(dot + 1));
  }
  return names;
}

bool isRunning(std::string_view folder) {
  const std::string key = normalized(folder);
  if (platform::text::characterCount(key) <= 3) return false;
  const std::set<std::string> names = runningNames();
  // The set is ordered, so the members beginning with the key start at its
  // lower bound.
  auto it = names.lower_bound(key);
  return it != names.end() && startsWith(*it, key);
}

bool isModelCache(std::string_view path) {
  const std::string name = lowered(platform::lastComponent(path), false);
  for (auto word : kModelWords) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::vector<HiddenCache> hiddenCaches(const platform::Cancel& cancel) {
  if (cancel.cancelled()) return {};
  const std::set<std::string> running = runningNames();
  Walk w{running, cancel, {}};
  walkFolder(w, "Library/Application Support", 1, "");
  if (cancel.cancelled()) return {};
  return std::move(w.found);
}

std::vector<std::string> containerCaches(const platform::Cancel& cancel) {
  if (cancel.cancelled() || !DiskAccess::granted()) return {};
  const std::string containers = "Library/Containers";
  std::vector<std::string> out;
  for (const Entry& e : listing(containers)) {
    if (cancel.cancelled()) return {};
    if (startsWith(e.name, "com.apple.") || !e.isDir) continue;
    const std::string caches = platform::join(containers, e.name + "/Data/Library/Caches");
    for (auto& p : listingPaths(caches)) out.push_back(std::move(p));
  }
  for (auto& p : listingPaths(platform::join(containers, "com.apple.mail/Data/Library/Mail Downloads"))) {
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> devCaches(const platform::Cancel& cancel) {
  std::vector<std::string> out;
  for (auto rel : kPackageManagerCaches) {
    if (cancel.cancelled()) return {};
    if (exists(rel)) out.push_back(platform::join(Files::home(), rel));
  }
  for (const Entry& e : listing(".cache")) {
    if (!startsWith(e.name, ".")) out.push_back(e.path);
  }
  return out;
}

std::vector<std::string> deviceBackups(const platform::Cancel& cancel) {
  if (cancel.cancelled() || !DiskAccess::granted()) return {};
  return listingPaths("Library/Application Support/MobileSync/Backup");
}

}  // namespace DeepScanner
