#pragma once
// When an application was last opened. The system keeps no such record here,
// so the access time of the bundle's main executable stands in for it (of the
// file itself for a path that is not a bundle), never a folder's own, which
// every listing refreshes. A volume mounted without access times gives no date.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::spotlight {

using Date = std::chrono::system_clock::time_point;

// The file whose access time tells the last opening of `path`:
// "Contents/MacOS/<executable>" inside a bundle (`executable` is its
// "CFBundleExecutable"), the path itself for a file; "" when there is none.
std::string usageFile(const std::string& path, const std::string& executable);

// The access time of `file` (links followed), or nothing when it cannot be
// read or its volume records no access times.
std::optional<Date> accessDate(const std::string& file);

// The last opening of the application or file at `path`, when known (reads
// the bundle's information list for its executable).
std::optional<Date> lastUsed(const std::string& path);

// How many times it was opened: never counted here, 0.
inline std::int64_t useCount(const std::string&) { return 0; }

// Whether the file system holding `path` records no access times (mounted
// noatime). Tests replace the probe; an empty function restores the real one.
bool noAccessTimes(const std::string& path);
void setNoAccessTimesProbeForTests(std::function<bool(const std::string&)> probe);

}  // namespace platform::spotlight
