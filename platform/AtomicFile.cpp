/*
 * Creates private folders, replaces whole files and locks them between processes. replaceFile
 * fills a temporary file through writeAll and renames it over the target; it does not create the
 * folder, so makePrivateFolders must come first where the folder may be missing. FileLock is
 * separate, and callers hold it around their own read and replace.
 */
#include "platform/AtomicFile.hpp"

#include "platform/Paths.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void makePrivateFolders(const std::string& path) {
  if (path.empty() || path == "/" || path == ".") return;
  // Parents are tried only on ENOENT; the recursion then creates them from the top down.
  if (::mkdir(path.c_str(), 0700) == 0 || errno != ENOENT) return;
  const std::string parent = parentPath(path);
  if (parent == path) return;
  makePrivateFolders(parent);
  ::mkdir(path.c_str(), 0700);
}

bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, or the loop could run forever.
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool replaceFile(const std::string& file, std::string_view bytes, mode_t mode) {
  const std::string folder = parentPath(file);
  std::string tmpl = join(folder, "." + lastComponent(file) + ".XXXXXX");
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  // mkstemp already creates the file with mode 0600, so other modes need fchmod. The data is
  // flushed before the rename, so a crash cannot leave the new name on unwritten content.
  bool ok = (mode == 0600 || ::fchmod(fd, mode) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int saved = errno;  // the caller may describe the failure
    ::unlink(tmpl.c_str());
    errno = saved;
    return false;
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

FileLock::FileLock(const std::string& file) {
  // The lock sits on a file of its own because replaceFile puts a new inode under the target's
  // name, which a lock on the old one would not cover.
  fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace platform
