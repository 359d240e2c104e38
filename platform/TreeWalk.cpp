/*
 * Lists folders with raw getdents64 reads and walks a tree depth first without recursion. walk
 * keeps a stack of levels beside a Cursor: a level is pushed after the cursor goes down and popped
 * before it comes up, so while an entry is visited the top level, the running path and the
 * cursor's descriptor all stand for the same folder. A folder is listed whole on entry, before the
 * visitor sees its children, and is left only after everything inside it.
 */
#include "platform/TreeWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::tree {

// `f` must not be the descriptor already held, which is closed first; the move assignment tests
// for itself for that reason.
void Fd::reset(int f) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = f;
}

bool Entries::read() {
  if (ended_) return false;
  const long n = ::syscall(SYS_getdents64, fd_, buf_, size_);
  if (n <= 0) {
    // The end of the folder and a failed read both stop the reader; only error_ tells them apart,
    // staying 0 at a plain end.
    if (n < 0) error_ = errno;
    got_ = 0;
    full_ = false;
    ended_ = true;
    return false;
  }
  got_ = n;
  // A record is at most 19 bytes of header and 256 of name, rounded up to 8.
  constexpr long kLongestRecord = 280;
  // With a 32768-byte buffer, 32600 bytes read leave 168, too few for the longest record, so the
  // buffer counts as full; 32000 leave 768, which makes it a short read.
  full_ = static_cast<long>(size_) - n < kLongestRecord;
  // Still returns true, as this batch has to be handed out; the next call then returns false
  // without asking the kernel.
  if (shortReadEnds_ && !full_) ended_ = true;
  return true;
}

bool endsOnShortRead(int dirFd, dev_t dev) {
  // The last device asked and its answer, packed in one word: device << 2,
  // bit 1 "known", bit 0 the answer. Device numbers use far fewer bits.
  static std::atomic<std::uint64_t> last{0};
  // Device 5 gives key 22, stored as 23 when the answer is yes. The initial 0 matches no key,
  // because bit 1 is set in each of them.
  const std::uint64_t key = static_cast<std::uint64_t>(dev) << 2 | 2U;
  const std::uint64_t seen = last.load(std::memory_order_relaxed);
  if ((seen & ~std::uint64_t{1}) == key) return (seen & 1U) != 0;
  struct statfs sf {};
  if (::fstatfs(dirFd, &sf) != 0) return false;
  const auto type = static_cast<unsigned long>(sf.f_type);
  const bool fills = type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC ||
                     type == TMPFS_MAGIC;
  last.store(key | (fills ? 1U : 0U), std::memory_order_relaxed);
  return fills;
}

std::uint64_t mountId(int fd) {
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) != 0) return 0;
  return (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
}

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

}  // namespace

// The descriptors, ids and depth stay as they were until the checks have passed, so after a failed
// down the cursor still stands on the same folder, and walk goes on from there.
int Cursor::enter(int parentFd, const std::string& name) {
  Fd next(::openat(parentFd, name.c_str(), kDirFlags));
  if (!next.ok()) return errno;
  struct stat st {};
  if (::fstat(next.get(), &st) != 0) return errno;
  // The depth alone cannot tell the root apart: down raises it after this call, so it is still 0
  // when the root's first child is entered. By then ids_ holds the root.
  if (depth_ != 0 || !ids_.empty()) {
    if (oneFileSystem_) {
      if (st.st_dev != rootDev_) return EXDEV;
      const std::uint64_t mount = rootMount_ != 0 ? mountId(next.get()) : 0;
      if (mount != rootMount_) return EXDEV;
    }
  } else {
    rootDev_ = st.st_dev;
    rootMount_ = oneFileSystem_ ? mountId(next.get()) : 0;
  }
  const Id id{st.st_dev, st.st_ino};
  ids_.append(reinterpret_cast<const char*>(&id), sizeof id);
  if (fd_.ok()) {
    // The root's descriptor is the first to go, on the way down to depth 9.
    if (kept_.size() == kKeptParents) kept_.erase(kept_.begin());
    kept_.push_back(std::move(fd_));
  }
  fd_ = std::move(next);
  return 0;
}

int Cursor::open(int parentFd, const std::string& name, bool oneFileSystem) {
  fd_.reset();
  kept_.clear();
  ids_.clear();
  depth_ = 0;
  oneFileSystem_ = oneFileSystem;
  return enter(parentFd, name);
}

int Cursor::down(const std::string& name) {
  if (int err = enter(fd_.get(), name)) return err;
  ++depth_;
  return 0;
}

int Cursor::up() {
  if (depth_ == 0) return EINVAL;
  // A kept descriptor is the parent itself, so it needs no identity check, unlike a re-opened
  // "..".
  if (!kept_.empty()) {
    fd_ = std::move(kept_.back());
    kept_.pop_back();
    ids_.resize(depth_ * sizeof(Id));
    --depth_;
    return 0;
  }
  Fd parent(::openat(fd_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!parent.ok()) return errno;
  struct stat st {};
  if (::fstat(parent.get(), &st) != 0) return errno;
  Id expected{};
  // ids_ holds depth_ + 1 entries: at depth 3 there are four, the parent's is at index 2, and the
  // resize below keeps three.
  std::memcpy(&expected, ids_.data() + (depth_ - 1) * sizeof(Id), sizeof(Id));
  if (st.st_dev != expected.dev || st.st_ino != expected.ino) return ESTALE;
  ids_.resize(depth_ * sizeof(Id));
  --depth_;
  fd_ = std::move(parent);
  return 0;
}

namespace {

// The names in an open folder, "." and ".." left out, read straight from
// the descriptor (no second descriptor, no stream). Returns 0 or the errno
// value that stopped the listing (what was read before it is kept).
int listNames(int dirFd, std::vector<std::string>& names) {
  alignas(8) char buf[32768];
  // Reading starts where the descriptor stands, so it is rewound to get the whole folder.
  if (::lseek(dirFd, 0, SEEK_SET) < 0) return errno;
  return forEachEntry(dirFd, buf, sizeof buf, false, [&](const struct dirent64& d) { names.emplace_back(d.d_name); });
}

void append(std::string& path, const std::string& name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// One folder being walked: its names, the next one to visit, and the name and status that leave is
// given.
struct Level {
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string name;
  struct stat st {};
  std::size_t dirLength = 0;  // length of the running path without this folder
};

}  // namespace

int walk(int parentFd, const std::string& dir, const std::string& name, Visitor& visitor,
         bool oneFileSystem, const Cancel& cancel) {
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) visitor.failed(dir, name, errno);
    return 0;
  }
  if (!visitor.enter(parentFd, dir, name, st) || !S_ISDIR(st.st_mode) || visitor.stopped() ||
      cancel.cancelled()) {
    return 0;
  }
  Cursor cursor;
  if (int err = cursor.open(parentFd, name, oneFileSystem)) {
    visitor.notOpened(parentFd, dir, name, st, err);
    return 0;
  }

  std::string path = dir;  // the folder the cursor is in
  std::vector<Level> levels;
  auto push = [&](const std::string& child, const struct stat& childSt) {
    Level level;
    level.name = child;
    level.st = childSt;
    level.dirLength = path.size();
    append(path, child);
    // The cursor must already be in `child`. After a listing error the level is pushed all the
    // same, so the names read so far are visited and leave is still called.
    if (int err = listNames(cursor.fd(), level.names)) visitor.failed(path.substr(0, level.dirLength), child, err);
    levels.push_back(std::move(level));
  };
  push(name, st);

  while (!levels.empty()) {
    // A stopped or cancelled walk returns 0 without calling leave for the folders still open.
    if (visitor.stopped()) return 0;
    Level& top = levels.back();
    if (top.next < top.names.size()) {
      // push may move the levels in memory, so `top` must not be used after it; the name is taken
      // out first.
      const std::string child = std::move(top.names[top.next++]);
      struct stat cst {};
      if (::fstatat(cursor.fd(), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) visitor.failed(path, child, errno);
        continue;
      }
      if (!visitor.enter(cursor.fd(), path, child, cst) || !S_ISDIR(cst.st_mode)) continue;
      if (visitor.stopped() || cancel.cancelled()) return 0;
      if (int err = cursor.down(child)) {
        visitor.notOpened(cursor.fd(), path, child, cst, err);
        continue;
      }
      push(child, cst);
      continue;
    }
    Level done = std::move(levels.back());
    levels.pop_back();
    // Leaving "c" in "/a/b/c" cuts the path to its first 4 characters, "/a/b", the folder that
    // leave is given.
    path.resize(done.dirLength);
    if (levels.empty()) {
      // The cursor cannot go above its root, so the caller's parentFd serves here; the root's own
      // descriptor is closed before leave runs.
      cursor = Cursor();
      visitor.leave(parentFd, dir, done.name, done.st);
      return 0;
    }
    // Without the right parent open, the remaining names would be looked up in the wrong folder,
    // so the whole walk ends.
    if (int err = cursor.up()) {
      visitor.failed(path, done.name, err);
      return err;
    }
    visitor.leave(cursor.fd(), path, done.name, done.st);
  }
  return 0;
}

}  // namespace platform::tree
