/*
 * Finds the top folder of the file system holding a folder, finds or makes the user's Trash there,
 * and tells which top folder a Trash path belongs to. Both directions share the checks in
 * userTrashAt and sharedTrashAt, which work from open folder descriptors, so each step starts from
 * a folder already opened instead of a path looked up again. Only trashOf can create folders, and
 * just when asked to. No result is kept between calls.
 */
#include "platform/TrashVolume.hpp"

#include "platform/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::trash::volume {

namespace {

// Which file system and which mount a folder is on.
struct MountKey {
  unsigned long long device = 0;
  std::uint64_t mount = 0;
  bool mountKnown = false;
};

std::optional<MountKey> keyOf(const std::string& path) {
  MountKey key;
#ifdef STX_MNT_ID
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STX_TYPE | STX_MNT_ID, &sx) == 0) {
    key.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    key.mountKnown = (sx.stx_mask & STX_MNT_ID) != 0;
    key.mount = sx.stx_mnt_id;
    return key;
  }
#endif
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  key.device = st.st_dev;
  return key;
}

// A mount id counts only when both sides know theirs; if either does not, equal device numbers are
// enough.
bool sameMount(const MountKey& a, const MountKey& b) {
  if (a.device != b.device) return false;
  return !(a.mountKnown && b.mountKnown) || a.mount == b.mount;
}

std::string uidText() { return std::to_string(static_cast<unsigned long long>(::getuid())); }

int openFolderAt(int dir, const char* name) {
  return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// A folder `name` inside `dir` that is a real folder on the same file system;
// with `make`, made 0700 when missing. `owned` also asks that it be the
// user's own.
bool realFolderAt(int dir, const char* name, bool make, bool owned, bool missingIsFine) {
  struct stat parent {};
  if (::fstat(dir, &parent) != 0) return false;
  // EEXIST is no failure here: whatever already bears the name is judged by the status read below.
  if (make && ::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return !make && missingIsFine && errno == ENOENT;
  if (!S_ISDIR(st.st_mode) || st.st_dev != parent.st_dev) return false;
  return !owned || st.st_uid == ::getuid();
}

// The user's Trash `name` inside the folder `dir`: a real folder owned by
// the user with real "files" and "info" folders (made with `make`; without,
// "info" may be missing).
bool userTrashAt(int dir, const std::string& name, bool make) {
  // Ownership is asked of this folder only; "files" and "info" need just be real folders on its
  // file system.
  if (!realFolderAt(dir, name.c_str(), make, true, false)) return false;
  const int root = openFolderAt(dir, name.c_str());
  if (root < 0) return false;
  const bool ok = realFolderAt(root, "files", make, false, false) && realFolderAt(root, "info", make, false, true);
  ::close(root);
  return ok;
}

// "$topdir/.Trash" as the administrator's shared Trash: a real folder with
// the sticky bit, on the file system of `top`.
bool sharedTrashAt(int top) {
  struct stat parent {}, st {};
  return ::fstat(top, &parent) == 0 && ::fstatat(top, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_dev == parent.st_dev;
}

// topdirOf gives "" for an empty path, so without the first test "" would pass as a mount point.
bool isMountPoint(const std::string& folder) { return !folder.empty() && topdirOf(folder) == folder; }

}  // namespace

std::string topdirOf(const std::string& folder) {
  std::optional<MountKey> key = keyOf(folder);
  if (!key) return {};
  std::string top = folder;
  // With a file system mounted at /mnt/usb, /mnt/usb/a/b climbs to /mnt/usb/a and /mnt/usb, then
  // stops because /mnt has another device number. A parent that cannot be read ends the climb too.
  while (top.size() > 1) {
    const std::string up = parentPath(top);
    const std::optional<MountKey> upKey = keyOf(up);
    if (!upKey || !sameMount(*upKey, *key)) break;
    top = up;
  }
  return top;
}

std::optional<std::string> trashOf(const std::string& topdir, bool make) {
  const int top = ::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (top < 0) return std::nullopt;
  const std::string uid = uidText();
  std::optional<std::string> found;
  // The shared Trash is tried first; if it or the user's folder in it fails a check, `found` stays
  // empty and ".Trash-<uid>" is tried.
  if (sharedTrashAt(top)) {
    const int shared = openFolderAt(top, ".Trash");
    if (shared >= 0) {
      if (userTrashAt(shared, uid, make)) found = join(join(topdir, ".Trash"), uid);
      ::close(shared);
    }
  }
  if (!found && userTrashAt(top, ".Trash-" + uid, make)) found = join(topdir, ".Trash-" + uid);
  ::close(top);
  return found;
}

std::string topdirOfTrash(const std::string& root) {
  const std::string uid = uidText();
  const std::string name = lastComponent(root);
  const std::string up = parentPath(root);
  std::string topdir;
  bool shared = false;
  // For uid 1000, /mnt/usb/.Trash-1000 lies one level below its top folder and
  // /mnt/usb/.Trash/1000 two, so both give /mnt/usb.
  if (name == ".Trash-" + uid) {
    topdir = up;
  } else if (name == uid && lastComponent(up) == ".Trash") {
    topdir = parentPath(up);
    shared = true;
  } else {
    return {};
  }
  // A folder with a fitting name deeper in the file system is refused here, since topdirOf climbs
  // past its parent.
  if (!isMountPoint(topdir)) return {};
  const int top = ::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (top < 0) return {};
  bool ok = false;
  if (!shared) {
    ok = userTrashAt(top, name, false);
  } else if (sharedTrashAt(top)) {
    const int dir = openFolderAt(top, ".Trash");
    if (dir >= 0) {
      ok = userTrashAt(dir, name, false);
      ::close(dir);
    }
  }
  ::close(top);
  return ok ? topdir : std::string();
}

bool isVolumeTrash(const std::string& root) { return !topdirOfTrash(root).empty(); }

std::optional<unsigned long long> deviceOf(const std::string& path) {
  std::string p = path;
  for (;;) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return static_cast<unsigned long long>(st.st_dev);
    // A missing /mnt/usb/new/file is retried as /mnt/usb/new, then /mnt/usb; "/" or a name without
    // a slash is the last try.
    if (p.size() <= 1 || p.find('/') == std::string::npos) return std::nullopt;
    p = parentPath(p);
  }
}

}  // namespace platform::trash::volume
