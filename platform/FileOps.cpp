#include "platform/FileOps.hpp"

#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/TreeWalk.hpp"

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

using tree::Fd;

std::string childPath(const std::string& parent, const std::string& name);

// The injected fault for an entry of a walk; its full path is built only
// when a hook is installed (deep in a tree it is a long text).
std::optional<int> faultAt(Op op, const std::string& dir, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    if (!gHook) return std::nullopt;
  }
  return fault(op, childPath(dir, name));
}

std::string childPath(const std::string& parent, const std::string& name) {
  std::string p = parent;
  if (p.empty() || p.back() != '/') p += '/';
  p += name;
  return p;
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

// Removes a tree like `rm -rf --one-file-system`: folders are emptied and
// then removed; links are removed, never followed; a file system mounted
// inside is left whole (EXDEV), so its parents stay too.
class Remover : public tree::Visitor {
 public:
  std::optional<FsError> first;

  bool enter(int dirFd, const std::string& dir, const std::string& name, const struct stat& st) override {
    if (!atRoot_) {
      if (auto err = faultAt(Op::Remove, dir, name)) {
        note(*err);
        return false;
      }
    }
    atRoot_ = false;
    if (S_ISDIR(st.st_mode)) return true;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) note(errno);
    return false;
  }

  void notOpened(int dirFd, const std::string&, const std::string& name, const struct stat&,
                 int err) override {
    if (err == ENOENT) return;
    if (err == ELOOP || err == ENOTDIR) {
      // Replaced by a link or a file since it was looked at: remove that.
      if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) note(errno);
      return;
    }
    if (err == EXDEV) {
      note(EXDEV);  // another file system: left whole
      return;
    }
    // A folder that cannot be opened may still be empty.
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    note(err, false);
  }

  void leave(int dirFd, const std::string&, const std::string& name, const struct stat&) override {
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno);
  }

  void failed(const std::string&, const std::string&, int err) override { note(err, false); }

  void note(int err, bool writing = true) {
    if (!first) first = fsError(err, writing);
  }

 private:
  bool atRoot_ = true;
};

std::optional<FsError> removeIn(int parentFd, const std::string& dir, const std::string& name) {
  Remover remover;
  if (int err = tree::walk(parentFd, dir, name, remover, true)) remover.note(err);
  return remover.first;
}

// ---- copy road (moves across devices) -------------------------------------

// Copies a tree next to a second cursor that follows the walk on the
// destination side. The destination is always created exclusively: an
// existing item there (a link included) makes the copy fail with EEXIST and
// is left untouched. Stops at the first failure.
class Copier : public tree::Visitor {
 public:
  Copier(int dstParent, std::string dstName) : dstParent_(dstParent), dstName_(std::move(dstName)) {}

  int error = 0;
  bool created = false;  // the destination's root entry was made by this copy

  bool stopped() const override { return error != 0; }

  bool enter(int srcDir, const std::string& dir, const std::string& name, const struct stat& st) override {
    if (auto err = faultAt(Op::Copy, dir, name)) {
      error = *err;
      return false;
    }
    const bool atRoot = !started_;
    started_ = true;
    const int target = atRoot ? dstParent_ : dst_.fd();
    const std::string& targetName = atRoot ? dstName_ : name;

    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(target, targetName.c_str(), 0700) != 0) return fail(errno);
      created |= atRoot;
      const int err = atRoot ? dst_.open(dstParent_, dstName_, false) : dst_.down(name);
      if (err != 0) return fail(err);
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1);
      ssize_t n;
      while (true) {
        n = ::readlinkat(srcDir, name.c_str(), link.data(), link.size());
        if (n < 0) return fail(errno);
        if (static_cast<size_t>(n) < link.size()) break;
        link.resize(link.size() * 2);
      }
      link[static_cast<size_t>(n)] = '\0';
      if (::symlinkat(link.data(), target, targetName.c_str()) != 0) return fail(errno);
      created |= atRoot;
      if (root_) (void)::fchownat(target, targetName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      (void)::utimensat(target, targetName.c_str(), times, AT_SYMLINK_NOFOLLOW);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      Fd in(::openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (!in.ok()) return fail(errno);
      Fd out(::openat(target, targetName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out.ok()) return fail(errno);
      created |= atRoot;
      if (int e = copyData(in.get(), out.get(), st.st_size)) return fail(e);
      keepOwner(out.get(), st);
      if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail(errno);
      keepTimes(out.get(), st);
      return false;
    }
    // A pipe, socket or device node: make the same kind of node.
    if (::mknodat(target, targetName.c_str(), st.st_mode, st.st_rdev) != 0) return fail(errno);
    created |= atRoot;
    if (root_) (void)::fchownat(target, targetName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)::fchmodat(target, targetName.c_str(), st.st_mode & 07777, 0);
    return false;
  }

  void notOpened(int, const std::string&, const std::string&, const struct stat&, int err) override {
    fail(err);
  }

  void leave(int, const std::string&, const std::string&, const struct stat& st) override {
    keepOwner(dst_.fd(), st);
    if (::fchmod(dst_.fd(), st.st_mode & 07777) != 0) {
      fail(errno);
      return;
    }
    keepTimes(dst_.fd(), st);
    if (dst_.depth() > 0) {
      if (int err = dst_.up()) fail(err);
    }
  }

  void failed(const std::string&, const std::string&, int err) override { fail(err); }

 private:
  bool fail(int err) {
    if (error == 0) error = err;
    return false;
  }

  void keepOwner(int fd, const struct stat& st) const {
    if (root_) (void)::fchown(fd, st.st_uid, st.st_gid);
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

  const int dstParent_;
  const std::string dstName_;
  tree::Cursor dst_;
  bool started_ = false;
  const bool root_ = ::geteuid() == 0;
};

std::optional<FsError> copyOnly(const std::string& from, const std::string& to) {
  Fd srcParent, dstParent;
  std::string srcName, dstName;
  int err = 0;
  if (!openParent(from, srcParent, srcName, err)) return fsError(err, false);
  if (!openParent(to, dstParent, dstName, err)) return fsError(err);
  Copier copier(dstParent.get(), dstName);
  struct stat probe {};
  if (::fstatat(srcParent.get(), srcName.c_str(), &probe, AT_SYMLINK_NOFOLLOW) != 0) return fsError(errno, false);
  if (int walkErr = tree::walk(srcParent.get(), parentPath(from), srcName, copier, true)) {
    if (copier.error == 0) copier.error = walkErr;
  }
  if (copier.error != 0) {
    // Take away the partial copy; an item that was already at the
    // destination was never ours and stays.
    if (copier.created) (void)removeIn(dstParent.get(), parentPath(to), dstName);
    return fsError(copier.error);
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
  return removeIn(parent.get(), parentPath(path), name);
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
namespace {

// Opens `rel` below `base` one real folder at a time (never through a link).
Fd openRealFolder(const std::string& base, std::string_view rel) {
  Fd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  while (current.ok() && !rel.empty()) {
    const std::size_t slash = rel.find('/');
    const std::string part(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return Fd();
    current.reset(::openat(current.get(), part.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  }
  return current;
}

}  // namespace

std::vector<ListedEntry> listRealFolder(const std::string& base, std::string_view rel) {
  std::vector<ListedEntry> out;
  Fd folder = openRealFolder(base, rel);
  if (!folder.ok()) return out;
  DIR* dir = ::fdopendir(folder.get());
  if (dir == nullptr) return out;
  (void)folder.release();
  const std::string path = rel.empty() ? base : join(base, rel);
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == ".." || !text::isValidUtf8(name)) continue;
    ListedEntry e;
    e.name = std::string(name);
    e.path = join(path, name);
    if (d->d_type != DT_UNKNOWN) {
      e.isDir = d->d_type == DT_DIR;
    } else {
      struct stat st {};
      if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.isDir = S_ISDIR(st.st_mode);
      } else {
        e.typeKnown = false;
      }
    }
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  return out;
}

bool reachedThroughRealFolders(const std::string& base, std::string_view rel) {
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  const std::size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return true;
  return openRealFolder(base, rel.substr(0, slash)).ok();
}

void setFaultForTests(FaultHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  if (hook) {
    gHook = std::make_shared<const FaultHook>(std::move(hook));
  } else {
    gHook.reset();
  }
}

}  // namespace platform::fileops
