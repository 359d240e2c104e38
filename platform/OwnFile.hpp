#pragma once
// The one reader of the program's own files (the journal, the memory, the
// result cache, the user defaults) and of the property lists it reads from
// elsewhere. Whatever lies at the path, the reader never hangs and never
// reads without bound: it opens non-blocking (a FIFO or a device never
// blocks it), without following a link where none is expected, checks the
// open descriptor with fstat, reads only a regular file, and only up to a
// size cap. Anything else is not read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ownfile {

// Size caps: the journal and its older generation, and every other file.
inline constexpr std::size_t kJournalCap = 64u * 1024u * 1024u;
inline constexpr std::size_t kFileCap = 8u * 1024u * 1024u;

// Missing: nothing at the path (ENOENT, or a parent that is not a folder).
// Unreadable: something is there but it is not read: a link (when links are
// refused), a folder, a FIFO or any other non-regular file, a file over the
// cap, or a failed open or read. Callers that keep no distinction treat both
// as a missing file.
enum class Status { Ok, Missing, Unreadable };

enum class Links { Refuse, Follow };

// Reads the whole file into `out` ("" unless Ok).
Status read(const std::string& path, std::string& out, std::size_t cap = kFileCap,
            Links links = Links::Refuse);

// Reads the file line by line, handing each line without its line feed to
// `line`, in order (a last line without a line feed included). A line longer
// than `maxLine` bytes is skipped whole and never held in memory. The same
// checks as read() apply first; a read error ends the walk early (the lines
// before it were handed over) and reports Unreadable.
Status forEachLine(const std::string& path, std::size_t cap, std::size_t maxLine,
                   const std::function<void(std::string_view)>& line);

// What lies at `path` without following a final link: Missing, Ok for a
// regular file, Unreadable for a link or anything else. Used by writers that
// must not replace or write through a planted object.
Status regularOrMissing(const std::string& path);

}  // namespace platform::ownfile
