#pragma once
// Capacities of the volume that holds a path.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct VolumeCapacity {
  std::int64_t total = 0;      // bytes of the whole volume
  std::int64_t available = 0;  // bytes an unprivileged user may still write
  // Bytes available for important data: what the system could also free on
  // demand. This platform has no purgeable space, so it equals `available`.
  std::int64_t important = 0;
};

// The capacities of the volume holding `path` (statvfs); all zero when they
// cannot be read.
VolumeCapacity volumeCapacity(const std::string& path);

// ---- For tests only ----
// Replaces the capacity reader; an empty function restores the real one.
void setVolumeCapacityForTests(std::function<VolumeCapacity(const std::string&)> reader);

}  // namespace platform
