#include "space/ClutterScanner.hpp"

#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"

#include <openssl/rand.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <dirent.h>
#include <fts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <unordered_set>
#include <utility>

namespace ClutterScanner {

// ---------------------------------------------------------------- records

UUID UUID::random() { return UUID{platform::randomUuid()}; }

std::string UUID::string() const { return platform::uuidString(bytes); }

std::optional<Date> accessDate(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kYear2000 = 946'684'800;
  if (seconds < kYear2000 || (seconds == kYear2000 && nanoseconds <= 0)) return std::nullopt;
  return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds) +
                                                          std::chrono::nanoseconds(nanoseconds))};
}

namespace {
std::optional<Date> accessOf(const struct stat& st) {
  return accessDate(st.st_atim.tv_sec, st.st_atim.tv_nsec);
}
}  // namespace

// ---------------------------------------------------------------- tables

std::atomic<bool> forceRoots{false};

const std::set<std::string, std::less<>> skipNames = {
    "node_modules", ".git", ".build", "build", "DerivedData", "Pods",
    ".next",        "dist", "venv",   ".venv", "__pycache__"};

const std::set<std::string, std::less<>> packageExtensions = {
    "pages",     "key",          "numbers", "rtfd",  "xcodeproj",  "xcworkspace", "playground",
    "sparsebundle", "band",      "logicx",  "scptd", "lproj",      "nib",         "storyboardc",
    "xcdatamodeld", "mlmodelc",  "docarchive", "mdimporter", "qlgenerator", "pkg", "mpkg"};

const std::set<std::string, std::less<>> skipExtensions = {
    "app",       "photoslibrary", "musiclibrary", "tvlibrary", "imovielibrary", "fcpbundle",
    "framework", "bundle",        "xcarchive",    "xcassets",  "plugin",        "kext"};

std::string lowerExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::vector<std::string> roots() {
  if (!DiskAccess::granted() && !forceRoots.load()) return {};
  const std::string home = Files::home();
  std::vector<std::string> out;
  for (const char* name : {"Desktop", "Documents", "Downloads", "Movies", "Pictures"}) {
    out.push_back(platform::join(home, name));
  }
  return out;
}

// ---------------------------------------------------------------- entries

std::size_t EntryIdHash::operator()(const EntryId& id) const noexcept {
  std::size_t h = std::hash<std::string>{}(id.name);
  h ^= std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.folder)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.dev)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::optional<EntryId> entryId(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  std::string entry = path;
  if (S_ISLNK(st.st_mode)) {
    // A link is not the entry itself: the entry is where it leads.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    entry = real;
    std::free(real);
  }
  const std::string name = platform::lastComponent(entry);
  if (name.empty()) return std::nullopt;
  struct stat folder;
  // stat follows every link of the folder's path, as opening the file does.
  if (::stat(platform::parentPath(entry).c_str(), &folder) != 0) return std::nullopt;
  return EntryId{folder.st_dev, folder.st_ino, name};
}

namespace {

struct Found {
  FoundFile file;
  EntryId id;
};

struct Listed {
  std::string name;
  bool isDir = false;
};

// A folder's direct entries in listing order, hidden ones included, each
// with its own directory flag (a link is not a directory). A listing that
// fails counts as empty.
std::vector<Listed> list(const std::string& folder) {
  std::vector<Listed> out;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (true) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) out.clear();
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Listed item{d->d_name, false};
    if (d->d_type == DT_DIR) {
      item.isDir = true;
    } else if (d->d_type == DT_UNKNOWN) {
      struct stat st;
      const std::string path = platform::join(folder, item.name);
      item.isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(item));
  }
  ::closedir(dir);
  return out;
}

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// One job: a physical walk of one folder that never changes directory and
// never enters another volume. Files come with the identity of their entry,
// taken from the status of the folder the walk already holds.
void walkJob(const std::string& folder, std::int64_t minSize, const platform::Cancel& cancel,
             std::vector<Found>& out) {
  std::string copy = folder;
  char* paths[] = {copy.data(), nullptr};
  FTS* fts = fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
  if (fts == nullptr) return;
  const std::string folderName = platform::lastComponent(folder);
  while (FTSENT* e = fts_read(fts)) {
    switch (e->fts_info) {
      case FTS_D: {
        if (cancel.cancelled()) {
          fts_close(fts);
          return;
        }
        const std::string_view name = e->fts_level == FTS_ROOTLEVEL
                                          ? std::string_view(folderName)
                                          : std::string_view(e->fts_name, e->fts_namelen);
        const std::string ext = lowerExtension(name);
        const bool deep = e->fts_level >= 1;
        const bool skip = (deep && hidden(name)) || skipNames.count(name) != 0 ||
                          skipExtensions.count(ext) != 0 || (deep && packageExtensions.count(ext) != 0);
        if (skip) fts_set(fts, e, FTS_SKIP);
        break;
      }
      case FTS_F: {
        const struct stat* st = e->fts_statp;
        if (st == nullptr || e->fts_name[0] == '.' || st->st_size < minSize) break;
        const FTSENT* parent = e->fts_parent;
        if (parent == nullptr || parent->fts_statp == nullptr) break;
        out.push_back(Found{FoundFile{e->fts_path, static_cast<std::int64_t>(st->st_size), accessOf(*st)},
                            EntryId{parent->fts_statp->st_dev, parent->fts_statp->st_ino,
                                    std::string(e->fts_name, e->fts_namelen)}});
        break;
      }
      default:
        // Links, folders on the way up, unreadable folders, cycles and
        // entries without status.
        break;
    }
  }
  fts_close(fts);
}

}  // namespace

std::vector<FoundFile> collect(std::int64_t minSize, const platform::Cancel& cancel) {
  // The jobs: the visible folders directly in the roots, each folder once
  // even when two roots lead to it.
  std::vector<std::string> jobs;
  {
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& root : roots()) {
      for (const Listed& item : list(root)) {
        if (hidden(item.name) || !item.isDir) continue;
        const std::string path = platform::join(root, item.name);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
          if (!seen.emplace(st.st_dev, st.st_ino).second) continue;
        }
        jobs.push_back(path);
      }
    }
  }

  // Each job fills its own slot; the slots are joined in job order, so the
  // list comes out the same whichever job the threads finish first.
  std::vector<std::vector<Found>> perJob(jobs.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, jobs.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) walkJob(jobs[i], minSize, cancel, perJob[i]);
      },
      tbb::simple_partitioner());
  if (cancel.cancelled()) return {};  // a partial list would pass for the disk's
  std::vector<Found> found;
  for (std::vector<Found>& mine : perJob) {
    found.insert(found.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }

  // The files directly in the roots. Only regular files count: a link
  // would stand for a file that is listed, or not, somewhere else.
  for (const std::string& root : roots()) {
    struct stat folder;
    if (::stat(root.c_str(), &folder) != 0) continue;
    for (const Listed& item : list(root)) {
      if (item.isDir || hidden(item.name)) continue;
      const std::string path = platform::join(root, item.name);
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (st.st_size < minSize) continue;
      found.push_back(Found{FoundFile{path, static_cast<std::int64_t>(st.st_size), accessOf(st)},
                            EntryId{folder.st_dev, folder.st_ino, item.name}});
    }
  }

  // One record per directory entry: the same file reached through a linked
  // root or folder is one file, not a copy of itself.
  std::vector<FoundFile> out;
  out.reserve(found.size());
  std::unordered_set<EntryId, EntryIdHash> ids;
  ids.reserve(found.size());
  for (Found& f : found) {
    if (ids.insert(std::move(f.id)).second) out.push_back(std::move(f.file));
  }
  return out;
}

// ---------------------------------------------------------------- older walk

namespace {

bool olderSkipsDescendants(std::string_view name) {
  return name == "node_modules" || name == ".build" || name == "build" || name == ".git";
}

// A folder the older enumerator treats as a package and does not enter.
bool olderIsPackage(std::string_view name) {
  const std::string ext = lowerExtension(name);
  return !ext.empty() && (packageExtensions.count(ext) != 0 || skipExtensions.count(ext) != 0);
}

void enumerate(const std::string& folder, std::int64_t minSize, const Visitor& visit) {
  for (const Listed& item : list(folder)) {
    if (hidden(item.name)) continue;
    const std::string path = platform::join(folder, item.name);
    if (olderSkipsDescendants(item.name)) continue;
    // Every item's status is read again, as the enumerator's resource values.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!olderIsPackage(item.name)) enumerate(path, minSize, visit);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<std::int64_t>(st.st_size);
    if (size >= minSize) visit(path, size, accessOf(st));
  }
}

}  // namespace

void walk(std::int64_t minSize, const Visitor& visit) {
  for (const std::string& root : roots()) enumerate(root, minSize, visit);
}

// ---------------------------------------------------------------- big files

namespace {
void sortLargestFirst(std::vector<BigFile>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const BigFile& a, const BigFile& b) { return a.size > b.size; });
}
}  // namespace

std::vector<BigFile> largeFiles(const std::vector<FoundFile>& files, std::int64_t minSize) {
  std::vector<BigFile> out;
  for (const FoundFile& f : files) {
    if (f.size >= minSize) out.push_back(BigFile{UUID::random(), f.url, f.size, f.accessed, false});
  }
  sortLargestFirst(out);
  return out;
}

std::vector<BigFile> largeFiles(std::int64_t minSize) {
  std::vector<BigFile> out;
  walk(minSize, [&](const std::string& url, std::int64_t size, std::optional<Date> accessed) {
    out.push_back(BigFile{UUID::random(), url, size, accessed, false});
  });
  sortLargestFirst(out);
  return out;
}

}  // namespace ClutterScanner

std::size_t std::hash<ClutterScanner::UUID>::operator()(const ClutterScanner::UUID& u) const noexcept {
  std::uint64_t a = 0, b = 0;
  std::memcpy(&a, u.bytes.data(), 8);
  std::memcpy(&b, u.bytes.data() + 8, 8);
  return std::hash<std::uint64_t>{}(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

std::size_t std::hash<ClutterScanner::BigFile>::operator()(const ClutterScanner::BigFile& f) const noexcept {
  std::size_t h = std::hash<ClutterScanner::UUID>{}(f.id);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(f.url));
  mix(std::hash<std::int64_t>{}(f.size));
  mix(f.lastOpened ? std::hash<std::int64_t>{}(f.lastOpened->time_since_epoch().count()) : 0x51ed27);
  mix(std::hash<bool>{}(f.checked));
  return h;
}
