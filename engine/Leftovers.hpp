#pragma once
// What applications that are no longer installed left in the user's Library
// folders, and what one given application keeps there. Shared knowledge of
// applications: the bundle-identifier parser, the ownership test and the set
// of installed identifiers are used by the junk scan, the space map and the
// uninstaller.
//
// Every identifier returned or kept here is lower-cased; belongs() compares
// exactly, so callers pass the results of bundleID() and installedBundleIDs().
// Nothing here writes to disk, reports or throws: a folder that cannot be
// listed counts as empty.
#include "platform/Cancel.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Leftovers {

// The folders inside ~/Library, in the order of every result built from them.
// orphans() skips "Caches" and "Logs"; related() scans all of them.
inline constexpr std::array<std::string_view, 11> folders = {
    "Application Support", "Caches",      "Containers",   "Group Containers",
    "Preferences",         "Application Scripts", "HTTPStorages", "Saved Application State",
    "WebKit",              "Logs",        "LaunchAgents"};

// The lower-cased bundle identifier a file or folder name stands for
// ("com.example.App.plist" -> "com.example.app",
// "A1B2C3D4E5.com.example.Tool" -> "com.example.tool"), or nothing for plain
// names, unknown top-level domains and Apple's own identifiers.
std::optional<std::string> bundleID(std::string_view name);

// A readable label for a leftover item: "Tool — example (Application
// Support)", or "Old Tool Data (Library)" for a name without identifier.
std::string displayName(const std::string& path);

// Lower-cased identifiers of the installed and running applications (the
// application folders, their embedded helpers, plug-ins, login items and
// frameworks, and every running bundle). Cached for 60 seconds.
std::set<std::string> installedBundleIDs();

// Whether `id` belongs to one of `installed`: exactly, by vendor
// ("com.example.tool" when "com.example.other" is installed), or by prefix.
bool belongs(std::string_view id, const std::set<std::string>& installed);

// Entries of the Library folders (all but "Caches" and "Logs") whose
// identifier belongs to no installed application, folder by folder.
// A cancelled token gives nothing; it is looked at between folders.
std::vector<std::string> orphans(const platform::Cancel& cancel = {});

// Top-level folders of ~/Library outside the known names, larger than 100 MiB
// (allocated), whose name matches the vendor of a leftover and no entry of
// /Applications.
// A cancelled token gives nothing; it is looked at between folders and
// ends the measure of the one being measured.
std::vector<std::string> bigLibraryOrphans(const platform::Cancel& cancel = {});

// An installed application other than the one being removed: what the
// uninstaller knows of it to tell whether it also claims an entry.
struct OtherApp {
  std::string name;
  std::string bundleID;  // "" when the bundle has none
};

// One entry proposed for removal with an application.
struct Match {
  std::string path;
  bool byNameOnly = false;  // found by the application's name, not its identifier
  bool claimed = false;     // found by name only, and another installed application claims that name

  bool operator==(const Match&) const = default;
};

// The identifier of an application, lower-cased, when the identifier reader
// accepts it as it stands; nothing for "com", "COM.", "a b", Apple's own...
// Only such an identifier is ever matched against entries.
std::optional<std::string> usableIdentifier(std::string_view bundleID);

// Whether an entry found by name (`key`: its name lower-cased, as compared)
// is claimed by another installed application: that application's name
// equals it or begins with it followed by a blank, or one component of its
// identifier equals it (case ignored).
bool claimedByOther(std::string_view key, const std::vector<OtherApp>& others);

// This program's own identifiers, lower-cased: its preferences domain and
// the identifier of the bundle it runs from.
std::vector<std::string> ownIdentifiers();

// Whether an entry of a Library folder is this program's own: its name reads
// as one of `own` (or a sub-identifier of it), or it is named after the
// program's data folder, "Zelvan Clean".
bool isOwnEntry(std::string_view name, const std::vector<std::string>& own);

// Entries of the Library folders that belong to the given application: by
// identifier (itself or a sub-identifier), only when usableIdentifier()
// accepts it, or, failing that, by name; an entry named like an identifier
// is never matched by name. This program's own entries are never returned.
std::vector<std::string> related(std::string_view bundleID, std::string_view appName);

// The same entries, each marked with how it was found and whether one of
// `others` claims it.
std::vector<Match> relatedItems(std::string_view bundleID, std::string_view appName,
                                const std::vector<OtherApp>& others);

// ---- For tests only ----

// Forgets the cached set of installed identifiers, so that the next call of
// installedBundleIDs() computes it again (each test has its own home and
// system root).
void resetCacheForTests();

// Replaces the clock that stamps and ages the cache; nullptr restores the
// steady clock.
using Clock = std::chrono::steady_clock::time_point (*)();
void setClockForTests(Clock clock);

}  // namespace Leftovers
