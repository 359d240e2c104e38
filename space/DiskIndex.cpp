#include "space/DiskIndex.hpp"

#include "engine/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "platform/TreeWalk.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

namespace {

struct Child {
  std::string path;
  std::string name;
  bool isDir = false;  // a real directory; a link or an unreadable type reads as false
};

// The direct children of a folder, hidden ones included, in the order the
// system lists them. A folder that cannot be listed has no children.
std::vector<Child> listing(const std::string& folder) {
  std::vector<Child> out;
  const platform::tree::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return out;
  alignas(8) char buf[32768];
  (void)platform::tree::forEachEntry(fd.get(), buf, sizeof buf, false, [&](const struct dirent64& e) {
    Child c;
    c.name = e.d_name;
    c.path = platform::join(folder, c.name);
    if (e.d_type == DT_DIR) {
      c.isDir = true;
    } else if (e.d_type == DT_UNKNOWN) {
      c.isDir = Files::isDir(c.path);
    }
    out.push_back(std::move(c));
  });
  return out;
}

bool isSkipped(std::string_view name) {
  return std::find(DiskIndex::skipped.begin(), DiskIndex::skipped.end(), name) !=
         DiskIndex::skipped.end();
}

}  // namespace

DiskIndex DiskIndex::build(const platform::Cancel& cancel) {
  const std::string home = Files::home();

  std::set<std::string> splitPaths;
  for (std::string_view rel : split) splitPaths.insert(rel.empty() ? home : platform::join(home, rel));
  // A data folder of the user's choice in the home holds the desktop's Trash
  // elsewhere: the folders down to it, and the Trash itself, are split as
  // well, so that no key holds the Trash with anything else.
  const std::string trash = platform::trash::homeTrash();
  if (trash != home && platform::isInside(trash, home)) {
    for (std::string folder = trash; folder != home; folder = platform::parentPath(folder)) {
      splitPaths.insert(folder);
    }
  }
  std::set<std::string> expandedPaths;
  for (std::string_view rel : expanded) expandedPaths.insert(platform::join(home, rel));

  std::vector<std::string> measure;

  // The home walk: depth first over an explicit stack; only split folders,
  // expanded folders and the sub-folders of expanded folders are listed.
  std::vector<std::string> stack{home};
  while (!stack.empty() && !cancel.cancelled()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    const bool parentExpanded = expandedPaths.count(folder) != 0;
    for (Child& child : listing(folder)) {
      if (isSkipped(child.name)) continue;
      if (parentExpanded || splitPaths.count(child.path) != 0) {
        if (child.isDir) {
          stack.push_back(std::move(child.path));
          continue;
        }
      }
      measure.push_back(std::move(child.path));
    }
  }

  // The system roots: every child as it is, or the root itself when it has
  // none (missing, unreadable or empty).
  for (std::string_view root : systemRoots) {
    const std::string path = platform::systemPath(root);
    std::vector<Child> children = listing(path);
    if (children.empty()) {
      measure.push_back(path);
      continue;
    }
    for (Child& child : children) measure.push_back(std::move(child.path));
  }

  // A random order spreads the large trees over the workers instead of
  // meeting them in walk order.
  std::shuffle(measure.begin(), measure.end(), std::mt19937_64(std::random_device{}()));

  std::vector<std::int64_t> slots(measure.size(), 0);
  tbb::parallel_for(std::size_t{0}, measure.size(),
                    [&](std::size_t i) { slots[i] = Files::size(measure[i], cancel); });

  DiskIndex index;
  if (cancel.cancelled()) return index;  // a partial index would pass for the disk's
  for (std::size_t i = 0; i < measure.size(); ++i) index.sizes[measure[i]] = slots[i];
  return index;
}
