#include "platform/PlistParse.hpp"

#include "platform/OwnFile.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::plistio {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";

bool startsAt(std::string_view s, std::size_t at, std::string_view what) {
  return s.size() >= at && s.size() - at >= what.size() && s.compare(at, what.size(), what) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Nesting of an XML list. Follows what libplist treats as markup: comments,
// CDATA sections and processing instructions are skipped to their end, other
// "<!" declarations to the next ">", double quotes protect ">" inside an
// opening tag, and a closing tag must match the open element. Whatever the
// scanner cannot follow is refused.
bool xmlWithin(std::string_view s, int limit) {
  std::vector<std::string_view> open;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (true) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) return true;
    std::size_t end = std::string_view::npos;
    if (startsAt(s, lt, "<!--")) {
      end = s.find("-->", lt + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (startsAt(s, lt, "<![CDATA[")) {
      end = s.find("]]>", lt + 9);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (startsAt(s, lt, "<?")) {
      end = s.find("?>", lt + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
      continue;
    }
    if (startsAt(s, lt, "<!")) {
      end = s.find('>', lt + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
      continue;
    }
    const bool closing = startsAt(s, lt, "</");
    const std::size_t nameStart = lt + (closing ? 2 : 1);
    std::size_t k = nameStart;
    while (k < n && !isBlank(s[k]) && s[k] != '/' && s[k] != '>') ++k;
    const std::string_view name = s.substr(nameStart, k - nameStart);
    if (closing) {
      end = s.find('>', k);
      if (end == std::string_view::npos) return false;
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
      i = end + 1;
      continue;
    }
    bool quoted = false;
    std::size_t j = k;
    for (; j < n; ++j) {
      if (s[j] == '"') {
        quoted = !quoted;
      } else if (!quoted && s[j] == '>') {
        break;
      }
    }
    if (j >= n) return false;
    const bool selfClosing = j > nameStart && s[j - 1] == '/';
    if (!selfClosing) {
      open.push_back(name);
      if (open.size() > static_cast<std::size_t>(limit)) return false;
    }
    i = j + 1;
  }
}

std::uint64_t bigEndian(const unsigned char* p, unsigned bytes) {
  std::uint64_t v = 0;
  for (unsigned k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  return v;
}

// The object graph of a binary list ("bplist00"): a 32-byte trailer names the
// sizes of offsets and references, the object count, the root and the offset
// table. Arrays, sets and dictionaries refer to other objects by index, and
// libplist copies an object once for every reference to it. The walk
// measures, without recursion, the height of the graph and the number of
// nodes libplist would build; a cycle, a reference out of range, a truncated
// object, too deep a nesting or far more nodes than the file has bytes
// refuse the list.
class BinaryGraph {
 public:
  explicit BinaryGraph(std::string_view bytes)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

  bool within(int limit) {
    if (size_ < kBinaryMagic.size() + 32) return false;
    const unsigned char* trailer = data_ + size_ - 32;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    count_ = bigEndian(trailer + 8, 8);
    const std::uint64_t root = bigEndian(trailer + 16, 8);
    tableOffset_ = bigEndian(trailer + 24, 8);
    bodyEnd_ = size_ - 32;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (count_ == 0 || root >= count_) return false;
    if (tableOffset_ < kBinaryMagic.size() || tableOffset_ > bodyEnd_) return false;
    if (count_ > (bodyEnd_ - tableOffset_) / offsetSize_) return false;
    // Every reference costs the file at least one byte, so a list without
    // shared sub-lists expands to fewer nodes than it has bytes; twice that
    // leaves room for the odd shared one.
    const std::uint64_t maxNodes = 2 * size_ + 65536;

    // height: -1 not seen, -2 being walked, else the height below the object.
    std::vector<std::int16_t> height(count_, -1);
    // nodes: how many nodes the object stands for once expanded.
    std::vector<std::uint32_t> nodes(count_, 0);
    struct Frame {
      std::uint64_t object;
      std::vector<std::uint64_t> refs;
      std::size_t next = 0;
      int best = 0;
      std::uint64_t total = 1;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::uint64_t object) -> bool {
      Frame f{object, {}, 0, 0, 1};
      if (!children(object, f.refs)) return false;
      height[object] = -2;
      stack.push_back(std::move(f));
      return stack.size() <= static_cast<std::size_t>(limit);
    };
    if (!enter(root)) return false;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.refs.size()) {
        const std::uint64_t child = top.refs[top.next++];
        const int h = height[child];
        if (h == -2) return false;  // a cycle
        if (h >= 0) {
          top.best = std::max(top.best, h + 1);
          top.total += nodes[child];
          if (top.total > maxNodes) return false;
          continue;
        }
        if (!enter(child)) return false;
        continue;
      }
      const int mine = top.refs.empty() ? 0 : top.best;
      const std::uint64_t total = top.total;
      if (mine > limit || total > maxNodes) return false;
      height[top.object] = static_cast<std::int16_t>(mine);
      nodes[top.object] = static_cast<std::uint32_t>(total);
      stack.pop_back();
      if (!stack.empty()) {
        Frame& parent = stack.back();
        parent.best = std::max(parent.best, mine + 1);
        parent.total += total;
        if (parent.total > maxNodes) return false;
      }
    }
    return true;
  }

 private:
  // The references held by one object (none for a scalar). False for a
  // truncated object or a UTF-16 text holding U+0000.
  bool children(std::uint64_t object, std::vector<std::uint64_t>& refs) const {
    const std::uint64_t offset = bigEndian(data_ + tableOffset_ + object * offsetSize_, offsetSize_);
    if (offset < kBinaryMagic.size() || offset >= bodyEnd_) return false;
    const unsigned char marker = data_[offset];
    const unsigned kind = marker >> 4;
    const bool dict = kind == 0xD;
    const bool utf16 = kind == 0x6;
    if (kind != 0xA && kind != 0xB && kind != 0xC && !dict && !utf16) return true;
    std::uint64_t n = marker & 0x0F;
    std::uint64_t pos = offset + 1;
    if (n == 0x0F) {
      if (pos >= bodyEnd_ || (data_[pos] >> 4) != 0x1) return false;
      const unsigned intBytes = 1u << (data_[pos] & 0x0F);
      if (intBytes > 8 || bodyEnd_ - pos - 1 < intBytes) return false;
      n = bigEndian(data_ + pos + 1, intBytes);
      pos += 1 + intBytes;
    }
    if (utf16) {
      if (n > (bodyEnd_ - pos) / 2) return false;
      for (std::uint64_t k = 0; k < n; ++k) {
        if (data_[pos + 2 * k] == 0 && data_[pos + 2 * k + 1] == 0) return false;
      }
      return true;
    }
    const std::uint64_t room = (bodyEnd_ - pos) / refSize_;
    if (n > room || (dict && n > room / 2)) return false;
    const std::uint64_t total = dict ? n * 2 : n;
    refs.reserve(total);
    for (std::uint64_t k = 0; k < total; ++k) {
      const std::uint64_t ref = bigEndian(data_ + pos + k * refSize_, refSize_);
      if (ref >= count_) return false;
      refs.push_back(ref);
    }
    return true;
  }

  const unsigned char* data_;
  std::uint64_t size_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, tableOffset_ = 0, bodyEnd_ = 0;
};

}  // namespace

ReadStatus readFile(const std::string& path, std::string& out) {
  // Property lists of bundles and agents may be reached through a link.
  return ownfile::read(path, out, kMaxBytes, ownfile::Links::Follow);
}

bool safeToParse(std::string_view bytes, int limit) {
  if (limit < 1 || limit > 10000) return false;
  if (startsAt(bytes, 0, kBinaryMagic)) return BinaryGraph(bytes).within(limit);
  // No XML document holds a NUL byte; libplist would keep it inside a text.
  if (bytes.find('\0') != std::string_view::npos) return false;
  return xmlWithin(bytes, limit);
}

Owned parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxBytes ||
      bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return nullptr;
  }
  if (!safeToParse(bytes)) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  return Owned(root);
}

Owned parseDict(std::string_view bytes) {
  Owned root = parse(bytes);
  if (root && plist_get_node_type(root.get()) != PLIST_DICT) return nullptr;
  return root;
}

std::string text(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  std::uint64_t length = 0;
  const char* chars = plist_get_string_ptr(node, &length);
  if (chars == nullptr) return {};
  return std::string(chars, ::strnlen(chars, static_cast<std::size_t>(length)));
}

}  // namespace platform::plistio
