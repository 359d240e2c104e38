#include "platform/Trash.hpp"

#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::trash {

namespace {
// How many names are tried before giving up on a crowded Trash.
constexpr int kMaxCandidates = 10000;
}  // namespace

std::optional<EntryIdentity> identityOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  EntryIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(st.st_mtim.tv_sec), std::int64_t{1000000000}, &ns) ||
      __builtin_add_overflow(ns, static_cast<std::int64_t>(st.st_mtim.tv_nsec), &ns)) {
    ns = st.st_mtim.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  id.mtimeNs = ns;
  return id;
}

std::string folder() { return join(homeDir(), ".Trash"); }

FsError linkedTrashError() {
  FsError e = fsError(ENOTDIR);
  e.description = "La Corbeille (~/.Trash) n’est pas un vrai dossier : rien n’y est déplacé.";
  return e;
}

std::optional<FsError> ensureFolder() {
  std::string dir = folder();
  if (::mkdir(dir.c_str(), 0700) == 0) return std::nullopt;
  int err = errno;
  if (err == EEXIST) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return linkedTrashError();
  }
  return fsError(err);
}

std::string candidateName(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  std::string_view stem = name;
  std::string_view ext;
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);  // with its dot
  }
  std::string out(stem);
  out += ' ';
  out += std::to_string(n);
  out += ext;
  return out;
}

TrashResult trashItem(const std::string& path) {
  TrashResult result;
  std::string name = lastComponent(path);
  if (name.empty() || name == "." || name == "..") {
    result.error = fsError(EINVAL);
    return result;
  }
  if (auto err = ensureFolder()) {
    result.error = err;
    return result;
  }
  std::string dir = folder();
  for (int n = 1; n <= kMaxCandidates; ++n) {
    std::string dest = join(dir, candidateName(name, n));
    auto err = fileops::moveItem(path, dest);
    if (!err) {
      result.path = dest;
      result.identity = identityOf(dest);
      return result;
    }
    if (err->posix != EEXIST) {
      result.error = err;
      return result;
    }
  }
  result.error = fsError(EEXIST);
  return result;
}

std::optional<FsError> emptyTrash() {
  std::string dir = folder();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP || errno == ENOTDIR) return linkedTrashError();
    return fsError(errno, false);
  }
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    ::close(fd);
    return fsError(err, false);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
    errno = 0;
  }
  int listErr = errno;
  ::closedir(d);
  std::optional<FsError> first;
  if (listErr != 0) first = fsError(listErr, false);
  for (const std::string& n : names) {
    auto err = fileops::removeItem(join(dir, n));
    if (err && !isMissing(*err) && !first) first = err;
  }
  return first;
}

}  // namespace platform::trash
