#pragma once
// The user's Trash: the folder ~/.Trash, only when it is a real folder. A
// link planted there is not the Trash: nothing is moved through it, nothing
// is put back from where it points, and emptying leaves it alone. Moving an item there keeps it under
// a free name ("name.ext", then "name 2.ext", "name 3.ext", ...) and never
// replaces or enters what is already there; across devices the item is
// copied and then removed. Emptying removes everything inside the folder.
#include "platform/FileError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::trash {

// homeDir() + "/.Trash".
std::string folder();

// Creates the Trash (0700) when it is missing. A link or anything else that
// is not a real folder at its place gives linkedTrashError().
std::optional<FsError> ensureFolder();

// "La Corbeille (~/.Trash) n’est pas un vrai dossier : rien n’y est déplacé."
FsError linkedTrashError();

// The n-th name tried for an item called `name`: n = 1 gives the name
// itself, n = 2 "stem 2.ext" (or "name 2" without an extension), and so on.
// A leading dot does not start an extension (".profile 2").
std::string candidateName(std::string_view name, int n);

// What tells one entry of the Trash from another that later takes the same
// name: its device, inode, size and modification time, as the entry itself
// (a link as the link) stood right after it was moved there.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;  // nanoseconds since 1970
  bool operator==(const EntryIdentity&) const = default;
};

// The identity of the entry at `path` itself (links not followed); nullopt
// when nothing can be read there.
std::optional<EntryIdentity> identityOf(const std::string& path);

struct TrashResult {
  std::string path;                  // the item's new path inside the Trash
  std::optional<EntryIdentity> identity;  // of that entry right after the move, when readable
  std::optional<FsError> error;      // set when the item was not moved
  bool ok() const { return !error.has_value(); }
};

// Moves the item at `path` (a link is moved as the link) into the Trash.
TrashResult trashItem(const std::string& path);

// Removes every item inside the Trash. A missing Trash is an empty one.
// Goes on past items it cannot remove and returns the first failure.
std::optional<FsError> emptyTrash();

}  // namespace platform::trash
