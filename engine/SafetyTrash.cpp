// The removal road: each approved item is checked against the removal rule
// again, then deleted or moved to the Trash by the deletion mode; items
// refused for lack of permission go together through one administrator
// script at the end of the batch.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Trash.hpp"

#include <nlohmann/json.hpp>
#include <chrono>
#include <ctime>
#include <cerrno>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <thread>

namespace Safety {

namespace {

namespace fileops = platform::fileops;

// How long a removal that reported a missing item while something is still
// there waits before its one retry.
constexpr auto kRetryWait = std::chrono::milliseconds(300);

bool isPermission(const platform::FsError& failure) { return platform::isPermission(failure); }

void logItem(const Item& item, const char* result) {
  Journal::Fields f = Journal::Fields::object();
  f["path"] = Files::tilde(item.path);
  f["size"] = item.size;
  f["result"] = result;
  Journal::log("trash_item", std::move(f));
}

// The path the administrator script acts on: the item's folder with links
// resolved, and the item's own name. An item that is itself a link is acted
// on as the link, never as its target (the ordinary road does the same).
std::string commandPath(const std::string& path) {
  std::string standardized = platform::standardize(path);
  return platform::join(platform::resolve(platform::parentPath(standardized)),
                        platform::lastComponent(standardized));
}

// The n-th name in the Trash for the administrator pass: "N secs", then
// "N 2 secs", "N 3 secs"...
std::string adminName(const std::string& name, const std::string& secs, int n) {
  return n == 1 ? name + " " + secs : name + " " + std::to_string(n) + " " + secs;
}

void removeAsAdmin(const std::vector<Item>& list, bool permanent, Result& result) {
  const std::string secs = std::to_string(static_cast<long long>(std::time(nullptr)));
  const std::string user = platform::userName();
  const std::string trashDir = platform::trash::folder();
  // Where the Trash really is: the script moves items there only when its
  // folder is that very folder (no link planted on the way).
  const std::string trashReal = platform::join(platform::resolve(platform::parentPath(trashDir)), "files");

  std::set<std::string> taken;
  // Where each item goes in the Trash mode, its info file already written.
  std::vector<std::optional<platform::trash::Reservation>> destinations;
  std::string script;
  for (const Item& item : list) {
    const std::string source = shellQuote(commandPath(item.path));
    std::string command;
    if (permanent) {
      command = "rm -rf --one-file-system -- " + source;
    } else {
      const std::string name = platform::lastComponent(platform::standardize(item.path));
      auto reserved = platform::trash::reserve(item.path, [&](int n) {
        // A name another item of this pass holds is skipped as well.
        std::string candidate = adminName(name, secs, n);
        while (taken.count(candidate) != 0) candidate = adminName(name, secs, ++n);
        return candidate;
      });
      destinations.push_back(reserved);
      if (!reserved) {
        command = "false";  // no usable Trash: the item stays and reads as an error
      } else {
        taken.insert(reserved->name);
        const std::string dest = shellQuote("./" + reserved->name);
        // The move never replaces anything nor lands inside an existing folder
        // (-n -T), and the owner changes only when this very item moved; the
        // change of owner never follows a link (-h, and -R without -L).
        command = "cd -P " + shellQuote(trashDir) + " && [ \"$(pwd -P)\" = " + shellQuote(trashReal) +
                  " ] && mv -n -T -- " + source + " " + dest + " && [ ! -e " + source + " ] && [ ! -L " +
                  source + " ] && chown -R -h -- " + shellQuote(user) + " " + dest;
      }
    }
    if (!script.empty()) script += "; ";
    script += command;
  }

  const std::optional<std::string> failure = runAsAdmin(script);

  for (std::size_t i = 0; i < list.size(); ++i) {
    const Item& item = list[i];
    const bool present = fileops::exists(item.path);
    Journal::Fields f = Journal::Fields::object();
    f["path"] = Files::tilde(item.path);
    f["size"] = item.size;
    f["admin"] = true;
    if (!present) {
      result.moved += 1;
      result.freed += item.size;
      f["result"] = permanent ? "deleted" : "trashed";
      f["error"] = "";
      if (!permanent && destinations[i] && !fileops::exists(destinations[i]->path)) {
        platform::trash::release(*destinations[i]);  // gone some other way
      } else if (!permanent && destinations[i]) {
        if (auto identity = platform::trash::identityOf(destinations[i]->path)) {
          History::addTrashIdentity(f, *identity);
        }
      }
    } else {
      // The item did not go: its info file goes.
      if (!permanent && destinations[i]) platform::trash::release(*destinations[i]);
      const std::string name = platform::lastComponent(item.path);
      result.errors.push_back(name + " : " +
                              (failure ? "mot de passe administrateur refusé" : "toujours présent"));
      f["result"] = "error";
      f["error"] = failure ? *failure : std::string("toujours présent");
    }
    Journal::log("trash_item", std::move(f));
  }
}

constexpr const char* kNotUtf8 = "nom illisible (pas en UTF-8), laissé en place";

// A name that could not be journaled is never removed: one error text and
// one record, with the name repaired for both.
void refuseUnreadableName(const Item& item, Result& result) {
  const std::string shown = platform::text::repairUtf8(item.path);
  result.errors.push_back(platform::lastComponent(shown) + " : " + kNotUtf8);
  Journal::Fields f = Journal::Fields::object();
  f["path"] = Files::tilde(shown);
  f["size"] = item.size;
  f["result"] = "error";
  f["error"] = kNotUtf8;
  f["code"] = EILSEQ;
  Journal::log("trash_item", std::move(f));
}

}  // namespace

PathKey pathKey(const std::string& path) {
  PathKey out;
  // What removing the path acts on: the same path as the administrator
  // script's (its folder with links resolved, and its own name).
  if (platform::text::isValidUtf8(path)) out.key = commandPath(path);
  out.encloses = !out.key.empty() && canRemove(path);
  return out;
}

std::vector<Item> oncePerPath(const std::vector<Item>& items, const std::vector<PathKey>& keys) {
  std::unordered_map<std::string_view, std::size_t> first;
  std::unordered_set<std::string_view> enclosing;
  for (std::size_t i = 0; i < items.size() && i < keys.size(); ++i) {
    const std::string& key = keys[i].key;
    if (key.empty()) continue;
    first.emplace(key, i);
    if (keys[i].encloses) enclosing.insert(key);
  }
  std::vector<Item> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view key = i < keys.size() ? std::string_view(keys[i].key) : std::string_view();
    if (!key.empty()) {
      if (first.at(key) != i) continue;  // the same path again
      bool inside = false;
      for (std::string up = platform::parentPath(key); !inside; up = platform::parentPath(up)) {
        inside = enclosing.count(up) != 0;
        if (up.size() <= 1) break;
      }
      if (inside) continue;
    }
    out.push_back(items[i]);
  }
  return out;
}

std::vector<Item> oncePerPath(const std::vector<Item>& items) {
  std::vector<PathKey> keys;
  keys.reserve(items.size());
  for (const Item& item : items) keys.push_back(pathKey(item.path));
  return oncePerPath(items, keys);
}

Result trash(const std::vector<Item>& batch, const Progress& progress) {
  Result result;
  std::vector<Item> adminList;
  const bool permanent = permanentDelete();
  const std::vector<Item> items = oncePerPath(batch);

  // Tells the progress once an item is handled, whichever way it leaves
  // the loop's body.
  struct Handled {
    const Progress& progress;
    std::size_t& done;
    std::size_t total;
    ~Handled() {
      ++done;
      if (progress) progress(done, total);
    }
  };
  std::size_t done = 0;
  if (progress) progress(0, items.size());

  for (const Item& item : items) {
    const Handled handled{progress, done, items.size()};
    if (!platform::text::isValidUtf8(item.path)) {
      refuseUnreadableName(item, result);
      continue;
    }
    if (!canRemove(item.path)) {
      result.errors.push_back("Protégé, ignoré : " + item.path);
      logItem(item, "protected");
      continue;
    }
    // Already gone when its turn comes (another batch, the weekly job, the
    // user): nothing of it is this batch's doing, so it leaves the batch
    // with no record, no error and no bytes.
    if (!fileops::exists(item.path)) continue;

    std::optional<platform::FsError> failure;
    if (permanent) {
      failure = fileops::removeItem(item.path);
      if (failure && platform::isMissing(*failure)) {
        if (fileops::exists(item.path)) {
          std::this_thread::sleep_for(kRetryWait);
          failure = fileops::removeItem(item.path);
          // A retry that finds nothing any more means the item is gone.
          if (failure && platform::isMissing(*failure) && !fileops::exists(item.path)) {
            failure.reset();
          }
        } else {
          continue;  // gone before this batch reached it: not its doing
        }
      }
      if (!failure) {
        result.moved += 1;
        result.freed += item.size;
        logItem(item, "deleted");
        continue;
      }
    } else {
      platform::trash::TrashResult moved = platform::trash::trashItem(item.path);
      if (moved.ok()) {
        result.moved += 1;
        result.freed += item.size;
        Journal::Fields f = Journal::Fields::object();
        f["path"] = Files::tilde(item.path);
        f["size"] = item.size;
        f["result"] = "trashed";
        f["trash_path"] = moved.path.empty() ? std::string() : Files::tilde(moved.path);
        if (moved.identity) History::addTrashIdentity(f, *moved.identity);
        Journal::log("trash_item", std::move(f));
        continue;
      }
      // Gone between the test above and the move: not this batch's doing.
      if (platform::isMissing(*moved.error) && !fileops::exists(item.path)) continue;
      failure = moved.error;
    }

    if (Safety::isPermission(*failure)) {
      adminList.push_back(item);
      continue;
    }
    result.errors.push_back(platform::lastComponent(item.path) + " : " + failure->description);
    if (permanent) {
      // Part of the item may be gone (a file system mounted inside it is
      // left whole): what was removed counts as freed.
      const std::int64_t left = Files::size(item.path);
      if (left < item.size) result.freed += item.size - left;
    }
    Journal::Fields f = Journal::Fields::object();
    f["path"] = Files::tilde(item.path);
    f["size"] = item.size;
    f["result"] = "error";
    f["error"] = failure->description;
    f["code"] = failure->code;
    Journal::log("trash_item", std::move(f));
  }

  if (!adminList.empty()) removeAsAdmin(adminList, permanent, result);
  return result;
}

}  // namespace Safety
