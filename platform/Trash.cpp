/*
 * Moves items into the home Trash or a volume's Trash, and measures and empties those Trashes.
 * trashItem turns the path into an absolute one, lets placeFor choose the Trash, claims a name by
 * creating its info file exclusively, then moves the item and withdraws the info file if nothing
 * arrived. reserve and release use the same claim for an item that another party moves. Emptying
 * runs from bins through emptyBin, and removes items before info files so that an item left behind
 * keeps its record. The shared state is on disk, where other programs can change it at any moment,
 * so folders are checked again just before use.
 */
#include "platform/Trash.hpp"

#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/TrashVolume.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <limits>

namespace platform::trash {

namespace {
// How many names are tried before giving up on a crowded Trash.
constexpr int kMaxCandidates = 10000;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// lstat looks at the entry itself, so a link to a folder does not pass.
bool isRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts as something, which keeps its name from being reused. Any lstat failure,
// not just a missing entry, counts as nothing.
bool somethingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Opens a real folder (never a link) for the *at functions; -1 with errno.
int openFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Makes `path` a folder (0700) unless one is there; a link or anything else
// at its place is an error.
std::optional<FsError> makeFolder(const std::string& path) {
  // Creating first and looking only on EEXIST leaves no gap between a test and the creation, and
  // lets two programs create the same folder at once.
  if (::mkdir(path.c_str(), 0700) == 0) return std::nullopt;
  const int err = errno;
  if (err == EEXIST) {
    if (isRealFolder(path)) return std::nullopt;
    return linkedTrashError();
  }
  return fsError(err);
}

// The names inside the real folder `dir` (not "." nor ".."); the listing's
// failure in `failure`. A folder that cannot be opened lists nothing.
std::vector<std::string> namesIn(const std::string& dir, int& failure) {
  std::vector<std::string> names;
  failure = 0;
  const int fd = openFolder(dir);
  if (fd < 0) {
    failure = errno;
    return names;
  }
  // On success the stream owns fd and closedir closes it, so only the failure branch closes fd
  // directly.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    failure = errno;
    ::close(fd);
    return names;
  }
  // readdir returns null both at the end and on an error. Clearing errno before each call is what
  // tells them apart, and it is read before closedir can change it.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    errno = 0;
  }
  failure = errno;
  ::closedir(d);
  return names;
}

// Writes <info>/<name>.trashinfo, creating it exclusively and never through
// a link. EEXIST when the name is taken. `pathText` is what its "Path=" names.
std::optional<FsError> writeInfo(const std::string& info, const std::string& name, const std::string& pathText) {
  // The folder stays open throughout, so the creation and a later unlinkat act on the same folder
  // even if its path is changed meanwhile.
  const int dir = openFolder(info);
  if (dir < 0) {
    const int err = errno;
    // Opening a link in place of the folder can report either code, depending on which open flag
    // is checked first, so both mean that this is no real folder.
    return err == ELOOP || err == ENOTDIR ? linkedTrashError() : fsError(err);
  }
  const std::string file = name + std::string(kInfoSuffix);
  // O_EXCL makes this the claim on the name: of two programs trying the same one, a single one
  // succeeds and the other gets EEXIST.
  const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    ::close(dir);
    return fsError(err);
  }
  const std::string text = infoText(pathText, static_cast<std::int64_t>(std::time(nullptr)));
  std::size_t written = 0;
  int err = 0;
  // write may accept only part of the text, so the loop continues from the bytes already written
  // and retries after a signal.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // close can report a write error that was held back, so its result counts too, unless an earlier
  // error is already kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  // A half-written info file is withdrawn, which also frees the name it claimed.
  if (err != 0) ::unlinkat(dir, file.c_str(), 0);
  ::close(dir);
  if (err != 0) return fsError(err);
  return std::nullopt;
}

// Removes <info>/<name>.trashinfo when it is a file there.
void removeInfo(const std::string& info, const std::string& name) {
  const int dir = openFolder(info);
  // Failures are ignored here: callers are tidying up and have their own result to report.
  if (dir < 0) return;
  const std::string file = name + std::string(kInfoSuffix);
  struct stat st {};
  if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    ::unlinkat(dir, file.c_str(), 0);
  }
  ::close(dir);
}

// The item's path as an absolute path for its info file.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return standardize(path);
  char cwd[4096];
  // Without a readable working directory the path stays relative.
  if (::getcwd(cwd, sizeof cwd) == nullptr) return standardize(path);
  return standardize(join(cwd, path));
}

// Removes every entry of the real folder `dir`; remembers the first failure.
void emptyFolder(const std::string& dir, std::optional<FsError>& first) {
  int listErr = 0;
  // The names are all collected before the first removal, so deleting entries cannot disturb the
  // listing.
  const std::vector<std::string> names = namesIn(dir, listErr);
  if (listErr != 0 && listErr != ENOENT && !first) first = fsError(listErr, false);
  for (const std::string& n : names) {
    // An entry that vanished in the meantime is no failure, and a real failure does not stop the
    // others from being removed.
    auto err = fileops::removeItem(join(dir, n));
    if (err && !isMissing(*err) && !first) first = err;
  }
}

// Where one item goes: the home Trash, or the Trash of the item's own file
// system (its mount point in `topdir`) with the item's path there relative to
// that mount point, as the desktop's other clients write it.
struct Place {
  std::string root;
  std::string topdir;    // empty for the home Trash
  std::string pathText;  // what the info file's "Path=" names
};

Place placeFor(const std::string& original) {
  // The default answer: each check below that fails or stays uncertain returns the home Trash with
  // the absolute path.
  Place home{homeTrash(), {}, original};
  const std::string name = lastComponent(original);
  // Only the parent is resolved. The last name is added back unresolved, so an item that is a link
  // is placed by where the link lies, not by where it points.
  const std::string parentReal = resolve(parentPath(original));
  struct stat parent {};
  if (::stat(parentReal.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return home;
  const auto homeDevice = volume::deviceOf(homeTrash());
  if (!homeDevice || *homeDevice == static_cast<unsigned long long>(parent.st_dev)) return home;
  const std::string topdir = volume::topdirOf(parentReal);
  if (topdir.empty()) return home;
  const std::string real = join(parentReal, name);
  // The item holding its own file system's Trash never goes into it.
  if (!isInside(real, topdir) || real == topdir) return home;
  const auto root = volume::trashOf(topdir, true);
  // A Trash, or a folder that contains it, cannot be moved into itself.
  if (!root || *root == real || isInside(*root, real)) return home;
  // For a mount point "/media/usb" and an item "/media/usb/docs/a.txt" this gives "docs/a.txt".
  // The root "/" is its own separator, so just one character is dropped there.
  return Place{*root, topdir, topdir == "/" ? real.substr(1) : real.substr(topdir.size() + 1)};
}

// Empties "files" and "info" of the Trash at `root` and its
// "directorysizes"; the info files of items still there stay with them.
void emptyTrashAt(const std::string& root, std::optional<FsError>& first) {
  const std::string files = join(root, "files");
  const std::string info = join(root, "info");
  // Both folders are checked before anything is removed, so a link in place of "info" also keeps
  // "files" untouched. A missing folder passes.
  for (const std::string& sub : {files, info}) {
    struct stat st {};
    if (::lstat(sub.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (!first) first = linkedTrashError();
      return;
    }
  }
  // Items go first: the loop below decides from what is still in "files" which info files must
  // stay.
  emptyFolder(files, first);
  int listErr = 0;
  for (const std::string& n : namesIn(info, listErr)) {
    // "a.txt.trashinfo" has 15 characters and the suffix 10, so "a.txt" is looked up in "files"
    // and the info file is kept if it is still there. A file named just ".trashinfo" has no item
    // name and is removed.
    if (n.size() > kInfoSuffix.size() && n.compare(n.size() - kInfoSuffix.size(), kInfoSuffix.size(), kInfoSuffix) == 0 &&
        somethingAt(join(files, n.substr(0, n.size() - kInfoSuffix.size())))) {
      continue;
    }
    auto err = fileops::removeItem(join(info, n));
    if (err && !isMissing(*err) && !first) first = err;
  }
  const std::string sizes = join(root, "directorysizes");
  struct stat st {};
  if (::lstat(sizes.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(sizes.c_str());
}

}  // namespace

std::optional<EntryIdentity> identityOf(const std::string& path) {
  struct statx st {};
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return std::nullopt;
  }
  const auto nanoseconds = [](const statx_timestamp& t) {
    std::int64_t ns = 0;
    // A 64-bit count of nanoseconds reaches about 292 years either side of 1970. Times beyond that
    // are pinned to the nearest end instead of wrapping round.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(t.tv_sec), std::int64_t{1000000000}, &ns) ||
        __builtin_add_overflow(ns, static_cast<std::int64_t>(t.tv_nsec), &ns)) {
      ns = t.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return ns;
  };
  EntryIdentity id;
  id.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
  id.inode = static_cast<std::uint64_t>(st.stx_ino);
  id.size = static_cast<std::int64_t>(st.stx_size);
  id.mtimeNs = nanoseconds(st.stx_mtime);
  // The mask tells whether the file system really gave a birth time; without it birthNs stays
  // empty and sameEntry relies on device and inode.
  if ((st.stx_mask & STATX_BTIME) != 0) id.birthNs = nanoseconds(st.stx_btime);
  return id;
}

bool sameEntry(const EntryIdentity& recorded, const EntryIdentity& now) {
  if (recorded.device != now.device || recorded.inode != now.inode) return false;
  // A missing birth time on either side cannot contradict the match, so the inode decides alone.
  return !recorded.birthNs || !now.birthNs || *recorded.birthNs == *now.birthNs;
}

std::string homeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return join(standardize(data), "Trash");
  return join(homeDir(), ".local/share/Trash");
}

std::string folder() { return join(homeTrash(), "files"); }

std::string infoFolder() { return join(homeTrash(), "info"); }

std::string earlierFolder() { return join(homeDir(), ".Trash"); }

std::vector<Bin> bins(const std::vector<std::string>& volumeTrashes) {
  std::vector<Bin> out{Bin{homeTrash(), folder(), false}};
  if (isRealFolder(earlierFolder())) out.push_back(Bin{earlierFolder(), earlierFolder(), true});
  for (const std::string& named : volumeTrashes) {
    // Resolving before the comparison makes two spellings of one volume Trash, for example through
    // a link, end up as a single bin.
    const std::string root = resolve(named);
    if (std::any_of(out.begin(), out.end(), [&root](const Bin& b) { return b.root == root; })) continue;
    if (volume::isVolumeTrash(root)) out.push_back(Bin{root, join(root, "files"), false});
  }
  return out;
}

std::int64_t measure(const std::vector<Bin>& bins, const std::function<std::int64_t(const std::string&)>& size) {
  std::int64_t total = 0;
  for (const Bin& bin : bins) {
    const std::int64_t part = size(bin.items);
    // A size of zero or below adds nothing, so a negative result cannot reduce the total. An
    // overflow sets the total to the maximum, where further parts keep it.
    if (part > 0 && __builtin_add_overflow(total, part, &total)) total = std::numeric_limits<std::int64_t>::max();
  }
  return total;
}

// The bin may have been listed some time ago, so its root is checked again here. An earlier or
// volume Trash that no longer qualifies is skipped without an error.
std::optional<FsError> emptyBin(const Bin& bin) {
  std::optional<FsError> first;
  if (bin.earlier) {
    // While it is a real folder: a link planted there is left alone.
    if (isRealFolder(bin.root)) emptyFolder(bin.root, first);
    return first;
  }
  if (bin.root != homeTrash()) {
    if (volume::isVolumeTrash(bin.root)) emptyTrashAt(bin.root, first);
    return first;
  }
  // The folder is opened only to learn what is there: errno separates a link or other file from a
  // missing Trash, which counts as empty.
  const int fd = openFolder(bin.root);
  if (fd >= 0) {
    ::close(fd);
    emptyTrashAt(bin.root, first);
  } else if (errno == ELOOP || errno == ENOTDIR) {
    first = linkedTrashError();
  } else if (errno != ENOENT) {
    first = fsError(errno, false);
  }
  return first;
}

FsError linkedTrashError() {
  FsError e = fsError(ENOTDIR);
  std::string shown = homeTrash();
  const std::string home = homeDir();
  // With "/" as home, cutting its one character would also take the separator and give "~.local",
  // so the path is shown in full.
  if (home != "/" && isInside(shown, home)) shown = "~" + shown.substr(home.size());
  e.description = "La Corbeille (" + shown + ") n’est pas un vrai dossier : rien n’y est déplacé.";
  return e;
}

std::optional<FsError> ensureFolder() {
  const std::string trash = homeTrash();
  if (!somethingAt(trash)) {
    // The data folder and its parents, 0700 where missing.
    std::string parent = parentPath(trash);
    std::vector<std::string> missing;
    // Climbs from the parent to the first place that exists, so the deepest folder is listed
    // first. The next loop runs backwards: if ".local/share" and ".local" are missing, ".local" is
    // made before "share".
    for (std::string p = parent; p.size() > 1 && !somethingAt(p); p = parentPath(p)) missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      // EEXIST is accepted because another program may have created the folder since the check.
      if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fsError(errno);
    }
  }
  if (auto err = makeFolder(trash)) return err;
  if (auto err = makeFolder(folder())) return err;
  return makeFolder(infoFolder());
}

std::string candidateName(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  std::string_view stem = name;
  std::string_view ext;
  size_t dot = name.rfind('.');
  // Only the last dot counts, and it needs text on both sides: "archive.tar.gz" gives "archive.tar
  // 2.gz", while "notes." gives "notes. 2".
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

std::string percentEncode(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    // Works on bytes, not characters, so "é" (C3 A9) becomes "%C3%A9". The unsigned value keeps
    // both hex indexes between 0 and 15.
    const auto u = static_cast<unsigned char>(c);
    const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                      u == '_' || u == '.' || u == '~' || u == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::string infoText(const std::string& originalPath, std::int64_t deleted) {
  const std::time_t t = static_cast<std::time_t>(deleted);
  std::tm local {};
  // The preset date stays if the moment cannot be converted to local time, so the field is never
  // empty.
  char date[32] = "1970-01-01T00:00:00";
  if (::localtime_r(&t, &local) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + percentEncode(originalPath) + "\nDeletionDate=" + date + "\n";
}

std::optional<Reservation> reserve(const std::string& originalPath,
                                   const std::function<std::string(int)>& candidate) {
  // ensureFolder returns an error or nothing, so a value here means that the Trash is unusable.
  if (ensureFolder()) return std::nullopt;
  const std::string files = folder();
  for (int n = 1; n <= kMaxCandidates; ++n) {
    const std::string name = candidate(n);
    // The name comes from the caller's function and must be a single component, or the item would
    // land outside "files". Such a name ends the search instead of moving on to the next.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    if (somethingAt(join(files, name))) continue;
    auto err = writeInfo(infoFolder(), name, absolutePath(originalPath));
    if (!err) return Reservation{name, join(files, name)};
    // EEXIST means the name is taken in "info" alone, so the next number is tried; any other error
    // would recur and ends the search.
    if (err->posix != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void release(const Reservation& reservation) { removeInfo(infoFolder(), reservation.name); }

std::string volumeTrashHolding(const std::string& entryPath) {
  const std::string standardized = standardize(entryPath);
  const std::string name = lastComponent(standardized);
  if (name.empty() || name == "." || name == ".." || standardized.front() != '/') return {};
  // The containing folder is resolved but the entry is not, so the answer is the same after the
  // entry has left.
  const std::string files = resolve(parentPath(standardized));
  if (lastComponent(files) != "files") return {};
  const std::string root = parentPath(files);
  return volume::isVolumeTrash(root) ? root : std::string();
}

bool isVolumeTrashPlace(const std::string& path) {
  const std::string name = lastComponent(path);
  if (name == ".Trash") {
    // The shared one only counts at a mount point; a plain folder of that
    // name elsewhere is anybody's.
    const std::string top = parentPath(path);
    struct stat st {};
    // The sticky bit is required as well: it marks a folder where users can add entries but not
    // remove each other's.
    return volume::topdirOf(top) == top && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & S_ISVTX) != 0;
  }
  if (name == "files" || name == "info") return volume::isVolumeTrash(parentPath(path));
  // A volume's Trash either has a name starting with ".Trash" or lies directly inside a ".Trash"
  // folder. Other paths are turned away here, before the volume check.
  if (name.rfind(".Trash", 0) != 0 && lastComponent(parentPath(path)) != ".Trash") return false;
  return volume::isVolumeTrash(path);
}

void forgetInfo(const std::string& trashedPath) {
  const std::string standardized = standardize(trashedPath);
  const std::string name = lastComponent(standardized);
  if (name.empty() || name == "." || name == "..") return;
  // Both sides are resolved, so a path that reaches the home Trash through a link still matches.
  if (resolve(parentPath(standardized)) == resolve(folder())) {
    removeInfo(infoFolder(), name);
    return;
  }
  const std::string root = volumeTrashHolding(standardized);
  if (!root.empty()) removeInfo(join(root, "info"), name);
}

TrashResult trashItem(const std::string& path) {
  TrashResult result;
  std::string name = lastComponent(path);
  if (name.empty() || name == "." || name == "..") {
    result.error = fsError(EINVAL);
    return result;
  }
  const std::string original = absolutePath(path);
  const Place place = placeFor(original);
  // An empty topdir means the home Trash, the only one whose folders are created here.
  if (place.topdir.empty()) {
    if (auto err = ensureFolder()) {
      result.error = err;
      return result;
    }
  }
  const std::string files = join(place.root, "files");
  const std::string info = join(place.root, "info");
  for (int n = 1; n <= kMaxCandidates; ++n) {
    const std::string candidate = candidateName(name, n);
    const std::string dest = join(files, candidate);
    if (somethingAt(dest)) continue;
    // The info file comes before the move, so the name is claimed first and the item's origin is
    // on record by the time it arrives.
    if (auto err = writeInfo(info, candidate, place.pathText)) {
      if (err->posix == EEXIST) continue;  // taken in info only
      result.error = err;
      return result;
    }
    auto err = fileops::moveItem(path, dest);
    if (!err) {
      result.path = dest;
      // Read straight after the move, so that it describes the entry that has just arrived.
      result.identity = identityOf(dest);
      return result;
    }
    // The copy may be complete with the source left (it could not be
    // removed): then the entry stays and so does its info file.
    if (err->posix == EEXIST || !somethingAt(dest)) removeInfo(info, candidate);
    // EEXIST means another program filled "files" under this name after the check above: the claim
    // has been withdrawn and the next number is tried. Any other error ends the attempt.
    if (err->posix != EEXIST) {
      result.error = err;
      return result;
    }
  }
  // Reached only when all 10000 names were taken.
  result.error = fsError(EEXIST);
  return result;
}

std::optional<FsError> emptyTrash(const std::vector<std::string>& volumeTrashes) {
  std::optional<FsError> first;
  for (const Bin& bin : bins(volumeTrashes)) {
    // A failing bin does not keep the following ones from being emptied.
    auto err = emptyBin(bin);
    if (err && !first) first = err;
  }
  return first;
}

}  // namespace platform::trash
