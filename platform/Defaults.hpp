#pragma once
// User defaults: one XML property list per domain at
// ~/Library/Preferences/<domain>.plist, shared by the command line, the weekly
// job and the interface. Writes are atomic (temporary file, then rename) and
// made under an advisory lock on "<domain>.plist.lock", so two processes
// changing different keys never lose each other's change. A missing file, or
// one that cannot be read or parsed, reads as an empty domain; but a file
// that exists and cannot be read or parsed is never rewritten (every change
// fails), and state() tells it apart from an absent one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::defaults {

inline constexpr std::string_view kAppDomain = "com.tovarek.zelvanclean";

// A stored value. `Other` stands for a kind the program does not read
// (data, date, dictionary, list of non-texts...); it is kept untouched on
// rewrite.
struct Other {};
using Value = std::variant<Other, bool, std::int64_t, double, std::string, std::vector<std::string>>;

enum class DomainState {
  Absent,      // no file: every key reads as absent, a change creates it
  Readable,    // a property list whose root is a dictionary
  Unreadable,  // something is there that cannot be read or parsed (a link,
               // a FIFO, a folder, a file over 8 MiB, a corrupt list)
};

// What the domain's file holds now.
DomainState state(std::string_view domain = kAppDomain);

// Path of the domain's property list.
std::string domainFile(std::string_view domain = kAppDomain);

std::optional<Value> get(std::string_view key, std::string_view domain = kAppDomain);
std::optional<bool> getBool(std::string_view key, std::string_view domain = kAppDomain);
std::optional<std::int64_t> getInt(std::string_view key, std::string_view domain = kAppDomain);
std::optional<std::string> getString(std::string_view key, std::string_view domain = kAppDomain);
std::optional<std::vector<std::string>> getStringList(std::string_view key,
                                                      std::string_view domain = kAppDomain);

// Every key of the domain whose value the program can read.
std::map<std::string, Value> all(std::string_view domain = kAppDomain);

// Store or remove one key. Returns false when the file could not be written,
// and when the domain is Unreadable (the file is then left as it is).
bool set(std::string_view key, const Value& value, std::string_view domain = kAppDomain);
bool remove(std::string_view key, std::string_view domain = kAppDomain);

// Adds `delta` to the 64-bit integer stored under `key` in one read, add and
// write made under the domain's lock, so additions from several processes
// never lose each other. An absent key or a value that is not an integer
// counts as 0; the sum saturates instead of wrapping. Returns the stored sum,
// or nullopt when the file could not be written or the domain is Unreadable.
std::optional<std::int64_t> addInt(std::string_view key, std::int64_t delta,
                                   std::string_view domain = kAppDomain);

// The same locked read, add and write, where the stored sum never goes below
// `floor` (a total that something is taken back from stops at the floor).
std::optional<std::int64_t> addIntNotBelow(std::string_view key, std::int64_t delta, std::int64_t floor,
                                           std::string_view domain = kAppDomain);

// Removes the whole domain file.
bool removeDomain(std::string_view domain);

// What copyMissing did.
enum class CopyOutcome {
  Stored,    // every key of the source is now in the target (written, or nothing to add)
  NoSource,  // the source domain is missing or not a property list dictionary
  Failed,    // the source could not be read or the target could not be written
};

// Copies every key of `from` that `to` does not hold yet into `to`, as the
// property-list nodes they are (kinds the program never reads included);
// keys already set in `to` win. Both domains are held under their locks for
// the whole copy, so no writer of either domain slips in between. When
// `doneKey` is given it is set to true in `to` by the same write, so it is
// stored exactly when the copy is (also when there was nothing to copy).
CopyOutcome copyMissing(std::string_view from, std::string_view to, std::string_view doneKey = {});

}  // namespace platform::defaults
