#pragma once
// What the program may remove, and the one road by which it removes.
#include "platform/AtomicFile.hpp"
#include "platform/Trash.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Safety {

// The standardized home folder as a path text, without a trailing "/".
std::string home();

// Folders of the home (relative paths; "" is the home itself) that may never
// be removed themselves; what is inside them may.
extern const std::array<std::string_view, 28> protectedHomeFolders;

// Trees of the home that are never touched, neither themselves nor below.
extern const std::array<std::string_view, 9> forbiddenHomeTrees;

// The removal rule: true when the program may remove `path`, judged on the
// resolved path. No side effects; thread-safe.
bool canRemove(const std::string& path);

// The deletion mode: the user default "permanentDelete" when it is stored as
// a Boolean, true otherwise. True = delete at once, false = move to the Trash.
bool permanentDelete();

// The outcome of one removal batch.
struct Result {
  int moved = 0;
  std::int64_t freed = 0;
  std::vector<std::string> errors;
};

// One approved item with the size measured at scan time.
struct Item {
  std::string path;
  std::int64_t size = 0;
  bool operator==(const Item&) const = default;
};

// The batch with each path once. An item equal to another one (the first
// stays) or lying inside another item that the road may act on goes with
// that enclosing item: it is not removed twice, gets no record of its own
// and its bytes are not counted twice. Order is kept.
std::vector<Item> oncePerPath(const std::vector<Item>& items);

// What oncePerPath reads of one item's path on disk: the path removing it
// acts on (its folder with links resolved, and its own name; empty for a
// name that is not valid UTF-8), and whether the removal rule lets the road
// act on it, so that the items inside it go with it.
struct PathKey {
  std::string key;
  bool encloses = false;
  bool operator==(const PathKey&) const = default;
};
PathKey pathKey(const std::string& path);

// oncePerPath with each item's path already read: keys[i] is pathKey() of
// items[i].path, read whenever the caller chose (a total shown between
// scans reads each path once per scan). The removal itself reads the paths
// again when it runs.
std::vector<Item> oncePerPath(const std::vector<Item>& items, const std::vector<PathKey>& keys);

// How far a batch has gone: `done` of its `total` items are handled. Called
// on the thread that runs the batch, once before the first item (done 0) and
// once after each item, so as often as there are items.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Removes a batch of approved items, each path once (oncePerPath): refuses
// protected ones and names that are not valid UTF-8, deletes or moves
// to the Trash by the deletion mode, journals one "trash_item" per item, and
// retries the items refused for lack of permission together through one
// administrator command. An item already gone when its turn comes leaves
// the batch without a record, an error or any bytes: `moved` and `freed`
// count only what this batch removed. A record of a move into the Trash
// carries the identity of the entry there (History::addTrashIdentity).
// `progress`, when given, hears of each item handled (total: the items left
// once each path is taken once).
Result trash(const std::vector<Item>& items, const Progress& progress = {});

// One cleaning batch at a time per home: an advisory lock on "clean.lock"
// in the data folder. The constructor waits while another batch (another
// process or thread) holds it; the destructor releases it. Held from
// "clean_start" to "clean_done" (and across the scan of a quick clean).
class BatchLock {
 public:
  BatchLock();
  bool held() const { return lock_.held(); }

 private:
  platform::FileLock lock_;
};

// Runs one shell command with administrator rights (one password prompt).
// nullopt on success, else the error text ("Erreur inconnue" when none).
std::optional<std::string> runAsAdmin(const std::string& command);

// The Trashes the program answers for: the home Trash, the earlier ~/.Trash
// while it is there, and the other file systems' Trashes that the program's
// own "trash_item" records point to and that still are Trashes. The Trash
// measure and emptying both go by this one set.
std::vector<platform::trash::Bin> trashSet();

// The Trash measure: the bytes `size` gives for the items of trashSet().
std::int64_t trashSize(const std::function<std::int64_t(const std::string&)>& size);

// What emptying the Trash did.
struct Emptied {
  std::optional<std::string> error;  // nullopt on success, else the error text
  // The bytes it freed that no cleaning counted when it moved them there:
  // per Trash of the set, its items' bytes before minus after (by `size`),
  // less the recorded sizes of the program's own items that were there and
  // are gone, never below 0; summed.
  std::int64_t uncounted = 0;
};

// Empties every Trash of trashSet(), journals "empty_trash" and counts what
// it freed by `size`.
Emptied emptyTrash(const std::function<std::int64_t(const std::string&)>& size);

// Empties the Trash, measured by Files::size. nullopt on success, else the
// error text.
std::optional<std::string> emptyTrash();

// Quotes a text for the shell: '...' with each ' written as '\''.
std::string shellQuote(std::string_view text);

}  // namespace Safety
