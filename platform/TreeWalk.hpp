#pragma once
// One walk over folder trees the program did not create, shared by removal,
// copies and the deepest parts of sizes, and the folder reader every walk
// uses. The walk never follows a link, holds at most ten descriptors
// whatever the depth (it keeps the nearest parents open and, above them,
// climbs back by re-opening ".." and checking it is the folder it left, as
// rm -rf does), keeps one running path instead of a path per level, and on
// request never enters another mounted file system.
#include "platform/Cancel.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::tree {

// Owns a descriptor.
class Fd {
 public:
  explicit Fd(int f = -1) : fd_(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int f = -1);

 private:
  int fd_;
};

// Reads the entries of an open folder straight from its descriptor, one
// buffer at a time, from where the descriptor stands: no stream, no second
// descriptor. With `shortReadEnds` (see endsOnShortRead) a read that leaves
// room for any entry is taken as the end of the folder, which saves the last
// call, the one that would return nothing.
class Entries {
 public:
  Entries(int dirFd, char* buf, std::size_t size, bool shortReadEnds)
      : fd_(dirFd), buf_(buf), size_(size), shortReadEnds_(shortReadEnds) {}
  // Fills the buffer with the next entries; false at the end of the folder
  // or when a read failed (error() then says why).
  bool read();
  // The entries of the last read, in the system's order, "." and ".." left
  // out: fn(const dirent64&).
  template <typename Fn>
  void forEach(Fn&& fn) const {
    for (long pos = 0; pos < got_;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf_ + pos);
      pos += d->d_reclen;
      const char* n = d->d_name;
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      fn(*d);
    }
  }
  // True once the last read is known to be the folder's last.
  bool ended() const { return ended_; }
  // True when the last read stopped for want of room: more entries follow.
  bool full() const { return full_; }
  int error() const { return error_; }

 private:
  int fd_;
  char* buf_;
  std::size_t size_;
  bool shortReadEnds_;
  long got_ = 0;
  bool ended_ = false;
  bool full_ = false;
  int error_ = 0;
};

// Every entry of an open folder from where its descriptor stands, read into
// `buf`: fn(const dirent64&). Returns 0, or the errno value that stopped the
// listing (the entries read before it were given).
template <typename Fn>
int forEachEntry(int dirFd, char* buf, std::size_t size, bool shortReadEnds, Fn&& fn) {
  Entries entries(dirFd, buf, size, shortReadEnds);
  while (entries.read()) entries.forEach(fn);
  return entries.error();
}

// True when the folder's file system fills a listing buffer until the folder
// ends (ext4, XFS, Btrfs, tmpfs), so that a short read is the last one. The
// answer for the last device asked is kept.
bool endsOnShortRead(int dirFd, dev_t dev);

// The mount a folder belongs to, read from an open descriptor; 0 when the
// kernel does not say (the device number then decides alone).
std::uint64_t mountId(int fd);

// A position in a folder tree held by one open descriptor. Going down opens
// a child folder (never through a link); going up re-opens ".." and refuses
// to go on when it is not the folder the walk came from.
class Cursor {
 public:
  // Opens the folder `name` of the open folder `parentFd` as the root.
  // Returns 0 or an errno value (ENOTDIR or ELOOP for anything not a folder).
  int open(int parentFd, const std::string& name, bool oneFileSystem);
  int down(const std::string& name);  // 0, EXDEV for another file system, or errno
  int up();                           // 0, or ESTALE when the tree moved meanwhile
  int fd() const { return fd_.get(); }
  std::size_t depth() const { return depth_; }

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
  };
  int enter(int parentFd, const std::string& name);

  // The nearest parents stay open (the last one is the direct parent);
  // older ones are closed as the walk goes deeper.
  static constexpr std::size_t kKeptParents = 8;

  Fd fd_;
  std::vector<Fd> kept_;
  std::size_t depth_ = 0;
  bool oneFileSystem_ = false;
  dev_t rootDev_ = 0;
  std::uint64_t rootMount_ = 0;
  std::string ids_;  // the Id of each level, packed (no allocation per level)
};

// What a walk does at each entry.
class Visitor {
 public:
  virtual ~Visitor() = default;
  // Every entry, the root included, with its status read without following
  // links; `dirFd` is its open folder and `dir` that folder's path (the full
  // path is dir + "/" + name, built only where needed). Answer true to walk
  // inside a folder.
  virtual bool enter(int dirFd, const std::string& dir, const std::string& name,
                     const struct stat& st) = 0;
  // A folder entered by `enter` could not be opened (EXDEV for another file
  // system): nothing inside it was visited.
  virtual void notOpened(int dirFd, const std::string& dir, const std::string& name,
                         const struct stat& st, int err) = 0;
  // A folder's entries are all visited; `dirFd` is the folder holding it.
  virtual void leave(int dirFd, const std::string& dir, const std::string& name,
                     const struct stat& st) = 0;
  // An entry that could not be read, or a folder that could not be listed.
  virtual void failed(const std::string& dir, const std::string& name, int err) = 0;
  // True stops the walk at once.
  virtual bool stopped() const { return false; }
};

// Walks the item `name` of the open folder `parentFd`, whose path is `dir`.
// Entries that vanish meanwhile are skipped without a word.
// Returns 0, or ESTALE when the tree was moved under the walk (it stops).
// A cancelled token stops the walk before the next folder is entered.
int walk(int parentFd, const std::string& dir, const std::string& name, Visitor& visitor,
         bool oneFileSystem, const Cancel& cancel = {});

}  // namespace platform::tree
