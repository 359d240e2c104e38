/*
 * Reads files through one gate, openChecked(), which opens first and then judges the open
 * descriptor, so the file checked is the file read even if the path changes meanwhile. read() and
 * forEachLine() start there, then pull blocks through readSome() and count the bytes against the
 * cap again. regularOrMissing() opens nothing and answers only for the moment of the call.
 */
#include "platform/OwnFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::ownfile {

namespace {

// An open descriptor on a regular file of at most `cap` bytes, or the reason
// there is none.
struct Opened {
  // Negative until an open succeeds; the destructor then closes it on every way out of the
  // callers.
  int fd = -1;
  Status status = Status::Unreadable;
  ~Opened() {
    if (fd >= 0) ::close(fd);
  }
};

void openChecked(const std::string& path, std::size_t cap, Links links, Opened& o) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // Covers only the last component: links among the parent folders are still followed.
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  o.fd = ::open(path.c_str(), flags);
  if (o.fd < 0) {
    o.status = (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Unreadable;
    return;
  }
  struct stat st {};
  // A negative size is ruled out before the cast, which would turn it into a huge number. A
  // refusal here leaves the descriptor to the destructor.
  if (::fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > cap) {
    o.status = Status::Unreadable;
    return;
  }
  o.status = Status::Ok;
}

// One read, retried when interrupted; <0 on error.
ssize_t readSome(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buf, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace

Status read(const std::string& path, std::string& out, std::size_t cap, Links links) {
  out.clear();
  Opened o;
  openChecked(path, cap, links, o);
  if (o.status != Status::Ok) return o.status;
  char buf[65536];
  for (;;) {
    const ssize_t got = readSome(o.fd, buf, sizeof buf);
    if (got == 0) return Status::Ok;
    // A file that grew past the cap while being read is refused too.
    if (got < 0 || out.size() + static_cast<std::size_t>(got) > cap) {
      out.clear();
      return Status::Unreadable;
    }
    out.append(buf, static_cast<std::size_t>(got));
  }
}

Status forEachLine(const std::string& path, std::size_t cap, std::size_t maxLine,
                   const std::function<void(std::string_view)>& line) {
  Opened o;
  openChecked(path, cap, Links::Refuse, o);
  if (o.status != Status::Ok) return o.status;
  std::string current;
  bool skipping = false;  // inside a line already over maxLine
  std::size_t total = 0;
  char buf[65536];
  for (;;) {
    const ssize_t got = readSome(o.fd, buf, sizeof buf);
    if (got < 0) return Status::Unreadable;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    if (total > cap) return Status::Unreadable;
    std::string_view chunk(buf, static_cast<std::size_t>(got));
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, nl);
      if (!skipping) {
        // Counts what earlier blocks left in `current`, so a line split between two reads is
        // measured whole: with maxLine 10, 6 bytes held plus 4 are kept, 6 plus 5 are skipped.
        if (current.size() + piece.size() > maxLine) {
          skipping = true;
          current.clear();
          current.shrink_to_fit();
        } else {
          current.append(piece);
        }
      }
      // The line goes on in the next block, so `current` and `skipping` carry over.
      if (nl == std::string_view::npos) break;
      if (!skipping) line(current);
      current.clear();
      skipping = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  // A file ending in a line feed leaves `current` empty here, so no extra empty line is reported;
  // empty lines inside the file are.
  if (!skipping && !current.empty()) line(current);
  return Status::Ok;
}

Status regularOrMissing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Unreadable;
  }
  return S_ISREG(st.st_mode) ? Status::Ok : Status::Unreadable;
}

}  // namespace platform::ownfile
