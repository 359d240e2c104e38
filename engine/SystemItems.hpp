#pragma once
// Items that applications leave in the system-wide Library folders (launch
// daemons and agents, helper tools, support folders, preferences, caches,
// logs, extensions, plug-ins): which of them may be removed, which belong to
// an application, and their removal in one administrator pass into the
// user's Trash.
//
// Paths handed in and out are real paths (placed under the system root, see
// platform::systemPath); the rules test their logical form ("/Library/...").
#include "engine/Leftovers.hpp"
#include "engine/Safety.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SystemItems {

// The system folders, as the design's absolute paths, in this order.
extern const std::array<std::string_view, 9> folders;

// True only for a direct child of one of `folders` (judged on the resolved
// path) whose lower-cased name is not empty, does not start with "." or
// "com.apple", is not "apple" and does not start with "apple ".
bool canRemove(const std::string& path);

// The removable entries of the system folders that belong to an application,
// matched on the entry's lower-cased name less its last extension, by bundle
// identifier (exact, followed by ".", or by loose prefix when the first two
// pieces of the identifier make at least 7 characters; only an identifier
// that Leftovers::usableIdentifier accepts) or by name (at least 4
// characters, with or without its spaces; never an entry named like an
// identifier). This program's own entries are never returned. Folder order,
// then listing order.
std::vector<std::string> related(std::string_view bundleID, std::string_view appName);

// The same entries, each marked with how it was found and whether one of
// `others` claims it (Leftovers::claimedByOther).
std::vector<Leftovers::Match> relatedItems(std::string_view bundleID, std::string_view appName,
                                           const std::vector<Leftovers::OtherApp>& others);

// Moves the removable items into the user's Trash with one administrator
// script (one password prompt): launch daemons and agents are booted out of
// the system domain first, each item gets a fresh name in the Trash and is
// given to the user. Journals one "trash_item" (administrator form, no
// "trash_path") per item tried. Items refused by canRemove are dropped
// silently; with none left nothing runs.
Safety::Result trashAsAdmin(const std::vector<std::string>& items);

}  // namespace SystemItems
