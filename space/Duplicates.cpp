#include "space/Duplicates.hpp"

#include "platform/ContentRead.hpp"
#include "platform/Text.hpp"

#include <openssl/evp.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace ClutterScanner {

namespace {
std::atomic<std::int64_t> hashedBytes{0};
}  // namespace

std::int64_t bytesHashed() { return hashedBytes.load(std::memory_order_relaxed); }
void resetBytesHashed() { hashedBytes.store(0, std::memory_order_relaxed); }

std::int64_t DuplicateGroup::reclaimable() const {
  if (files.empty()) return 0;
  return static_cast<std::int64_t>(files.size() - 1) * size;
}

// ---------------------------------------------------------------- digests

namespace {

// The digest of the regular file at `url` itself, and only while it still
// has `size` bytes when a size is given. The file may have changed since the
// walk: a link is not followed, and a FIFO or device put in its place is
// opened without blocking and left unread.
std::optional<std::string> hashRegular(const std::string& url, std::optional<std::int64_t> limit,
                                       std::optional<std::int64_t> size) {
  const int fd = platform::openContents(url.c_str(), O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> digest;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!size || st.st_size == *size)) {
    digest = platform::sha256OfDescriptor(fd, limit, &hashedBytes);
  }
  ::close(fd);
  return digest;
}

}  // namespace

std::optional<std::string> hash(const std::string& url, std::optional<std::int64_t> limit) {
  return hashRegular(url, limit, std::nullopt);
}

std::vector<std::optional<std::string>> hashAll(const std::vector<FoundFile>& files,
                                                std::optional<std::int64_t> limit,
                                                const platform::Cancel& cancel) {
  std::vector<std::optional<std::string>> out(files.size());
  if (files.empty()) return out;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, files.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          if (cancel.cancelled()) return;
          out[i] = hashRegular(files[i].url, limit, files[i].size);
        }
      },
      tbb::simple_partitioner());
  return out;
}

// ---------------------------------------------------------------- groups

std::size_t perceivedLength(std::string_view text) { return platform::text::characterCount(text); }

namespace {

// Builds one group from files of equal contents given in input order.
DuplicateGroup makeGroup(const std::vector<const FoundFile*>& members) {
  std::vector<std::size_t> lengths;
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    order[i] = i;
    lengths.push_back(perceivedLength(members[i]->url));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
  DuplicateGroup group;
  group.id = UUID::random();
  group.size = members.empty() ? 0 : members[order.front()]->size;
  for (std::size_t pos = 0; pos < order.size(); ++pos) {
    const FoundFile& f = *members[order[pos]];
    group.files.push_back(BigFile{UUID::random(), f.url, f.size, f.accessed, pos > 0});
  }
  return group;
}

void sortByWaste(std::vector<DuplicateGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    return a.reclaimable() > b.reclaimable();
  });
}

// Groups items by key in order of first appearance, members in input order.
template <typename Key>
class Grouping {
 public:
  void add(const Key& key, std::size_t item) {
    auto [it, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) groups_.emplace_back();
    groups_[it->second].push_back(item);
  }
  // The groups of two or more members.
  std::vector<std::vector<std::size_t>> shared() && {
    std::vector<std::vector<std::size_t>> out;
    for (auto& g : groups_) {
      if (g.size() >= 2) out.push_back(std::move(g));
    }
    return out;
  }

 private:
  std::unordered_map<Key, std::size_t> index_;
  std::vector<std::vector<std::size_t>> groups_;
};

// Among the files whose size another file shares, the first entry of each
// directory entry (a file reached twice through links counts once);
// entries that cannot be looked at are left out, as they could not be read.
std::vector<std::size_t> sizeCandidates(const std::vector<FoundFile>& files) {
  std::unordered_map<std::int64_t, std::size_t> perSize;
  for (const FoundFile& f : files) ++perSize[f.size];
  std::unordered_set<EntryId, EntryIdHash> seen;
  Grouping<std::int64_t> bySize;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (perSize[files[i].size] < 2) continue;
    std::optional<EntryId> id = entryId(files[i].url);
    if (!id || !seen.insert(std::move(*id)).second) continue;
    bySize.add(files[i].size, i);
  }
  std::vector<std::size_t> out;
  for (const auto& group : std::move(bySize).shared()) out.insert(out.end(), group.begin(), group.end());
  return out;
}

std::vector<FoundFile> pick(const std::vector<FoundFile>& files, const std::vector<std::size_t>& which) {
  std::vector<FoundFile> out;
  out.reserve(which.size());
  for (std::size_t i : which) out.push_back(files[i]);
  return out;
}

}  // namespace

std::vector<DuplicateGroup> duplicates(const std::vector<FoundFile>& files, const platform::Cancel& cancel) {
  // 1-2: files whose size no other file shares are never opened.
  const std::vector<FoundFile> first = pick(files, sizeCandidates(files));

  // 3-4: digest of the first chunk, keyed with the size.
  const auto partial = hashAll(first, kPartialLimit, cancel);
  if (cancel.cancelled()) return {};
  Grouping<std::string> byPartial;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (partial[i]) byPartial.add(std::to_string(first[i].size) + "-" + *partial[i], i);
  }
  std::vector<std::size_t> secondIdx;
  for (const auto& group : std::move(byPartial).shared()) {
    secondIdx.insert(secondIdx.end(), group.begin(), group.end());
  }
  const std::vector<FoundFile> second = pick(first, secondIdx);

  // 5-6: digest of the whole file.
  const auto full = hashAll(second, std::nullopt, cancel);
  if (cancel.cancelled()) return {};
  Grouping<std::string> byFull;
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (full[i]) byFull.add(*full[i], i);
  }

  // 7-8.
  std::vector<DuplicateGroup> groups;
  for (const auto& group : std::move(byFull).shared()) {
    std::vector<const FoundFile*> members;
    for (std::size_t i : group) members.push_back(&second[i]);
    groups.push_back(makeGroup(members));
  }
  sortByWaste(groups);
  return groups;
}

std::vector<DuplicateGroup> duplicates(std::int64_t minSize) {
  std::map<std::int64_t, std::vector<FoundFile>> bySize;
  walk(minSize, [&](const std::string& url, std::int64_t size, std::optional<Date> accessed) {
    bySize[size].push_back(FoundFile{url, size, accessed});
  });

  std::vector<DuplicateGroup> groups;
  for (auto& sizeGroup : bySize) {
    std::vector<FoundFile>& all = sizeGroup.second;
    if (all.size() < 2) continue;
    // The same entry reached twice is one file, here as in the newer search.
    std::vector<FoundFile> files;
    std::unordered_set<EntryId, EntryIdHash> seen;
    for (FoundFile& f : all) {
      std::optional<EntryId> id = entryId(f.url);
      if (id && seen.insert(std::move(*id)).second) files.push_back(std::move(f));
    }
    if (files.size() < 2) continue;

    Grouping<std::string> byPartial;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (auto d = hashRegular(files[i].url, kPartialLimit, files[i].size)) byPartial.add(*d, i);
    }
    for (const auto& partialGroup : std::move(byPartial).shared()) {
      Grouping<std::string> byFull;
      for (std::size_t i : partialGroup) {
        if (auto d = hashRegular(files[i].url, std::nullopt, files[i].size)) byFull.add(*d, i);
      }
      for (const auto& group : std::move(byFull).shared()) {
        std::vector<const FoundFile*> members;
        for (std::size_t i : group) members.push_back(&files[i]);
        groups.push_back(makeGroup(members));
      }
    }
  }
  sortByWaste(groups);
  return groups;
}

}  // namespace ClutterScanner
