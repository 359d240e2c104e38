/*
 * Walks a bundle into a sorted map from relative path to entry and hashes its regular files on
 * several threads. list() gathers names, types, modes and link targets and leaves sha256 empty;
 * digest() then fills the hashes in place. matches() makes a fresh listing, compares the cheap
 * facts first and hashes only when they all agree. Both hashing paths go through digestEach(),
 * whose workers write to separate entries and share one stop flag.
 */
#include "platform/CodeSeal.hpp"

#include "platform/ContentRead.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <vector>

namespace platform::codesign::seal {

namespace {

bool isSignatureFile(const std::string& rel) {
  return rel == kResources || rel == kSignature || rel == kTicket;
}

// Lists one folder; false when it cannot be read or holds something that
// cannot be sealed.
bool listFolder(const std::string& bundle, const std::string& rel, std::vector<std::string>& folders,
                std::map<std::string, Entry>& out) {
  const std::string path = rel.empty() ? bundle : bundle + "/" + rel;
  // O_NOFOLLOW refuses a last component that is a link, the bundle root included, so a folder
  // swapped for a link after it was queued fails the walk.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir() closes it; only the failure branch closes it by
  // hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(child);
    } else if (S_ISREG(st.st_mode)) {
      if (isSignatureFile(child)) continue;
      Entry entry;
      // Drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes
      // 0755.
      entry.mode = st.st_mode & 07777;
      out[child] = entry;
    } else if (S_ISLNK(st.st_mode)) {
      // One spare byte reveals a target that grew since the stat: for a size of 10 the buffer
      // holds 11, so 10 bytes read is complete and 11 may be cut short. Where the size is reported
      // as 0, the buffer holds 256.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlinkat(fd, name.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        ok = false;
        break;
      }
      target.resize(static_cast<std::size_t>(n));
      Entry entry;
      entry.link = true;
      entry.target = target;
      out[child] = entry;
    } else {
      ok = false;  // FIFOs, devices and sockets cannot be sealed
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

std::optional<std::map<std::string, Entry>> list(const std::string& bundle) {
  std::map<std::string, Entry> out;
  // Folders still to visit, starting with the bundle itself as "". Visiting order does not matter,
  // because the map sorts the paths.
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string rel = folders.back();
    folders.pop_back();
    if (!listFolder(bundle, rel, folders, out)) return std::nullopt;
  }
  return out;
}

namespace {

// Digests the regular files of `entries` in parallel; `check` decides about
// each digest and stops the work (returns false) at the first refusal.
template <typename Check>
bool digestEach(const std::string& bundle, std::vector<std::pair<const std::string*, Entry*>>& files,
                Check check) {
  std::atomic<bool> ok{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        // Relaxed order is enough: the flag only saves work, and parallel_for
                        // waits for its tasks before the final load.
                        if (!ok.load(std::memory_order_relaxed)) return;
                        auto d = sha256OfFile(bundle + "/" + *files[i].first);
                        if (!d || !check(*files[i].first, *d)) {
                          ok.store(false, std::memory_order_relaxed);
                          return;
                        }
                        // No lock is needed, since each index points to a different map entry and
                        // the map itself is not changed.
                        files[i].second->sha256 = std::move(*d);
                      }
                    });
  return ok.load();
}

}  // namespace

bool digest(const std::string& bundle, std::map<std::string, Entry>& entries) {
  std::vector<std::pair<const std::string*, Entry*>> files;
  for (auto& [rel, entry] : entries)
    if (!entry.link) files.emplace_back(&rel, &entry);
  return digestEach(bundle, files, [](const std::string&, const std::string&) { return true; });
}

bool matches(const std::string& bundle, const std::map<std::string, Entry>& sealed) {
  auto found = list(bundle);
  // Equal sizes, together with every found path being present in `sealed`, prove that neither side
  // has extras.
  if (!found || found->size() != sealed.size()) return false;
  std::vector<std::pair<const std::string*, Entry*>> files;
  for (auto& [rel, entry] : *found) {
    const auto it = sealed.find(rel);
    if (it == sealed.end() || it->second.link != entry.link) return false;
    if (entry.link) {
      if (entry.target != it->second.target) return false;
    } else {
      if (entry.mode != it->second.mode) return false;
      files.emplace_back(&rel, &entry);
    }
  }
  return digestEach(bundle, files, [&](const std::string& rel, const std::string& d) {
    // at() cannot throw here, as the loop above found each of these paths in `sealed`.
    return sealed.at(rel).sha256 == d;
  });
}

}  // namespace platform::codesign::seal
