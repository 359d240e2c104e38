#include "engine/SystemItems.hpp"

#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Leftovers.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Trash.hpp"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace SystemItems {

const std::array<std::string_view, 9> folders = {
    "/Library/LaunchAgents",        "/Library/LaunchDaemons", "/Library/PrivilegedHelperTools",
    "/Library/Application Support", "/Library/Preferences",   "/Library/Caches",
    "/Library/Logs",                "/Library/Extensions",    "/Library/Internet Plug-Ins",
};

namespace {

std::string lower(std::string_view s) { return platform::text::lower(s); }


bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name less its last extension ("a.b.plist" -> "a.b"); a leading dot
// does not start an extension.
std::string stem(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string withoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

// Something exists at the path, following links (a dangling link is nothing).
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The n-th name in the Trash for an item of this pass: "N secs", then
// "N 2 secs", "N 3 secs"...
std::string trashName(const std::string& name, long long seconds, int n) {
  const std::string secs = std::to_string(seconds);
  return n == 1 ? name + " " + secs : name + " " + std::to_string(n) + " " + secs;
}

}  // namespace

bool canRemove(const std::string& path) {
  const std::string resolved = platform::resolve(path);
  const std::string logical = platform::logicalSystemPath(resolved);
  // Under a separate system root, a path outside it is no system item.
  if (platform::systemPath(logical) != resolved) return false;
  const std::string parent = platform::parentPath(logical);
  bool inFolder = false;
  for (std::string_view folder : folders) {
    if (parent == folder) {
      inFolder = true;
      break;
    }
  }
  if (!inFolder) return false;
  const std::string name = lower(platform::lastComponent(logical));
  if (name.empty()) return false;
  if (startsWith(name, ".")) return false;
  if (startsWith(name, "com.apple")) return false;
  if (name == "apple") return false;
  if (startsWith(name, "apple ")) return false;
  return true;
}

std::vector<Leftovers::Match> relatedItems(std::string_view bundleID, std::string_view appName,
                                           const std::vector<Leftovers::OtherApp>& others) {
  // Only an identifier the identifier reader accepts is matched: "com" or
  // "COM.EXAMPLE" would take every entry of other vendors.
  const std::string id = Leftovers::usableIdentifier(bundleID).value_or("");
  const std::string name = lower(appName);
  const bool nameUsable = platform::text::characterCount(name) >= 4;
  if (id.empty() && !nameUsable) return {};

  // The first two pieces of the identifier decide whether a looser prefix
  // match is safe ("com.example" yes, "io.ab" no).
  std::string head;
  int pieces = 0;
  size_t i = 0;
  while (i <= id.size() && pieces < 2) {
    size_t j = id.find('.', i);
    if (j == std::string::npos) j = id.size();
    if (j > i) {
      if (!head.empty()) head += '.';
      head.append(id, i, j - i);
      ++pieces;
    }
    i = j + 1;
  }
  const bool loose = platform::text::characterCount(head) >= 7;
  const std::string nameNoSpaces = withoutSpaces(name);
  const std::vector<std::string> own = Leftovers::ownIdentifiers();

  std::vector<Leftovers::Match> out;
  for (std::string_view folder : folders) {
    const std::string real = platform::systemPath(folder);
    std::error_code ec;
    std::filesystem::directory_iterator it(real, ec);
    if (ec) continue;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string entryName = it->path().filename().string();
      if (Leftovers::isOwnEntry(entryName, own)) continue;
      const std::string s = stem(lower(entryName));
      bool byID = !id.empty() && (s == id || startsWith(s, id + ".") || (loose && startsWith(s, id)));
      // An entry named like an identifier belongs to that identifier's
      // application: the name never takes it.
      bool byName = !byID && nameUsable && (s == name || s == nameNoSpaces) && !Leftovers::bundleID(entryName);
      if (!byID && !byName) continue;
      const std::string entry = platform::join(real, entryName);
      if (!canRemove(entry)) continue;
      out.push_back({entry, byName, byName && Leftovers::claimedByOther(s, others)});
    }
  }
  return out;
}

std::vector<std::string> related(std::string_view bundleID, std::string_view appName) {
  std::vector<std::string> paths;
  for (Leftovers::Match& match : relatedItems(bundleID, appName, {})) paths.push_back(std::move(match.path));
  return paths;
}

Safety::Result trashAsAdmin(const std::vector<std::string>& items) {
  Safety::Result result;

  // Keep what the rule allows, once per resolved item.
  struct Kept {
    std::string path;      // as the caller gave it
    std::string resolved;  // what the script acts on
    std::int64_t size = 0;
    std::optional<platform::trash::Reservation> destination;  // its place in the Trash
  };
  std::vector<Kept> kept;
  std::set<std::string> seen;
  for (const std::string& item : items) {
    if (!canRemove(item)) continue;
    std::string resolved = platform::resolve(item);
    if (!seen.insert(resolved).second) continue;
    kept.push_back({item, std::move(resolved), 0, {}});
  }
  if (kept.empty()) return result;

  const std::string trashDir = platform::trash::folder();
  // The physical place the Trash must be: its folder "files" as a real folder
  // (not a link) in the Trash with links above it resolved.
  const std::string trashPhysical = platform::join(platform::resolve(platform::parentPath(trashDir)), "files");
  const long long seconds = static_cast<long long>(std::time(nullptr));
  const std::string user = platform::userName();
  const std::string qTrash = Safety::shellQuote(trashDir);
  const std::string qPhysical = Safety::shellQuote(trashPhysical);
  const std::string qUser = Safety::shellQuote(user);

  std::set<std::string> used;
  std::string script;
  auto add = [&script](const std::string& command) {
    if (!script.empty()) script += "; ";
    script += command;
  };
  for (Kept& k : kept) {
    const std::string logical = platform::logicalSystemPath(k.resolved);
    const std::string qPath = Safety::shellQuote(k.resolved);
    if (endsWith(logical, ".plist") &&
        (startsWith(logical, "/Library/LaunchDaemons/") || startsWith(logical, "/Library/LaunchAgents/"))) {
      add("launchctl bootout system " + qPath + " 2>/dev/null || true");
    }
    // Its info file is written before the move; a name another item of
    // this pass holds is skipped as well.
    auto reserved = platform::trash::reserve(k.path, [&](int n) {
      std::string candidate = trashName(platform::lastComponent(k.path), seconds, n);
      while (used.count(candidate) != 0) candidate = trashName(platform::lastComponent(k.path), seconds, ++n);
      return candidate;
    });
    if (!reserved) {
      add("false");  // no usable Trash: the item stays and reads as an error
      k.size = Files::size(k.path);
      continue;
    }
    used.insert(reserved->name);
    k.destination = reserved;
    const std::string qDest = Safety::shellQuote("./" + reserved->name);
    // Into the Trash only when its folder is that very folder (no link planted
    // on the way); the move never replaces anything nor lands inside an
    // existing folder (-n -T), and the owner changes only when this item
    // really moved, never through a link (-h, and -R without -L).
    add("cd -P " + qTrash + " && [ \"$(pwd -P)\" = " + qPhysical + " ] && mv -n -T -- " + qPath + " " +
        qDest + " && [ ! -e " + qPath + " ] && [ ! -L " + qPath + " ] && chown -R -h -- " + qUser + " " +
        qDest);
    k.size = Files::size(k.path);
  }

  const std::optional<std::string> failure = Safety::runAsAdmin(script);
  const std::string reason = failure ? *failure : std::string("toujours présent");

  for (const Kept& k : kept) {
    const bool present = exists(k.path);
    Journal::Fields f = Journal::Fields::object();
    f["path"] = Files::tilde(k.path);
    f["size"] = k.size;
    f["admin"] = true;
    f["result"] = present ? "error" : "trashed";
    f["error"] = present ? reason : std::string();
    if (k.destination && (present || !platform::fileops::exists(k.destination->path))) {
      platform::trash::release(*k.destination);  // the item did not arrive: its info file goes
    } else if (!present && k.destination) {
      if (auto identity = platform::trash::identityOf(k.destination->path)) History::addTrashIdentity(f, *identity);
    }
    Journal::log("trash_item", std::move(f));
    if (present) {
      result.errors.push_back(platform::lastComponent(k.path) + " : " + reason);
    } else {
      result.moved += 1;
      result.freed += k.size;
    }
  }
  return result;
}

}  // namespace SystemItems
