/*
 * Reads a volume's capacities with statvfs, unless a replacement reader is set; a mutex guards
 * that reader.
 */
#include "platform/Volume.hpp"

#include <mutex>
#include <utility>

#include <sys/statvfs.h>

namespace platform {

namespace {

std::mutex gReaderLock;
std::function<VolumeCapacity(const std::string&)> gReader;

VolumeCapacity readStatvfs(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return {};
  // Block counts are in units of f_frsize, with f_bsize used when it is 0: 1000 blocks of 4096
  // give 4096000 bytes.
  const auto unit = static_cast<std::int64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
  VolumeCapacity c;
  c.total = static_cast<std::int64_t>(st.f_blocks) * unit;
  c.available = static_cast<std::int64_t>(st.f_bavail) * unit;
  c.important = c.available;
  return c;
}

}  // namespace

VolumeCapacity volumeCapacity(const std::string& path) {
  std::function<VolumeCapacity(const std::string&)> reader;
  {
    // The reader is copied under the lock and called after its release, so a slow reader holds up
    // no other caller.
    std::lock_guard lock(gReaderLock);
    reader = gReader;
  }
  return reader ? reader(path) : readStatvfs(path);
}

void setVolumeCapacityForTests(std::function<VolumeCapacity(const std::string&)> reader) {
  std::lock_guard lock(gReaderLock);
  gReader = std::move(reader);
}

}  // namespace platform
