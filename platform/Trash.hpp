#pragma once
// The user's Trash, the one every Linux desktop shares (freedesktop.org):
// the folder "Trash" of the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share) with "files" holding the items and "info" one
// "<name>.trashinfo" per item (its original path and the date of the move).
// The Trash and its two folders count only when they are real folders: a
// link planted there is no Trash, nothing is moved through it, nothing is put
// back from where it points, and emptying leaves it alone.
//
// A move writes the info file first (created exclusively, never through a
// link, never replacing a file), then renames the item to "files/<name>"
// under a free name ("name.ext", then "name 2.ext", "name 3.ext", ...): a
// name taken in "files" or only in "info" is skipped. A failed rename removes
// the info file again.
//
// An item on another file system than the home Trash goes to that file
// system's own Trash ("$topdir/.Trash/<uid>" or "$topdir/.Trash-<uid>", see
// TrashVolume.hpp), its info file naming the item's path relative to the
// mount point. Only when neither is there nor can be made is the item copied
// into the home Trash and then removed.
//
// Earlier versions moved items into ~/.Trash: those stay where they are,
// can be put back from there, are measured with the Trash and emptied with
// it; nothing new goes there.
#include "platform/FileError.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::trash {

// $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else
// homeDir() + "/.local/share/Trash".
std::string homeTrash();

// Where items go: homeTrash() + "/files".
std::string folder();

// The info files: homeTrash() + "/info".
std::string infoFolder();

// The Trash of earlier versions: homeDir() + "/.Trash".
std::string earlierFolder();

// One Trash that emptying empties and the Trash measure counts.
struct Bin {
  std::string root;   // the Trash: homeTrash(), another file system's, or earlierFolder()
  std::string items;  // the folder whose entries are its items: root + "/files", or earlierFolder()
  bool earlier = false;  // earlierFolder(): no "info", no "files"
  bool operator==(const Bin&) const = default;
};

// The Trashes the program answers for: the home Trash (always, even while it
// does not exist), earlierFolder() while it is a real folder, then each of
// `volumeTrashes` (places of other file systems' Trashes) that still is such
// a Trash, each once, resolved.
std::vector<Bin> bins(const std::vector<std::string>& volumeTrashes = {});

// The sum (capped at the largest 64-bit count) of `size` over the bins' item
// folders.
std::int64_t measure(const std::vector<Bin>& bins, const std::function<std::int64_t(const std::string&)>& size);

// Empties one bin: its items, then the info files whose item is gone and
// "directorysizes"; every entry of the earlier Trash. A missing Trash is an
// empty one; a link or anything but a real folder at the home Trash's place
// gives linkedTrashError() and removes nothing. Goes on past items it cannot
// remove and returns the first failure.
std::optional<FsError> emptyBin(const Bin& bin);

// Creates the Trash, "files" and "info" (0700) where missing. A link or
// anything else that is not a real folder at one of those places gives
// linkedTrashError().
std::optional<FsError> ensureFolder();

// "La Corbeille (~/.local/share/Trash) n’est pas un vrai dossier : rien n’y
// est déplacé." with the Trash's own place.
FsError linkedTrashError();

// The n-th name tried for an item called `name`: n = 1 gives the name
// itself, n = 2 "stem 2.ext" (or "name 2" without an extension), and so on.
// A leading dot does not start an extension (".profile 2").
std::string candidateName(std::string_view name, int n);

// The text of an info file for an item that was at `originalPath` (absolute)
// and moved at `deleted` (seconds since 1970, shown in local time).
std::string infoText(const std::string& originalPath, std::int64_t deleted);

// `path` percent-encoded for an info file's "Path=" ('/' and the unreserved
// characters A-Z a-z 0-9 - _ . ~ stay as they are).
std::string percentEncode(std::string_view path);

// What tells one entry of the Trash from another: the entry itself (a link
// as the link), by its device and inode, and its birth time where the file
// system reports one (an inode number freed and given to a new file gets a
// new birth time). The size and modification time right after the move are
// kept with it for the journal but never decide: an application may still
// write into a file it had open when it was moved.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<std::int64_t> birthNs;  // nanoseconds since 1970, when reported
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;  // nanoseconds since 1970
  bool operator==(const EntryIdentity&) const = default;
};

// The identity of the entry at `path` itself (links not followed); nullopt
// when nothing can be read there.
std::optional<EntryIdentity> identityOf(const std::string& path);

// Whether `now` is the entry `recorded` stood for: the same device and inode,
// and the same birth time when both carry one.
bool sameEntry(const EntryIdentity& recorded, const EntryIdentity& now);

struct TrashResult {
  std::string path;                  // the item's new path inside the Trash
  std::optional<EntryIdentity> identity;  // of that entry right after the move, when readable
  std::optional<FsError> error;      // set when the item was not moved
  bool ok() const { return !error.has_value(); }
};

// Moves the item at `path` (a link is moved as the link) into the Trash: the
// home Trash, or the Trash of the item's own file system.
TrashResult trashItem(const std::string& path);

// A name held in the Trash for an item someone else moves there (the
// administrator script): its info file is written, "files/<name>" is free.
struct Reservation {
  std::string name;
  std::string path;  // folder() + "/" + name: where the item must go
};

// Writes the info file of the item at `originalPath` under the first name
// `candidate(1)`, `candidate(2)`, ... free in both "files" and "info".
// nullopt when the Trash is not usable or no name is free.
std::optional<Reservation> reserve(const std::string& originalPath,
                                   const std::function<std::string(int)>& candidate);

// Removes the info file of a reservation whose item did not arrive.
void release(const Reservation& reservation);

// The Trash of another file system whose "files" folder holds the entry
// `entryPath` (absolute; the entry itself need not be there any more): its
// resolved place, "" when that folder is no such Trash's.
std::string volumeTrashHolding(const std::string& entryPath);

// True when the resolved path `path` is another file system's Trash itself,
// its "files" or "info", or the shared ".Trash" at a mount point: places no
// removal takes away (what is inside them may go).
bool isVolumeTrashPlace(const std::string& path);

// Removes the info file of the item put back from `trashedPath` (an entry of
// folder(), of another file system's Trash, or of earlierFolder() which has
// none). Nothing else is touched.
void forgetInfo(const std::string& trashedPath);

// Empties every bin of bins(volumeTrashes) in turn (emptyBin) and returns
// the first failure.
std::optional<FsError> emptyTrash(const std::vector<std::string>& volumeTrashes = {});

}  // namespace platform::trash
