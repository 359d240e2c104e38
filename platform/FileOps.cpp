#include "platform/FileOps.hpp"

#include "platform/Paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform::fileops {

namespace {

std::mutex gHookMutex;
std::shared_ptr<const FaultHook> gHook;

std::optional<int> fault(Op op, const std::string& path) {
  std::shared_ptr<const FaultHook> hook;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gHook;
  }
  if (!hook || !*hook) return std::nullopt;
  return (*hook)(op, path);
}

// Owns a descriptor.
class Fd {
 public:
  explicit Fd(int f = -1) : fd_(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int f = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = f;
  }

 private:
  int fd_;
};

std::string childPath(const std::string& parent, const std::string& name) {
  std::string p = parent;
  if (p.empty() || p.back() != '/') p += '/';
  p += name;
  return p;
}

// One entry of a folder: its name and the kind the listing gave (DT_UNKNOWN
// when the file system does not say).
struct Entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// The entries of an open folder, "." and ".." left out. The descriptor
// stays open and belongs to the caller.
bool listEntries(int dirFd, std::vector<Entry>& entries, int& err) {
  err = 0;
  int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    err = errno;
    return false;
  }
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    err = errno;
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      entries.push_back({e->d_name, e->d_type});
    }
    errno = 0;
  }
  err = errno;
  ::closedir(d);
  return err == 0;
}

// Opens the folder holding `path` and gives the item's name inside it.
bool openParent(const std::string& path, Fd& parent, std::string& name, int& err) {
  name = lastComponent(path);
  if (name.empty() || name == "." || name == "..") {
    err = EINVAL;
    return false;
  }
  std::string dir = parentPath(path);
  parent.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.ok()) {
    err = errno;
    return false;
  }
  return true;
}

// ---- removal --------------------------------------------------------------

struct Remover {
  std::optional<FsError> first;

  void note(int err, bool writing = true) {
    if (!first) first = fsError(err, writing);
  }

  // Removes `name` in the open folder `dirFd`, whose status `st` was read
  // without following links. `path` is its full path.
  void removeKnown(int dirFd, const std::string& name, const std::string& path,
                   const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) note(errno);
      return;
    }
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
      int err = errno;
      if (err == ENOENT) return;
      if (err == ELOOP || err == ENOTDIR) {
        // Replaced by a link or a file since it was looked at: remove that.
        if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) note(errno);
        return;
      }
      // A folder that cannot be opened may still be empty.
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
      note(err, false);
      return;
    }
    std::vector<Entry> entries;
    int listErr = 0;
    if (!listEntries(fd.get(), entries, listErr)) note(listErr, false);
    for (const Entry& child : entries) removeEntry(fd.get(), child, childPath(path, child.name));
    fd.reset();
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno);
  }

  void removeEntry(int dirFd, const Entry& entry, const std::string& path) {
    if (auto err = fault(Op::Remove, path)) {
      note(*err);
      return;
    }
    const std::string& name = entry.name;
    if (entry.type != DT_DIR && entry.type != DT_UNKNOWN) {
      // Not a folder by the listing: unlinking never follows a link, and a
      // folder put in its place since then is refused (EISDIR) and walked.
      if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return;
      if (errno != EISDIR && errno != EPERM) {
        note(errno);
        return;
      }
    }
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(errno, false);
      return;
    }
    removeKnown(dirFd, name, path, st);
  }
};

// ---- copy road (moves across devices) -------------------------------------

struct Copier {
  bool root = ::geteuid() == 0;

  void keepOwner(int fd, const struct stat& st) const {
    if (root) (void)::fchown(fd, st.st_uid, st.st_gid);
  }

  static void keepTimes(int fd, const struct stat& st) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(fd, times);
  }

  // Copies the data of a regular file, leaving holes as holes.
  static int copyData(int in, int out, off_t size) {
    std::vector<char> buf(1 << 20);
    off_t pos = 0;
    while (pos < size) {
      off_t data = ::lseek(in, pos, SEEK_DATA);
      if (data < 0) {
        if (errno == ENXIO) break;  // only a hole is left
        data = pos;                 // no hole support: copy everything
      }
      off_t hole = ::lseek(in, data, SEEK_HOLE);
      if (hole < 0) hole = size;
      if (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0) return errno;
      off_t left = hole - data;
      while (left > 0) {
        size_t want = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(buf.size())));
        ssize_t n = ::read(in, buf.data(), want);
        if (n < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        if (n == 0) {
          left = 0;
          break;
        }
        ssize_t done = 0;
        while (done < n) {
          ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
          if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
          }
          done += w;
        }
        left -= n;
      }
      pos = hole;
    }
    if (::ftruncate(out, size) != 0) return errno;
    return 0;
  }

  // Copies `name` of folder `srcDir` to `dstName` of folder `dstDir`. The
  // destination is always created exclusively: an existing item there (a
  // link included) makes the copy fail with EEXIST and is left untouched.
  // `created` is set once the destination entry exists (made by this call).
  int copyEntry(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
                const std::string& srcPath, bool& created) const {
    if (auto err = fault(Op::Copy, srcPath)) return *err;
    struct stat st {};
    if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;

    if (S_ISDIR(st.st_mode)) {
      Fd in(::openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!in.ok()) return errno;
      if (::mkdirat(dstDir, dstName.c_str(), 0700) != 0) return errno;
      created = true;
      Fd out(::openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!out.ok()) return errno;
      std::vector<Entry> entries;
      int err = 0;
      if (!listEntries(in.get(), entries, err)) return err;
      for (const Entry& child : entries) {
        bool made = false;
        if (int e = copyEntry(in.get(), child.name, out.get(), child.name, childPath(srcPath, child.name),
                              made)) {
          return e;
        }
      }
      keepOwner(out.get(), st);
      if (::fchmod(out.get(), st.st_mode & 07777) != 0) return errno;
      keepTimes(out.get(), st);
      return 0;
    }

    if (S_ISLNK(st.st_mode)) {
      std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1);
      ssize_t n;
      while (true) {
        n = ::readlinkat(srcDir, name.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) < target.size()) break;
        target.resize(target.size() * 2);
      }
      target[static_cast<size_t>(n)] = '\0';
      if (::symlinkat(target.data(), dstDir, dstName.c_str()) != 0) return errno;
      created = true;
      if (root) (void)::fchownat(dstDir, dstName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      (void)::utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW);
      return 0;
    }

    if (S_ISREG(st.st_mode)) {
      Fd in(::openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!in.ok()) return errno;
      Fd out(::openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
      if (!out.ok()) return errno;
      created = true;
      if (int e = copyData(in.get(), out.get(), st.st_size)) return e;
      keepOwner(out.get(), st);
      if (::fchmod(out.get(), st.st_mode & 07777) != 0) return errno;
      keepTimes(out.get(), st);
      return 0;
    }

    // A pipe, socket or device node: make the same kind of node.
    if (::mknodat(dstDir, dstName.c_str(), st.st_mode, st.st_rdev) != 0) return errno;
    created = true;
    if (root) (void)::fchownat(dstDir, dstName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)::fchmodat(dstDir, dstName.c_str(), st.st_mode & 07777, 0);
    return 0;
  }
};

std::optional<FsError> copyOnly(const std::string& from, const std::string& to) {
  Fd srcParent, dstParent;
  std::string srcName, dstName;
  int err = 0;
  if (!openParent(from, srcParent, srcName, err)) return fsError(err, false);
  if (!openParent(to, dstParent, dstName, err)) return fsError(err);
  Copier copier;
  bool created = false;
  err = copier.copyEntry(srcParent.get(), srcName, dstParent.get(), dstName, from, created);
  if (err != 0) {
    // Take away the partial copy; an item that was already at the
    // destination was never ours and stays.
    struct stat st {};
    if (created && ::fstatat(dstParent.get(), dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      Remover cleanup;
      cleanup.removeKnown(dstParent.get(), dstName, to, st);
    }
    return fsError(err);
  }
  return std::nullopt;
}

std::optional<FsError> copyThenRemove(const std::string& from, const std::string& to) {
  if (auto failure = copyOnly(from, to)) return failure;
  if (auto failure = removeItem(from)) return failure;
  return std::nullopt;
}

// Rename without replacing, for file systems that do not know the flag.
std::optional<FsError> renameFallback(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fsError(errno);
  if (S_ISDIR(st.st_mode)) {
    // Reserve the name with an empty folder, then put the folder in its
    // place (a folder may replace an empty folder, nothing else).
    if (::mkdir(to.c_str(), 0700) != 0) return fsError(errno);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int err = errno;
      ::rmdir(to.c_str());
      return fsError(err);
    }
    return std::nullopt;
  }
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    if (::unlink(from.c_str()) != 0) {
      int err = errno;
      ::unlink(to.c_str());
      return fsError(err);
    }
    return std::nullopt;
  }
  int err = errno;
  if (err == EXDEV) return copyThenRemove(from, to);
  if (err == EEXIST || err == ENOENT || err == EACCES || err == ENOTDIR || err == ENAMETOOLONG ||
      err == EROFS || err == ELOOP) {
    return fsError(err);
  }
  // No hard links here: check, then rename.
  struct stat dst {};
  if (::lstat(to.c_str(), &dst) == 0) return fsError(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return fsError(errno);
  return std::nullopt;
}

}  // namespace

std::optional<FsError> removeItem(const std::string& path) {
  if (auto err = fault(Op::Remove, path)) return fsError(*err);
  Fd parent;
  std::string name;
  int err = 0;
  if (!openParent(path, parent, name, err)) return fsError(err, false);
  struct stat st {};
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return fsError(errno, false);
  }
  Remover remover;
  remover.removeKnown(parent.get(), name, path, st);
  return remover.first;
}

bool exists(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  // When it cannot be told (a folder on the way cannot be searched), the
  // item counts as present: a removal is never reported on a guess.
  return errno != ENOENT && errno != ENOTDIR;
}

std::optional<FsError> moveItem(const std::string& from, const std::string& to) {
  if (auto err = fault(Op::Rename, from)) {
    if (*err == EXDEV) return copyThenRemove(from, to);
    return fsError(*err);
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return std::nullopt;
  }
  int err = errno;
  if (err == EXDEV) return copyThenRemove(from, to);
  if (err == ENOSYS || (err == EINVAL && !exists(to))) {
    // The file system may not know "no replace"; EINVAL is also the answer
    // for a folder moved into itself, which the fallback reports again.
    return renameFallback(from, to);
  }
  return fsError(err);
}

std::optional<FsError> copyItem(const std::string& from, const std::string& to) { return copyOnly(from, to); }

void setFaultForTests(FaultHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  if (hook) {
    gHook = std::make_shared<const FaultHook>(std::move(hook));
  } else {
    gHook.reset();
  }
}

}  // namespace platform::fileops
