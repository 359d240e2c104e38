#pragma once
// The installed applications: the bundles of /Applications and of the
// user's Applications folder (and of one level of their sub-folders) with
// their shown name, identifier, size on disk and last opening; the running
// instance of one of them; and their icons.
#include "platform/Cancel.hpp"
#include "platform/RunningApps.hpp"
#include "platform/Uuid.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct InstalledApp {
  platform::UuidBytes id{};  // new at every listing
  std::string url;           // the bundle folder as found
  std::string name;
  std::string bundleID;      // "" when the bundle has none
  std::int64_t size = 0;     // allocated bytes of the whole bundle
  std::optional<std::chrono::system_clock::time_point> lastOpened;

  bool operator==(const InstalledApp&) const = default;
};

namespace AppScanner {

using Date = std::chrono::system_clock::time_point;

// Every installed application outside Apple's own, sized, sorted by name
// as a file manager does (platform::text::compareNames; equal names keep
// their discovery order).
// A cancelled token gives nothing; it is looked at between bundles and ends
// the measure of the ones being measured.
std::vector<InstalledApp> list(const platform::Cancel& cancel = {});

// Whether the process's executable lies inside the bundle folder `bundle`
// (both standardized): only such a process belongs to that application.
bool runsInside(const platform::RunningApp& process, const std::string& bundle);

// The first running application of the bundle: same standardized path and
// an executable inside it. An identifier alone finds nothing: another bundle
// may declare the same one.
std::optional<platform::RunningApp> running(const InstalledApp& app);

// When an application was last opened: the access time of the bundle's main
// executable (Contents/MacOS/<CFBundleExecutable>), or of the file itself
// for a path that is not a bundle folder; never the folder's, which every
// listing refreshes. Only a date strictly after 2000-01-01 00:00:00 UTC, and
// none on a volume mounted without access times (platform/Spotlight).
std::optional<Date> lastOpened(const std::string& path);

}  // namespace AppScanner

namespace IconCache {

// The generic icon name used when a bundle names no icon file that exists.
inline constexpr const char* kGenericIcon = "application-x-executable";

// The icon of the bundle at `path`: the file Contents/Resources/<CFBundleIconFile>
// (".icns" added when the name has no extension) when it exists, else
// kGenericIcon. Cached in memory by path, under a lock.
std::string icon(const std::string& path);

}  // namespace IconCache
