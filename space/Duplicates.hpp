#pragma once
// Duplicate personal files: files of equal logical size and equal SHA-256 of
// their whole contents, found in three narrowing stages (size, digest of the
// first chunk, digest of the whole file) so that only files that can still
// be equal are read, and read whole only when their beginnings agree.
#include "platform/ContentRead.hpp"
#include "space/ClutterScanner.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ClutterScanner {

// Files are read in chunks of this many bytes.
inline constexpr std::int64_t kHashChunk = platform::kDigestChunk;
// The limit of the partial stage. Compared only after whole chunks, so the
// partial digest covers the first chunk (the whole file when shorter).
inline constexpr std::int64_t kPartialLimit = 65'536;

// A group of files with identical contents. The first file (shortest path)
// is the copy kept, unchecked; every other copy is checked for removal.
struct DuplicateGroup {
  UUID id;
  std::int64_t size = 0;  // logical bytes of one copy
  std::vector<BigFile> files;
  // (number of files − 1) × size.
  std::int64_t reclaimable() const;
};

// The duplicate groups among collected files, most reclaimable bytes first.
// Each entry is taken as a separate file; entries that reach one directory
// entry through two paths count once (the first in the list), so a file is
// never offered as a copy of itself. Hard links are separate entries and
// form groups like copies. Blocks while it reads files in parallel. A
// cancelled token stops the reading before the next file and gives no group.
std::vector<DuplicateGroup> duplicates(const std::vector<FoundFile>& files, const platform::Cancel& cancel = {});

// SHA-256 of a file as 64 lower-case hexadecimal characters, read in chunks
// of kHashChunk bytes; with a limit, reading stops after the first chunk that
// brings the count to the limit or beyond. Nothing when the file cannot be
// opened, when the path is not a regular file itself (a link is not followed;
// a FIFO or device is opened without blocking and not read), or when a read
// fails (a digest of part of a file would stand for contents it does not
// cover). Thread-safe.
std::optional<std::string> hash(const std::string& url, std::optional<std::int64_t> limit = std::nullopt);

// hash() of every file's url with the given limit, entry i for file i,
// computed in parallel; nothing for a file that is no longer a regular file
// of its collected size (it changed since the walk), and for every file not
// yet read once the token is cancelled.
std::vector<std::optional<std::string>> hashAll(const std::vector<FoundFile>& files,
                                                std::optional<std::int64_t> limit,
                                                const platform::Cancel& cancel = {});

// The older search: its own walk (walk()), then the same stages one file
// after another on the calling thread.
std::vector<DuplicateGroup> duplicates(std::int64_t minSize);

// Bytes read by hash() since the process started (or the last reset):
// measured by the benchmark and by tests of the stages.
std::int64_t bytesHashed();
void resetBytesHashed();

// Number of user-perceived characters of a UTF-8 text (combining marks,
// variation selectors and joined emoji sequences do not start a character).
std::size_t perceivedLength(std::string_view text);

}  // namespace ClutterScanner
