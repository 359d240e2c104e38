#include "shell/KeyScanner.hpp"

#include "platform/ContentRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace KeyScanner {

namespace {

bool isAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isUrlBase64(unsigned char c) { return isAlnum(c) || c == '_' || c == '-'; }

// What a candidate at one position turned out to be.
enum class Verdict { No, Yes, NeedMore };

// At least `need` characters of the class from `pos`.
template <typename Pred>
Verdict atLeast(std::string_view s, std::size_t pos, std::size_t need, bool atEnd, Pred ok) {
  std::size_t n = 0;
  while (n < need) {
    if (pos + n >= s.size()) return atEnd ? Verdict::No : Verdict::NeedMore;
    if (!ok(static_cast<unsigned char>(s[pos + n]))) return Verdict::No;
    ++n;
  }
  return Verdict::Yes;
}

// `prefix` at `pos`, with the text possibly cut short.
Verdict hasPrefix(std::string_view s, std::size_t pos, std::string_view prefix, bool atEnd) {
  const std::size_t avail = s.size() - pos;
  const std::size_t n = avail < prefix.size() ? avail : prefix.size();
  if (s.compare(pos, n, prefix.substr(0, n)) != 0) return Verdict::No;
  if (n < prefix.size()) return atEnd ? Verdict::No : Verdict::NeedMore;
  return Verdict::Yes;
}

// A key beginning with "sk-" at `pos` (the three bytes are there).
Verdict skKey(std::string_view s, std::size_t pos, bool atEnd) {
  struct Shape {
    std::string_view prefix;
    bool (*ok)(unsigned char);
  };
  static const Shape shapes[] = {{"sk-or-v1-", isAlnum}, {"sk-ant-", isUrlBase64}, {"sk-proj-", isUrlBase64}};
  bool needMore = false;
  for (const Shape& shape : shapes) {
    Verdict v = hasPrefix(s, pos, shape.prefix, atEnd);
    if (v == Verdict::Yes) v = atLeast(s, pos + shape.prefix.size(), 20, atEnd, shape.ok);
    if (v == Verdict::Yes) return v;
    if (v == Verdict::NeedMore) needMore = true;
  }
  return needMore ? Verdict::NeedMore : Verdict::No;
}

// A token beginning with "eyJ" at `pos`: its run of Base64 characters must
// be at least 20 long and end at a dot followed by at least 20 more.
Verdict token(std::string_view s, std::size_t pos, bool atEnd) {
  std::size_t i = pos + 3;
  while (i < s.size() && isUrlBase64(static_cast<unsigned char>(s[i]))) ++i;
  if (i >= s.size()) return atEnd ? Verdict::No : Verdict::NeedMore;
  if (i - (pos + 3) < 20 || s[i] != '.') return Verdict::No;
  return atLeast(s, i + 1, 20, atEnd, isUrlBase64);
}

// The first position of `needle` in `s` at or after `from`.
std::size_t find(std::string_view s, std::size_t from, std::string_view needle) {
  if (from >= s.size()) return std::string_view::npos;
  const void* p = ::memmem(s.data() + from, s.size() - from, needle.data(), needle.size());
  return p == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

// Looks for `needle` candidates; returns Yes on a key, else the first
// position that must be kept for the next slice (npos when none).
template <typename Check>
Verdict candidates(std::string_view s, std::string_view needle, bool atEnd, Check check, std::size_t& keepFrom) {
  for (std::size_t pos = find(s, 0, needle); pos != std::string_view::npos; pos = find(s, pos + 1, needle)) {
    const Verdict v = check(s, pos, atEnd);
    if (v == Verdict::Yes) return v;
    if (v == Verdict::NeedMore) {
      if (pos < keepFrom) keepFrom = pos;
      break;  // later candidates lie in the kept part too
    }
  }
  // A needle cut at the end of the slice.
  if (!atEnd) {
    const std::size_t tail = s.size() < needle.size() - 1 ? s.size() : needle.size() - 1;
    for (std::size_t k = s.size() - tail; k < s.size(); ++k) {
      if (s.compare(k, s.size() - k, needle.substr(0, s.size() - k)) == 0) {
        if (k < keepFrom) keepFrom = k;
        break;
      }
    }
  }
  return Verdict::No;
}

}  // namespace

void Scanner::scan(bool atEnd) {
  if (found_) return;
  const std::string_view s = pending_;
  std::size_t keepFrom = std::string_view::npos;
  if (candidates(s, "sk-", atEnd, skKey, keepFrom) == Verdict::Yes ||
      candidates(s, "eyJ", atEnd, token, keepFrom) == Verdict::Yes) {
    found_ = true;
    pending_.clear();
    return;
  }
  if (keepFrom == std::string_view::npos || atEnd) {
    pending_.clear();
  } else {
    pending_.erase(0, keepFrom);
  }
}

void Scanner::feed(std::string_view bytes) {
  if (found_) return;
  pending_.append(bytes);
  scan(false);
}

bool Scanner::finish() {
  scan(true);
  return found_;
}

bool contains(std::string_view bytes) {
  Scanner scanner;
  scanner.feed(bytes);
  return scanner.finish();
}

std::optional<bool> fileContainsKey(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const int fd = platform::openContents(path.c_str(), O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  Scanner scanner;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    scanner.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    if (scanner.found()) break;
  }
  ::close(fd);
  return scanner.finish();
}

}  // namespace KeyScanner
