/*
 * Lists the programs started at log-in and removes entries from that list. list scans the user's
 * folder first, then the system folders, into one map keyed by file name where the first readable
 * file wins. Each file goes through desktopGroup, which collects raw keys, and parseEntry, which
 * applies the start conditions and works out the program path. remove relies on the same
 * precedence: a hidden user entry blocks the system entry of that name.
 */
#include "platform/Autostart.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace platform::autostart {

namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;
constexpr std::string_view kSuffix = ".desktop";

// An unset variable and an empty one look the same to the callers, which fall back to defaults in
// both cases.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// Keeps empty pieces: "a::b" gives "a", "" and "b", and an empty text gives one empty piece. The
// callers skip the empty ones themselves.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The escapes of a string value: \s, \n, \t, \r and \\.
std::string unescapeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char c = v[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so a quoting escape such as \$ is still there for
      // firstWord.
      default: out += '\\'; out += c; break;
    }
  }
  return out;
}

// Drops the field codes of one argument; "%%" stands for "%".
std::string dropFieldCodes(const std::string& arg) {
  std::string out;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%') {
      out += arg[i];
    } else if (i + 1 < arg.size()) {
      // "100%%" becomes "100%", "%U" becomes empty, and a lone "%" at the end is dropped.
      if (arg[i + 1] == '%') out += '%';
      ++i;
    }
  }
  return out;
}

// The first word of an Exec value (already unescaped as a string): quoted
// arguments may hold blanks and escape ", `, $ and \ with a backslash.
std::string firstWord(const std::string& exec) {
  std::size_t i = 0;
  while (i < exec.size()) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t' || exec[i] == '\n')) ++i;
    if (i == exec.size()) break;
    std::string word;
    if (exec[i] == '"') {
      ++i;
      while (i < exec.size() && exec[i] != '"') {
        // Two layers of escaping meet here. The file text "a\\$b" in quotes leaves unescapeValue
        // as "a\$b", and this step turns it into a$b. Before other characters the backslash is
        // kept.
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word += exec[i++];
      }
      if (i < exec.size()) ++i;  // the closing quote
    } else {
      while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t' && exec[i] != '\n') word += exec[i++];
    }
    // A word made up of field codes alone ends up empty, and the search moves on to the next word.
    word = dropFieldCodes(word);
    if (!word.empty()) return word;
  }
  return {};
}

// stat follows links, so a link to a program counts. One execute bit for owner, group or others is
// enough; whether the current user may run the file is not checked.
bool isProgramFile(const std::string& realPath) {
  struct stat st {};
  return ::stat(realPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// A bare name looked up along PATH; it stays bare when not found.
std::string lookUp(const std::string& name) {
  std::string pathVar = envOr("PATH");
  if (pathVar.empty()) pathVar = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& dir : split(pathVar, ':')) {
    if (dir.empty() || dir.front() != '/') continue;
    // The check is made on the path mapped by systemPath, but the unmapped candidate is returned,
    // because entries carry design paths. programExists maps it again.
    const std::string candidate = join(standardize(dir), name);
    if (isProgramFile(systemPath(candidate))) return candidate;
  }
  return name;
}

std::string programPath(const std::string& word) {
  if (word.find('/') == std::string::npos) return lookUp(word);
  std::string path = word.front() == '/' ? standardize(word) : word;
  const std::size_t inside = path.find(".app/Contents/MacOS/");
  // Cuts a program inside a bundle back to the bundle: in "/Applications/X.app/Contents/MacOS/X"
  // the match is at 15, and 15 + 4 keeps "/Applications/X.app".
  if (inside != std::string::npos) path.resize(inside + 4);
  return path;
}

// One common name is enough, compared with case. Without any current desktop the answer is false,
// so an OnlyShowIn entry is left out and a NotShowIn entry stays.
bool listedIn(std::string_view list, const std::vector<std::string>& desktops) {
  for (const std::string& item : split(list, ';')) {
    if (item.empty()) continue;
    if (std::find(desktops.begin(), desktops.end(), item) != desktops.end()) return true;
  }
  return false;
}

// Reads one entry file opened in `dirFd`: a regular file of at most 64 KiB.
bool readEntryFile(int dirFd, const std::string& name, std::string& out) {
  // O_NONBLOCK keeps the open from hanging on a FIFO. The type and size are then checked on the
  // open descriptor, so they describe the very file that is read.
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::size_t>(st.st_size) <= kMaxEntryBytes;
  out.clear();
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // The file may grow after fstat, so the limit is checked again on the bytes read.
    if (out.size() > kMaxEntryBytes) ok = false;
  }
  ::close(fd);
  return ok;
}

// The keys of the "[Desktop Entry]" group, first occurrence of each.
std::map<std::string, std::string> desktopGroup(const std::string& text) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  for (const std::string& raw : split(text, '\n')) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Another header, such as "[Desktop Action new]", ends the group, and its keys are ignored.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    // emplace keeps the first value of a repeated key. Values are stored still escaped; parseEntry
    // unescapes them on lookup.
    keys.emplace(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
  return keys;
}

// The entry when it starts at log-in; nothing otherwise. `available` is false
// for an entry that exists but hides itself or cannot be used.
std::optional<Entry> parseEntry(const std::string& text, const std::string& fileName) {
  const std::map<std::string, std::string> keys = desktopGroup(text);
  auto value = [&keys](const char* key) -> std::optional<std::string> {
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    return unescapeValue(it->second);
  };
  // An absent key differs from every text: a missing Type rejects the entry, while a missing
  // Hidden lets it through.
  if (value("Type") != "Application") return std::nullopt;
  if (value("Hidden") == "true") return std::nullopt;
  if (value("X-GNOME-Autostart-enabled") == "false") return std::nullopt;
  const std::vector<std::string> desktops = [] {
    std::vector<std::string> out;
    // The variable may name several desktops: "ubuntu:GNOME" gives two names to match against.
    for (std::string& d : split(envOr("XDG_CURRENT_DESKTOP"), ':')) {
      if (!d.empty()) out.push_back(std::move(d));
    }
    return out;
  }();
  if (auto only = value("OnlyShowIn"); only && !listedIn(*only, desktops)) return std::nullopt;
  if (auto notIn = value("NotShowIn"); notIn && listedIn(*notIn, desktops)) return std::nullopt;
  const std::optional<std::string> exec = value("Exec");
  if (!exec) return std::nullopt;
  const std::string word = firstWord(*exec);
  if (word.empty()) return std::nullopt;
  Entry entry;
  entry.fileName = fileName;
  entry.path = programPath(word);
  if (auto fr = value("Name[fr]")) {
    entry.name = *fr;
  } else if (auto name = value("Name")) {
    entry.name = *name;
  } else {
    // scanFolder passes only names longer than the suffix, so this cannot wrap: "foo.desktop" has
    // 11 characters, and 11 - 8 leaves "foo".
    entry.name = fileName.substr(0, fileName.size() - kSuffix.size());
  }
  return entry;
}

struct Found {
  std::string file;
  bool user = false;
  std::optional<Entry> entry;  // nothing: the file hides its name without starting
};

void scanFolder(const std::string& folder, bool user, std::map<std::string, Found>& byName) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  // On success the stream owns the descriptor and closedir closes it; on failure it must be closed
  // by hand.
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    if (byName.count(name) != 0) continue;  // an earlier folder decides this name
    std::string text;
    // A file that cannot be read does not claim its name, so a later folder may still supply it.
    if (!readEntryFile(::dirfd(dir), name, text)) continue;
    Found found;
    found.file = join(folder, name);
    found.user = user;
    // Stored even when empty: a hidden or unsuitable entry must still block the same name in later
    // folders.
    found.entry = parseEntry(text, name);
    byName.emplace(name, std::move(found));
  }
  ::closedir(dir);
}

}  // namespace

std::string userFolder() {
  const std::string config = envOr("XDG_CONFIG_HOME");
  if (!config.empty() && config.front() == '/') return join(standardize(config), "autostart");
  return join(homeDir(), ".config/autostart");
}

std::vector<std::string> systemFolders() {
  std::vector<std::string> out;
  for (const std::string& dir : split(envOr("XDG_CONFIG_DIRS"), ':')) {
    if (dir.empty() || dir.front() != '/') continue;
    out.push_back(systemPath(join(standardize(dir), "autostart")));
  }
  // An unset variable, or one with nothing but relative folders, leads to the default.
  if (out.empty()) out.push_back(systemPath("/etc/xdg/autostart"));
  return out;
}

std::vector<Entry> list() {
  std::map<std::string, Found> byName;  // ordered by file name
  scanFolder(userFolder(), true, byName);
  for (const std::string& folder : systemFolders()) scanFolder(folder, false, byName);
  std::vector<Entry> out;
  for (auto& [name, found] : byName) {
    if (!found.entry) continue;
    Entry entry = std::move(*found.entry);
    entry.file = found.file;
    entry.user = found.user;
    out.push_back(std::move(entry));
  }
  return out;
}

bool programExists(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  return fileops::exists(systemPath(path));
}

std::optional<int> remove(const Entry& entry) {
  if (entry.user) {
    // The result carries an errno value where empty means success, so an error without one is
    // reported as EIO.
    if (auto error = fileops::removeItem(entry.file)) return error->posix != 0 ? error->posix : EIO;
    return std::nullopt;
  }
  const std::string folder = userFolder();
  makePrivateFolders(folder);
  // Cleared so that a value left by an earlier call, such as the mkdir of an existing folder, is
  // not taken for the cause of this failure.
  errno = 0;
  if (!replaceFile(join(folder, entry.fileName), "[Desktop Entry]\nType=Application\nHidden=true\n")) {
    return errno != 0 ? errno : EIO;
  }
  return std::nullopt;
}

}  // namespace platform::autostart
