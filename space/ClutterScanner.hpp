#pragma once
// Big personal files: the walk of the personal folders (Desktop, Documents,
// Downloads, Movies, Pictures) that finds every file of at least a given
// logical size with its last access date, and the big-file list built from
// it. The duplicate search (space/Duplicates.hpp) uses the same walk.
#include "platform/Cancel.hpp"
#include "platform/Uuid.hpp"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ClutterScanner {

using Date = std::chrono::system_clock::time_point;

// A random (version 4) identifier, the identity of a record in lists.
struct UUID {
  platform::UuidBytes bytes{};
  static UUID random();
  // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", upper case as the platform writes it.
  std::string string() const;
  bool operator==(const UUID&) const = default;
};

// One file found by the walk.
struct FoundFile {
  std::string url;  // the file's absolute path
  std::int64_t size = 0;  // logical length in bytes (st_size), not the allocated size
  std::optional<Date> accessed;  // last access, only when after 2000-01-01 00:00:00 UTC
};

// One big file, or one copy inside a group of duplicates. Equality compares
// the five fields member-wise (two scans of one file give unequal records).
struct BigFile {
  UUID id;
  std::string url;
  std::int64_t size = 0;  // logical bytes
  std::optional<Date> lastOpened;
  bool checked = false;
  bool operator==(const BigFile&) const = default;
};

// The 2000 rule: an access date counts only when it is later than
// 2000-01-01 00:00:00 UTC (946,684,800 s after the epoch).
std::optional<Date> accessDate(std::int64_t seconds, std::int64_t nanoseconds = 0);

// Set by the command line's --clutter before it scans, so that the personal
// folders are walked even without Full Disk Access. Nothing sets it back.
extern std::atomic<bool> forceRoots;

// The folders to walk: empty without Full Disk Access (unless forceRoots),
// else the home folder's Desktop, Documents, Downloads, Movies, Pictures, in
// this order. Computed on every call.
std::vector<std::string> roots();

// Folder names never walked (exact, case kept).
extern const std::set<std::string, std::less<>> skipNames;
// Extensions (lower-cased) of package folders: skipped below the top folder of a job.
extern const std::set<std::string, std::less<>> packageExtensions;
// Extensions (lower-cased) of bundles and libraries: never walked.
extern const std::set<std::string, std::less<>> skipExtensions;

// The last component's extension, lower-cased: the text after its last ".",
// "" when there is none or the name only begins with a dot.
std::string lowerExtension(std::string_view name);

// Every regular file of at least minSize logical bytes in the personal
// folders. The folders directly in the roots are walked in parallel (one job
// each); the files directly in the roots are added afterwards. Each file is
// listed once, even when it is reached through two paths (a root or a folder
// that is a link to another); hard links are separate files. The order
// does not depend on the threads: the folders' files job after job (roots in
// their order, folders in listing order, each folder's files in the walk's
// order), then the files directly in the roots. Blocks until done; never fails.
// A cancelled token ends every job before its next folder and gives nothing.
std::vector<FoundFile> collect(std::int64_t minSize, const platform::Cancel& cancel = {});

// The older walk: every root in turn through a recursive enumeration that
// reads each item's status, skipping hidden items, package folders and the
// folders "node_modules", ".build", "build", ".git". Calls the visitor with
// the path, the logical size and the access date under the 2000 rule.
using Visitor = std::function<void(const std::string& url, std::int64_t size, std::optional<Date> accessed)>;
void walk(std::int64_t minSize, const Visitor& visit);

// Big-file list from collected files: every file of at least minSize bytes,
// unchecked, with a new identifier, largest first (a stable sort: equal
// sizes keep their input order).
std::vector<BigFile> largeFiles(const std::vector<FoundFile>& files, std::int64_t minSize);

// The older big-file list, walking through walk(). Same records and order.
std::vector<BigFile> largeFiles(std::int64_t minSize);

// One directory entry: the containing folder's device and inode and the name
// in it. Two paths give the same EntryId exactly when they reach the same
// entry (through links or bind mounts); two hard links to one file are two
// entries. A path whose last component is a symbolic link stands for the
// entry it leads to. Nothing when the entry or its folder cannot be read.
struct EntryId {
  dev_t dev = 0;
  ino_t folder = 0;
  std::string name;
  bool operator==(const EntryId&) const = default;
};
struct EntryIdHash {
  std::size_t operator()(const EntryId& id) const noexcept;
};
std::optional<EntryId> entryId(const std::string& path);

}  // namespace ClutterScanner

template <>
struct std::hash<ClutterScanner::UUID> {
  std::size_t operator()(const ClutterScanner::UUID& u) const noexcept;
};

template <>
struct std::hash<ClutterScanner::BigFile> {
  std::size_t operator()(const ClutterScanner::BigFile& f) const noexcept;
};
