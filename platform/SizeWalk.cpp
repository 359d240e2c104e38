#include "platform/SizeWalk.hpp"

#include "platform/TreeWalk.hpp"

#include <tbb/task_group.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::tree {

namespace {

constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_BLOCKS | STATX_MNT_ID;

// Folders deeper than this below the root (in names or in characters of
// their relative path) are not handed to other workers: re-opening them from
// the root would cost more than it saves, and the path must stay far below
// the kernel's limit.
constexpr std::size_t kSpawnDepth = 40;
constexpr std::size_t kSpawnLength = 2048;

constexpr std::size_t kBufferSize = 32768;

// Adds the allocated bytes of everything but folders and links (the walk of
// the subtrees too deep to be shared, and of every tree on a kernel without
// openat2).
class Measure : public Visitor {
 public:
  std::int64_t total = 0;
  bool enter(int, const std::string&, const std::string&, const struct stat& st) override {
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) total += static_cast<std::int64_t>(st.st_blocks) * 512;
    return false;
  }
  void notOpened(int, const std::string&, const std::string&, const struct stat&, int) override {}
  void leave(int, const std::string&, const std::string&, const struct stat&) override {}
  void failed(const std::string&, const std::string&, int) override {}
};

struct Walk {
  Walk(int rootFd, dev_t rootDev, std::uint64_t rootMount, const Cancel& token)
      : root(rootFd), dev(rootDev), mount(rootMount), shortReadEnds(endsOnShortRead(rootFd, rootDev)),
        cancel(token) {}
  const int root;             // open for the whole walk
  const dev_t dev;
  const std::uint64_t mount;  // 0 when the kernel does not say
  const bool shortReadEnds;
  const Cancel& cancel;
  tbb::task_group group;
  std::atomic<std::int64_t> total{0};
};

// The listing buffer of this thread. A task never waits for another one, so
// two tasks never share it.
char* listingBuffer() {
  thread_local const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  return buffer.get();
}

// Opens the folder at `rel` below the root: no link followed anywhere on the
// path, no mount point crossed, nothing outside the root.
int openBelow(const Walk& w, const std::string& rel) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  return static_cast<int>(::syscall(SYS_openat2, w.root, rel.c_str(), &how, sizeof how));
}

bool haveOpenat2() {
  static const bool have = [] {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how));
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return have;
}

void list(Walk& w, int fd, const std::string& rel, std::size_t depth);

void listBelow(Walk& w, const std::string& rel, std::size_t depth) {
  if (w.cancel.cancelled()) return;
  const Fd fd(openBelow(w, rel));
  if (fd.ok()) list(w, fd.get(), rel, depth);
}

// One entry of the open folder `fd` at `rel` (`depth` names below the root).
// A sub-folder on the root's file system goes to a task of its own or, deep
// down, is walked here.
void visit(Walk& w, int fd, const std::string& rel, std::size_t depth, const char* name, unsigned char type,
           std::int64_t& bytes) {
  if (type == DT_LNK) return;  // counts nothing, never followed
  struct statx sx {};
  if (::statx(fd, name, kStatxFlags, kStatxMask, &sx) != 0) return;
  if (S_ISLNK(sx.stx_mode)) return;
  if (!S_ISDIR(sx.stx_mode)) {
    bytes += static_cast<std::int64_t>(sx.stx_blocks) * 512;
    return;
  }
  if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != w.dev) return;
  if (w.mount != 0 && ((sx.stx_mask & STATX_MNT_ID) == 0 || sx.stx_mnt_id != w.mount)) return;
  if (w.cancel.cancelled()) return;
  std::string child = rel;
  if (!child.empty()) child += '/';
  child += name;
  if (depth + 1 <= kSpawnDepth && child.size() < kSpawnLength) {
    w.group.run([&w, child = std::move(child), depth] { listBelow(w, child, depth + 1); });
    return;
  }
  Measure deep;
  (void)walk(fd, rel, name, deep, true, w.cancel);
  bytes += deep.total;
}

// The entries a large folder's listing handed over, re-read from the folder
// re-opened: each is its type byte, its name and a NUL.
void visitBatch(Walk& w, const std::string& rel, std::size_t depth, const std::string& batch) {
  Fd own;
  int fd = w.root;
  if (!rel.empty()) {
    own.reset(openBelow(w, rel));
    if (!own.ok()) return;
    fd = own.get();
  }
  std::int64_t bytes = 0;
  for (std::size_t pos = 0; pos + 1 < batch.size();) {
    const auto type = static_cast<unsigned char>(batch[pos]);
    const char* name = batch.data() + pos + 1;
    visit(w, fd, rel, depth, name, type, bytes);
    pos += std::strlen(name) + 2;
  }
  w.total.fetch_add(bytes, std::memory_order_relaxed);
}

void list(Walk& w, int fd, const std::string& rel, std::size_t depth) {
  char* buffer = listingBuffer();
  std::int64_t bytes = 0;
  Entries entries(fd, buffer, kBufferSize, w.shortReadEnds);
  while (entries.read()) {
    if (entries.full()) {
      // More entries follow: these go to another worker while the listing
      // goes on.
      std::string batch;
      entries.forEach([&](const struct dirent64& d) {
        batch += static_cast<char>(d.d_type);
        batch += d.d_name;
        batch += '\0';
      });
      w.group.run([&w, rel, depth, batch = std::move(batch)] { visitBatch(w, rel, depth, batch); });
      continue;
    }
    entries.forEach([&](const struct dirent64& d) { visit(w, fd, rel, depth, d.d_name, d.d_type, bytes); });
  }
  w.total.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace

std::int64_t allocatedBytes(const std::string& dir, const std::string& name, const Cancel& cancel) {
  Fd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!parent.ok()) return 0;
  struct statx sx {};
  if (::statx(parent.get(), name.c_str(), kStatxFlags, kStatxMask, &sx) != 0) return 0;
  if (S_ISLNK(sx.stx_mode)) return 0;
  if (!S_ISDIR(sx.stx_mode)) return static_cast<std::int64_t>(sx.stx_blocks) * 512;
  if (cancel.cancelled()) return 0;
  if (!haveOpenat2()) {
    Measure whole;
    (void)walk(parent.get(), dir, name, whole, true, cancel);
    return whole.total;
  }
  const Fd root(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  parent.reset();
  if (!root.ok()) return 0;
  const std::uint64_t mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
  Walk w(root.get(), makedev(sx.stx_dev_major, sx.stx_dev_minor), mount, cancel);
  list(w, w.root, "", 0);
  w.group.wait();
  return w.total.load(std::memory_order_relaxed);
}

std::int64_t sequentialBytes(const std::string& dir, const std::string& name, const Cancel& cancel) {
  const int parent = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return -1;
  Measure whole;
  (void)walk(parent, dir, name, whole, true, cancel);
  ::close(parent);
  return whole.total;
}

}  // namespace platform::tree
