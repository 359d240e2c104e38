#include "space/StorageScanner.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "platform/Volume.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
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

// A folder's size in the index: its own entry, else the sum of the entries
// below it.
std::int64_t folderSize(const DiskIndex& index, const std::string& path) {
  if (auto it = index.sizes.find(path); it != index.sizes.end()) return it->second;
  const std::string prefix = path + "/";
  std::int64_t total = 0;
  // Keys are ordered, so the entries below the folder form one run starting
  // at the prefix.
  for (auto it = index.sizes.lower_bound(prefix);
       it != index.sizes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    total += it->second;
  }
  return total;
}

std::vector<std::vector<std::string>> categoryFolders() {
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
  return {
      {platform::systemPath("/Applications"), inHome("Applications")},
      {inHome("Documents"), inHome("Desktop"), inHome("Downloads"), inHome("Pictures"),
       inHome("Movies"), inHome("Music")},
      std::move(dev),
      {inHome("Library/Application Support"), inHome("Library/Containers"),
       inHome("Library/Group Containers")},
      {inHome("Library/Caches")},
      // The desktop's Trash and the one of earlier versions.
      {platform::trash::folder(), platform::trash::earlierFolder()},
  };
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
  std::vector<StorageSlice> categories;
  std::int64_t counted = 0;
  std::vector<std::vector<std::string>> folders = categoryFolders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::int64_t size = 0;
    for (const std::string& folder : folders[i]) size += folderSize(index, folder);
    counted += size;
    if (size > 0) categories.push_back(sliceOf(styles[i], size, std::move(folders[i])));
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
