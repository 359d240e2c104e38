#include "space/StorageScanner.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "platform/Volume.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <dirent.h>

std::string_view colorName(Color color) {
  switch (color) {
    case Color::blue: return "blue";
    case Color::orange: return "orange";
    case Color::purple: return "purple";
    case Color::teal: return "teal";
    case Color::green: return "green";
    case Color::gray: return "gray";
    case Color::red: return "red";
    case Color::secondary: return "secondary";
  }
  return "secondary";
}

namespace StorageScanner {

namespace {

// Names of the home folder's direct children, in listing order; none when it
// cannot be listed.
std::vector<std::string> homeChildren(const std::string& home) {
  std::vector<std::string> out;
  DIR* d = ::opendir(home.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.emplace_back(name);
  }
  ::closedir(d);
  return out;
}

// The place of every other file system's Trash in the home that the index
// reaches: a key, or a folder above a key, named ".Trash-<uid>", or the
// shared ".Trash", at the top of a file system mounted in the home. Where the
// walk measured such a Trash whole it is a key; where it went down into it,
// the folder above the keys. Keys inside the Trashes already known are not
// looked at.
std::vector<std::string> volumeTrashes(const DiskIndex& index, const std::string& home,
                                       const std::vector<std::string>& known) {
  std::map<std::string, bool> checked;  // each candidate place asks the file system once
  std::set<std::string> found;
  const std::string prefix = home + "/";
  // Keys are ordered, so the keys in the home form one run starting at the
  // prefix.
  for (auto it = index.sizes.lower_bound(prefix);
       it != index.sizes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    const std::string& key = it->first;
    if (std::any_of(known.begin(), known.end(),
                    [&](const std::string& trash) { return platform::isInside(key, trash); })) {
      continue;
    }
    // Down from the home, the first folder on the key's way that is such a
    // Trash holds it.
    for (std::size_t start = prefix.size(); start < key.size();) {
      std::size_t end = key.find('/', start);
      if (end == std::string::npos) end = key.size();
      if (key.compare(start, 6, ".Trash") == 0) {
        const std::string place = key.substr(0, end);
        auto [entry, fresh] = checked.try_emplace(place, false);
        if (fresh) entry->second = platform::trash::isVolumeTrashPlace(place);
        if (entry->second) {
          found.insert(place);
          break;
        }
      }
      start = end + 1;
    }
  }
  return {found.begin(), found.end()};
}

// The folders of the six categories, in the order of the styles. The Trash's
// are all of each Trash under the home: the desktop's (its items, "info" and
// "directorysizes"), the one of earlier versions, and other file systems'.
std::vector<std::vector<std::string>> categoryFolders(const DiskIndex& index) {
  const std::string home = Files::home();
  auto inHome = [&](std::string_view rel) { return platform::join(home, rel); };
  std::vector<std::string> dev = {inHome("Library/Developer"),
                                  platform::systemPath("/Library/Developer"),
                                  platform::systemPath("/opt/homebrew")};
  for (const std::string& name : homeChildren(home)) {
    if (std::find(devDotFolders.begin(), devDotFolders.end(), name) != devDotFolders.end()) {
      dev.push_back(inHome(name));
    }
  }
  std::vector<std::string> trashes = {platform::trash::homeTrash(), platform::trash::earlierFolder()};
  for (std::string& place : volumeTrashes(index, home, trashes)) trashes.push_back(std::move(place));
  return {
      {platform::systemPath("/Applications"), inHome("Applications")},
      {inHome("Documents"), inHome("Desktop"), inHome("Downloads"), inHome("Pictures"),
       inHome("Movies"), inHome("Music")},
      std::move(dev),
      {inHome("Library/Application Support"), inHome("Library/Containers"),
       inHome("Library/Group Containers")},
      {inHome("Library/Caches")},
      std::move(trashes),
  };
}

// Index of the Trash among the categories.
constexpr std::size_t kTrash = 5;
static_assert(styles[kTrash].name == "Corbeille");

// The category a key counts into: the Trash when it lies in one of the
// Trash's folders (whatever other category's folder holds that Trash), else
// the first category with a folder that is the key or holds it; none
// (folders.size()) otherwise. So every key counts at most once.
std::size_t categoryOf(const std::string& key, const std::vector<std::vector<std::string>>& folders) {
  auto holds = [&](std::size_t i) {
    return std::any_of(folders[i].begin(), folders[i].end(),
                       [&](const std::string& folder) { return platform::isInside(key, folder); });
  };
  if (holds(kTrash)) return kTrash;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (holds(i)) return i;
  }
  return folders.size();
}

StorageSlice sliceOf(const Style& style, std::int64_t size, std::vector<std::string> paths) {
  return StorageSlice{std::string(style.name), std::string(style.icon), style.color, size,
                      std::move(paths)};
}

}  // namespace

Volume volume() {
  const platform::VolumeCapacity c = platform::volumeCapacity(platform::systemPath("/"));
  return Volume{c.total, c.available, c.important};
}

StorageReport scan() { return scan(DiskIndex::build()); }

StorageReport scan(const DiskIndex& index) {
  std::vector<std::vector<std::string>> folders = categoryFolders(index);
  std::vector<std::int64_t> sizes(folders.size(), 0);
  for (const auto& [path, size] : index.sizes) {
    const std::size_t i = categoryOf(path, folders);
    if (i < sizes.size()) sizes[i] += size;
  }
  std::vector<StorageSlice> categories;
  std::int64_t counted = 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    counted += sizes[i];
    if (sizes[i] > 0) categories.push_back(sliceOf(styles[i], sizes[i], std::move(folders[i])));
  }

  const Volume v = volume();
  const std::int64_t purgeable = std::max<std::int64_t>(0, v.important - v.free);
  const std::int64_t residue = std::max<std::int64_t>(0, v.total - v.free - counted);

  std::stable_sort(categories.begin(), categories.end(),
                   [](const StorageSlice& a, const StorageSlice& b) { return a.size > b.size; });
  categories.push_back(sliceOf(styles[6], residue, {}));

  Journal::Fields slices = Journal::Fields::array();
  for (const StorageSlice& s : categories) {
    slices.push_back(Journal::Fields{{"name", s.name}, {"size", s.size}});
  }
  Journal::log("storage", Journal::Fields{{"total", v.total},
                                          {"free", v.free},
                                          {"purgeable", purgeable},
                                          {"slices", std::move(slices)}});

  return StorageReport{v.total, v.free, purgeable, std::move(categories)};
}

}  // namespace StorageScanner
