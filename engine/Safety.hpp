#pragma once
// What the program may remove, and the one road by which it removes.
#include <array>
#include <cstdint>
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
};

// Removes a batch of approved items: refuses protected ones, deletes or moves
// to the Trash by the deletion mode, journals one "trash_item" per item, and
// retries the items refused for lack of permission together through one
// administrator command.
Result trash(const std::vector<Item>& items);

// Runs one shell command with administrator rights (one password prompt).
// nullopt on success, else the error text ("Erreur inconnue" when none).
std::optional<std::string> runAsAdmin(const std::string& command);

// Empties the user's Trash. nullopt on success, else the error text.
std::optional<std::string> emptyTrash();

// Quotes a text for the shell: '...' with each ' written as '\''.
std::string shellQuote(std::string_view text);

}  // namespace Safety
