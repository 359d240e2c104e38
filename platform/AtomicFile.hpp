#pragma once
// Writing the program's own files safely: folders private from creation, and
// whole-file replacement that a reader sees either before or after, never
// half written.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Creates `path` and its missing parents, each with mode 0700 from the start
// (no window where one is wider). Existing folders are left as they are.
void makePrivateFolders(const std::string& path);

// Writes every byte to `fd`, retrying short and interrupted writes.
bool writeAll(int fd, std::string_view bytes);

// Replaces `file` with `bytes`: a temporary file in the same folder with
// `mode`, flushed to disk, renamed over the target. The folder must exist.
// Returns false (and leaves the old file) on any failure, with errno set.
bool replaceFile(const std::string& file, std::string_view bytes, mode_t mode = 0600);

// An exclusive advisory lock (flock) on "<file>.lock", created 0600, held
// from construction to destruction; it serializes read-change-write
// sequences of several processes on one file.
class FileLock {
 public:
  explicit FileLock(const std::string& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
