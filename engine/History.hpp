#pragma once
// Past cleanings, rebuilt each time from the removal records of the event
// journal ("clean_start", "trash_item", "clean_done"), and the putting back of
// one item from the Trash.
#include "platform/Trash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One item of a past cleaning.
struct CleanedItem {
  std::string id;         // random UUID, drawn at each rebuild
  std::string path;       // where it was, as journaled ("~" form)
  std::string trashPath;  // where it went in the Trash ("~" form); "" when deleted
  std::int64_t size = 0;  // bytes, as journaled; 0 when absent or not a number
  bool restorable = false;  // still in the Trash at rebuild time (see History::sessions)
  bool putBack = false;     // a later "restore" record says it came back to its place,
                            // or another client put it back (putBackElsewhere)
  // Not in the Trash any more, but its former place holds the entry it
  // became there: another client put it back, and no "restore" record says
  // so yet.
  bool putBackElsewhere = false;
  // The identity of the Trash entry recorded with the move. Records written
  // before identities were kept have none (identityRecorded false); a record
  // whose identity cannot be read has identityRecorded set and no identity,
  // and its item is never put back.
  bool identityRecorded = false;
  std::optional<platform::trash::EntryIdentity> trashIdentity;
};

// One past cleaning.
struct CleanSession {
  std::string id;  // random UUID, drawn at each rebuild
  std::chrono::system_clock::time_point date;
  std::string reason = "clean";
  std::vector<CleanedItem> items;

  // "Désinstallation", "Service retiré" or "Nettoyage".
  std::string title() const;
};

namespace History {

// Lines longer than this are skipped unread (the journal writes none).
inline constexpr std::size_t kMaxLine = 1024 * 1024;

// The journal's lines that parse as JSON objects, oldest first. Lines that
// do not parse (malformed, cut short, not UTF-8) or are longer than kMaxLine
// are skipped one by one. A journal that is not a regular file, or is larger
// than 64 MiB, reads as no journal.
std::vector<nlohmann::json> events();

// The cleaning sessions, most recent first. An item is restorable while its
// Trash entry still has the identity recorded with the move (for older
// records without one: while something is at its Trash path), and never
// once a successful "restore" record put it back. An item out of the Trash
// whose former place holds that entry reads as put back (putBackElsewhere). A "restore" record puts
// back the latest earlier item of the same path (and the same Trash path,
// when the record names one) that is not put back yet.
std::vector<CleanSession> sessions();

// The same, from records already read with events().
std::vector<CleanSession> sessions(const std::vector<nlohmann::json>& records);

// Moves the item's Trash copy back to its former place. nullopt on success,
// else the French reason. Only an item inside the user's Trash is moved,
// only while the entry there has the recorded identity (another file that
// took the same name later is never moved), and nothing at the former place
// is ever replaced. A success journals "restore" with "path", "trash_path"
// and "size".
std::optional<std::string> restore(const CleanedItem& item);

// Adds to a "trash_item" record the identity of the entry the item became
// in the Trash: "trash_dev", "trash_ino", "trash_btime_ns" (where the file
// system reports a birth time), and "trash_entry_size" and "trash_mtime_ns",
// which are kept but do not decide.
void addTrashIdentity(nlohmann::json& record, const platform::trash::EntryIdentity& identity);

// Whether the item's Trash entry is still the one its record names: by
// identity when one was recorded, else by something being at its Trash path.
bool stillInTrash(const CleanedItem& item);

// Whether the item's former place holds the entry its record names in the
// Trash (only for records with an identity).
bool backInPlace(const CleanedItem& item);

// Journals, for each item of `sessions` that another client put back
// (putBackElsewhere), the "restore" record History::restore writes for its
// own ("path", "trash_path", "size"), so that later rebuilds read it as put
// back by that record; the items then lose the flag. Returns their bytes.
std::int64_t recordRestoresElsewhere(std::vector<CleanSession>& sessions);

// Parses an ISO 8601 internet date-time to the second ("2026-03-01T09:15:00Z"
// or with a "+hh:mm" offset, no fractional seconds).
std::optional<std::chrono::system_clock::time_point> parseISODate(std::string_view text);

}  // namespace History
