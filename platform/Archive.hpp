#pragma once
// Safe extraction of an update archive: a tar file, gzip- or xz-compressed
// (or plain), read with libarchive into a folder the caller made. The
// archive comes from the network, so nothing it holds may land outside that
// folder: entries with an absolute path or a ".." component, symbolic links
// whose target leaves the folder (or climbs back after descending), hard
// links to anything but a plain relative path, devices, FIFOs and sockets are
// skipped and never written; nothing is written through a link; set-uid and
// set-gid bits are dropped; owners are not restored. Past the caps (total
// size of the files, number of entries) the extraction fails.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::archive {

struct Limits {
  std::uint64_t maxBytes = 4ull * 1024 * 1024 * 1024;  // sum of the files' sizes
  std::size_t maxEntries = 100000;                     // entries read, skipped ones included
};

struct Result {
  bool ok = false;
  std::string error;        // French description when !ok
  std::size_t written = 0;  // entries extracted
  std::size_t skipped = 0;  // entries left out by the rules above
};

// Extracts `archivePath` into the existing folder `folder`. On failure what
// was already written stays in `folder` (the caller removes the folder).
Result extract(const std::string& archivePath, const std::string& folder, const Limits& limits = {});

}  // namespace platform::archive
