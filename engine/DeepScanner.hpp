#pragma once
// Caches the generic junk rules miss: cache folders buried in the
// applications' support folders, the caches inside sandbox containers, the
// developer tools' and package managers' caches, the device backups; and the
// test of whether an application owning a folder is running.
//
// Every function reads the disk and the running applications at the moment of
// the call, changes nothing and never fails: what cannot be read is skipped.
// All of them may run on any thread, several at once.
#include "platform/Cancel.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DeepScanner {

// One cache folder found inside ~/Library/Application Support.
struct HiddenCache {
  std::string path;              // the cache folder
  bool ownerNotRunning = false;  // true when the owning application is judged not running
  bool operator==(const HiddenCache&) const = default;
};

// The 13 folder names that mark a cache folder, compared exactly (case and
// blanks matter). Built once, at first use.
const std::set<std::string>& cacheNames();

// The normalized form of a name, used to compare folder names with
// application names: lower-cased (Unicode letters included), every blank
// (" ") removed.
std::string normalized(std::string_view name);

// Cache folders inside ~/Library/Application Support, in walk order, each
// with its owner-not-running flag. The walk stops 6 levels below the root,
// never enters packages, Apple folders, the skipped owners or a reported
// cache folder.
// A cancelled token stops the walk before the next folder is listed and
// gives nothing.
std::vector<HiddenCache> hiddenCaches(const platform::Cancel& cancel = {});

// The contents of every non-Apple container's "Data/Library/Caches", then
// the contents of Mail's downloads folder. Empty without Full Disk Access.
// A cancelled token gives nothing.
std::vector<std::string> containerCaches(const platform::Cancel& cancel = {});

// The package-manager cache folders that exist (fixed order), then the
// entries of ~/.cache whose name does not begin with ".". Needs no Full Disk
// Access.
// A cancelled token gives nothing.
std::vector<std::string> devCaches(const platform::Cancel& cancel = {});

// The entries of ~/Library/Application Support/MobileSync/Backup, one per
// device backup. Empty without Full Disk Access.
std::vector<std::string> deviceBackups(const platform::Cancel& cancel = {});

// True when the item's own name, lower-cased, looks like a cache of AI
// models.
bool isModelCache(std::string_view path);

// True when a running application matches the folder name: its normalized
// form has more than 3 characters and begins some normalized running name.
// Short names answer false without reading the running applications.
bool isRunning(std::string_view folder);

// The normalized names of the running applications: localized name,
// executable file name, bundle identifier and its last dotted part. Read
// afresh at every call.
std::set<std::string> runningNames();

}  // namespace DeepScanner
