/*
 * Decides which paths may be removed, and supplies the deletion mode, the batch lock and the shell
 * quoting used around a removal. canRemove resolves the path, refuses the Trash's own folders,
 * then splits on the home folder. Inside the home everything may go except what the two lists
 * refuse; outside it everything is refused except an application bundle that canRemoveOutsideHome
 * accepts. The rule reads the disk at each call and keeps no state, so an answer holds only for
 * that moment.
 */
#include "engine/Safety.hpp"

#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Bundle.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"

#include <algorithm>

namespace Safety {

std::string home() { return platform::homeDir(); }

// Matched by whole-text equality, so "Library/Caches" is refused while "Library/Caches/foo" passes
// this list. The array size is repeated in the header and must change with the entries.
const std::array<std::string_view, 28> protectedHomeFolders = {
    "",
    "Library",
    "Documents",
    "Desktop",
    "Downloads",
    "Pictures",
    "Movies",
    "Music",
    "Applications",
    "Public",
    ".Trash",
    "Library/Caches",
    "Library/Logs",
    "Library/Application Support",
    "Library/Preferences",
    "Library/Containers",
    "Library/Group Containers",
    "Library/LaunchAgents",
    "Library/Saved Application State",
    "Library/HTTPStorages",
    "Library/WebKit",
    "Library/Application Scripts",
    "Library/Developer",
    "Library/Developer/Xcode",
    "Library/Developer/Xcode/DerivedData",
    "Library/Developer/Xcode/iOS DeviceSupport",
    "Library/Developer/CoreSimulator",
    "Library/Developer/CoreSimulator/Caches",
};

const std::array<std::string_view, 9> forbiddenHomeTrees = {
    "Library/Keychains",
    "Library/Mobile Documents",
    "Library/Mail",
    "Library/Messages",
    "Library/Photos",
    "Library/CloudStorage",
    "Library/Accounts",
    "Library/Cookies",
    "Pictures/Photos Library.photoslibrary",
};

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Outside the home only an application of the Applications folder (directly
// in it, or in one vendor folder) whose identifier is not Apple's may go.
// `logical` is the path as the system sees it, `real` where it lies on disk.
bool canRemoveOutsideHome(const std::string& logical, const std::string& real) {
  constexpr std::string_view kApplications = "/Applications/";
  // The views point into logical. "/Applications/Vendor/Tool.app" gives "Vendor" and "Tool.app";
  // empty pieces from doubled slashes are dropped. A path elsewhere leaves the list empty and is
  // refused by the count test below.
  std::vector<std::string_view> parts;
  if (startsWith(logical, kApplications)) {
    std::string_view rest = std::string_view(logical).substr(kApplications.size());
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view part = rest.substr(0, slash);
      if (!part.empty()) parts.push_back(part);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (!endsWith(logical, ".app")) return false;
  if (parts.size() == 2) {
    if (endsWith(parts[0], ".app")) return false;  // a bundle inside a bundle
  } else if (parts.size() != 1) {
    return false;
  }
  // The bundle is opened at its place on disk, since the logical path may differ from it.
  const auto bundle = platform::openBundle(real);
  if (!bundle) return true;
  const std::string identifier = bundle->identifier();
  if (identifier.empty()) return true;
  return !startsWith(identifier, "com.apple.");
}

}  // namespace

bool canRemove(const std::string& path) {
  // Resolving first means a link is judged by where it leads, not by where it sits.
  const std::string p = platform::resolve(path);
  // The Trash and its two folders themselves (what is inside them may go).
  const std::string trash = platform::resolve(platform::trash::homeTrash());
  if (p == trash || p == platform::join(trash, "files") || p == platform::join(trash, "info")) return false;
  // The same for the Trash of another file system mounted in the home.
  if (platform::trash::isVolumeTrashPlace(p)) return false;
  const std::string h = home();
  // The slash test keeps a sibling out: with home "/home/ann", "/home/annex" starts with the same
  // text but is not inside.
  const bool inside = p == h || (startsWith(p, h) && p.size() > h.size() && p[h.size()] == '/');
  if (!inside) return canRemoveOutsideHome(platform::logicalSystemPath(p), p);

  // The home itself becomes the empty text, which matches the first protected entry.
  const std::string_view r =
      p == h ? std::string_view() : std::string_view(p).substr(h.size() + 1);
  if (std::find(protectedHomeFolders.begin(), protectedHomeFolders.end(), r) !=
      protectedHomeFolders.end()) {
    return false;
  }
  for (std::string_view tree : forbiddenHomeTrees) {
    if (r == tree) return false;
    // The slash marks a folder boundary: "Library/Mail/V1" is refused, "Library/Mailbox" is not.
    if (r.size() > tree.size() && startsWith(r, tree) && r[tree.size()] == '/') return false;
  }
  return true;
}

bool permanentDelete() {
  return platform::defaults::getBool("permanentDelete").value_or(true);
}

namespace {

// Runs while lock_ is being initialized, so the data folder is made before the lock is taken in
// it.
std::string batchLockFile() {
  const std::string dir = Journal::dir();
  platform::makePrivateFolders(dir);
  return platform::join(dir, "clean");
}

}  // namespace

BatchLock::BatchLock() : lock_(batchLockFile()) {}

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace Safety
