/*
 * Estimates when an item was last used from the access time of a single file. lastUsed has
 * usageFile choose that file, the item itself or a bundle's main executable, and accessDate reads
 * its time. No date comes back where the file system is mounted without access times; tests can
 * replace that check with a probe guarded by a mutex.
 */
#include "platform/Spotlight.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <mutex>

namespace platform::spotlight {

namespace {

std::mutex gProbeMutex;
std::function<bool(const std::string&)> gProbe;

bool realNoAccessTimes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  return (vfs.f_flag & ST_NOATIME) != 0;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string usageFile(const std::string& path, const std::string& executable) {
  if (path.empty()) return {};
  // A missing path also lands here; accessDate then fails to stat it and gives no date.
  if (!isFolder(path)) return path;
  // A folder says nothing by its own access time; only its executable does.
  if (executable.empty() || executable.find('/') != std::string::npos || executable == "." ||
      executable == "..") {
    // A name with a slash, or a dot name, would lead out of Contents/MacOS; accessDate turns the
    // empty result into no date.
    return {};
  }
  return join(path, "Contents/MacOS/" + executable);
}

std::optional<Date> accessDate(const std::string& file) {
  if (file.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  if (noAccessTimes(file)) return std::nullopt;
  const auto since = std::chrono::seconds(st.st_atim.tv_sec) +
                     std::chrono::nanoseconds(st.st_atim.tv_nsec);
  return Date(std::chrono::duration_cast<Date::duration>(since));
}

std::optional<Date> lastUsed(const std::string& path) {
  std::string executable;
  if (isFolder(path)) {
    if (auto bundle = openBundle(path)) executable = bundle->executable();
  }
  return accessDate(usageFile(path, executable));
}

bool noAccessTimes(const std::string& path) {
  std::function<bool(const std::string&)> probe;
  {
    std::lock_guard<std::mutex> lock(gProbeMutex);
    // Copied so that the probe runs without the lock held; one that calls the setter would
    // otherwise deadlock.
    probe = gProbe;
  }
  return probe ? probe(path) : realNoAccessTimes(path);
}

void setNoAccessTimesProbeForTests(std::function<bool(const std::string&)> probe) {
  std::lock_guard<std::mutex> lock(gProbeMutex);
  gProbe = std::move(probe);
}

}  // namespace platform::spotlight
