#include "engine/History.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <random>
#include <system_error>

std::string CleanSession::title() const {
  if (reason == "uninstall") return "Désinstallation";
  if (reason == "disable_launch_item") return "Service retiré";
  return "Nettoyage";
}

namespace History {

namespace {


bool somethingAt(const std::string& path) { return !path.empty() && platform::fileops::exists(path); }

std::string textField(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::int64_t sizeField(const nlohmann::json& record) {
  auto it = record.find("size");
  if (it == record.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    std::uint64_t u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

constexpr const char* kDev = "trash_dev";
constexpr const char* kIno = "trash_ino";
constexpr const char* kEntrySize = "trash_entry_size";
constexpr const char* kMtime = "trash_mtime_ns";
constexpr const char* kBirth = "trash_btime_ns";

std::optional<std::uint64_t> unsignedField(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> signedField(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const std::uint64_t u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// Reads the identity fields of a "trash_item" record into the item. Device
// and inode decide, with the birth time when one was recorded; a field that
// is there but unreadable makes the whole identity broken.
void readIdentity(const nlohmann::json& record, CleanedItem& item) {
  item.identityRecorded = record.contains(kDev) || record.contains(kIno) || record.contains(kEntrySize) ||
                          record.contains(kMtime) || record.contains(kBirth);
  if (!item.identityRecorded) return;
  const auto dev = unsignedField(record, kDev);
  const auto ino = unsignedField(record, kIno);
  const auto size = signedField(record, kEntrySize);
  const auto mtime = signedField(record, kMtime);
  const auto birth = signedField(record, kBirth);
  if (!dev || !ino) return;  // broken: never put back
  if ((record.contains(kEntrySize) && !size) || (record.contains(kMtime) && !mtime) ||
      (record.contains(kBirth) && !birth)) {
    return;
  }
  item.trashIdentity = platform::trash::EntryIdentity{*dev, *ino, birth, size.value_or(0), mtime.value_or(0)};
}

bool isListedItem(const nlohmann::json& record) {
  const std::string res = textField(record, "result");
  return res == "trashed" || res == "deleted";
}

// For each listed item of the journal, in order, whether a later successful
// "restore" record put it back.
std::vector<bool> putBackItems(const std::vector<nlohmann::json>& records) {
  struct Listed {
    std::string path;
    std::string trashPath;
  };
  std::vector<Listed> listed;
  std::vector<bool> back;
  // The listed items of each former path, oldest first: a restore looks only
  // at its own path's items, so a long journal is read in one pass.
  std::unordered_map<std::string, std::vector<std::size_t>> byPath;
  for (const nlohmann::json& record : records) {
    const std::string event = textField(record, "event");
    if (event == "trash_item" && isListedItem(record)) {
      listed.push_back({textField(record, "path"), textField(record, "trash_path")});
      back.push_back(false);
      byPath[listed.back().path].push_back(listed.size() - 1);
    } else if (event == "restore" && !record.contains("error")) {
      auto same = byPath.find(textField(record, "path"));
      if (same == byPath.end()) continue;
      auto named = record.find("trash_path");
      const bool byTrashPath = named != record.end() && named->is_string();
      const std::vector<std::size_t>& candidates = same->second;
      for (std::size_t k = candidates.size(); k-- > 0;) {
        const std::size_t i = candidates[k];
        if (back[i] || listed[i].trashPath.empty()) continue;
        if (byTrashPath && listed[i].trashPath != named->get_ref<const std::string&>()) continue;
        back[i] = true;
        break;
      }
    }
  }
  return back;
}

int digits(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseISODate(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM
  if (s.size() != 20 && s.size() != 25) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int maxDay = month == 2 && leap ? 29 : monthDays[month - 1];
  if (day > maxDay) return std::nullopt;
  long long offset = 0;
  if (s.size() == 20) {
    if (s[19] != 'Z') return std::nullopt;
  } else {
    if ((s[19] != '+' && s[19] != '-') || s[22] != ':') return std::nullopt;
    const int oh = digits(s, 20, 2), om = digits(s, 23, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (s[19] == '+' ? 1 : -1);
  }
  const long long secs = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                         hour * 3600LL + minute * 60LL + second - offset;
  return std::chrono::system_clock::time_point(std::chrono::seconds(secs));
}

std::vector<nlohmann::json> events() {
  std::vector<nlohmann::json> out;
  // Lines this process logged are written by the journal's own thread: wait
  // for them, or a cleaning that just ended would be missing.
  Journal::flush();
  // Read line by line through the reader of the program's own files: a FIFO,
  // a link or a journal over its cap reads as no journal, and no line longer
  // than kMaxLine is ever held.
  platform::ownfile::forEachLine(
      Journal::file(), platform::ownfile::kJournalCap, kMaxLine, [&out](std::string_view line) {
        if (line.empty()) return;
        // One bad line (cut short by a crash, corrupted, not UTF-8) is skipped
        // on its own; it never hides the lines around it.
        nlohmann::json value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (value.is_object()) out.push_back(std::move(value));
      });
  return out;
}

void addTrashIdentity(nlohmann::json& record, const platform::trash::EntryIdentity& identity) {
  record[kDev] = identity.device;
  record[kIno] = identity.inode;
  record[kEntrySize] = identity.size;
  record[kMtime] = identity.mtimeNs;
  if (identity.birthNs) record[kBirth] = *identity.birthNs;
}

namespace {

// Whether the entry at `path` is the one `item`'s record names.
bool holdsEntry(const CleanedItem& item, const std::string& path) {
  const auto now = platform::trash::identityOf(path);
  return item.trashIdentity && now && platform::trash::sameEntry(*item.trashIdentity, *now);
}

}  // namespace

bool stillInTrash(const CleanedItem& item) {
  if (item.trashPath.empty()) return false;
  const std::string at = Files::expandTilde(item.trashPath);
  if (!item.identityRecorded) return somethingAt(at);
  return holdsEntry(item, at);
}

bool backInPlace(const CleanedItem& item) {
  if (item.trashPath.empty() || item.path.empty() || !item.trashIdentity) return false;
  return holdsEntry(item, Files::expandTilde(item.path));
}

std::vector<CleanSession> sessions() { return sessions(events()); }

std::vector<CleanSession> sessions(const std::vector<nlohmann::json>& records) {
  std::vector<CleanSession> result;
  std::optional<CleanSession> current;
  auto close = [&] {
    if (current && !current->items.empty()) result.push_back(std::move(*current));
    current.reset();
  };

  const std::vector<bool> back = putBackItems(records);
  std::size_t listed = 0;
  for (const nlohmann::json& record : records) {
    auto ev = record.find("event");
    if (ev == record.end() || !ev->is_string()) continue;
    const std::string& event = ev->get_ref<const std::string&>();
    if (event != "clean_start" && event != "trash_item" && event != "clean_done") continue;

    std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
    if (auto t = record.find("time"); t != record.end() && t->is_string()) {
      if (auto parsed = parseISODate(t->get_ref<const std::string&>())) date = *parsed;
    }

    if (event == "clean_start") {
      close();
      CleanSession s;
      s.id = platform::newUuidString();
      s.date = date;
      auto r = record.find("reason");
      s.reason = (r != record.end() && r->is_string()) ? r->get<std::string>() : "clean";
      current = std::move(s);
    } else if (event == "trash_item") {
      if (!isListedItem(record)) continue;
      const bool cameBack = back[listed++];
      if (!current) {
        CleanSession s;
        s.id = platform::newUuidString();
        s.date = date;
        current = std::move(s);
      }
      CleanedItem item;
      item.id = platform::newUuidString();
      item.path = textField(record, "path");
      item.trashPath = textField(record, "trash_path");
      item.size = sizeField(record);
      readIdentity(record, item);
      item.putBack = cameBack;
      item.restorable = !cameBack && stillInTrash(item);
      // Put back by another client (the desktop's "Restore", trash-restore):
      // a rename, so its former place holds the very entry.
      if (!cameBack && !item.restorable && backInPlace(item)) {
        item.putBack = true;
        item.putBackElsewhere = true;
      }
      current->items.push_back(std::move(item));
    } else {  // clean_done
      close();
    }
  }
  close();
  std::reverse(result.begin(), result.end());
  return result;
}

std::int64_t recordRestoresElsewhere(std::vector<CleanSession>& sessions) {
  std::int64_t bytes = 0;
  for (CleanSession& session : sessions) {
    for (CleanedItem& item : session.items) {
      if (!item.putBackElsewhere) continue;
      Journal::Fields f = Journal::Fields::object();
      f["path"] = item.path;
      f["trash_path"] = item.trashPath;
      f["size"] = item.size;
      Journal::log("restore", std::move(f));
      item.putBackElsewhere = false;
      bytes += std::max<std::int64_t>(0, item.size);
    }
  }
  return bytes;
}

std::optional<std::string> restore(const CleanedItem& item) {
  static const std::string kGone = "n'est plus dans la Corbeille";
  static const std::string kTaken = "un élément du même nom existe déjà (l'appli l'a recréé)";
  static const std::string kNotInTrash = "n'est pas dans la Corbeille";

  if (item.trashPath.empty()) return kGone;
  // The copy as the kernel will find it: its folder with links resolved, and
  // its own name (a trashed link is moved as the link).
  const std::string source = platform::standardize(Files::expandTilde(item.trashPath));
  if (!somethingAt(source)) return kGone;
  const std::string sourceName = platform::lastComponent(source);
  const std::string sourceReal = platform::join(platform::resolve(platform::parentPath(source)), sourceName);
  // The Trash is the real folder "files" of the real folder "Trash" of the
  // data folder, or of another file system's Trash, or the real folder
  // ".Trash" of the home for items of earlier versions; never what a link planted at one of those places points to:
  // nothing was moved through it and nothing is taken back from where it
  // points.
  auto realFolder = [](const std::string& path) {
    const std::string real = platform::join(platform::resolve(platform::parentPath(path)), platform::lastComponent(path));
    struct stat st {};
    return ::lstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? real : std::string();
  };
  std::string trash;
  const std::string trashRoot = realFolder(platform::trash::homeTrash());
  const std::string files = trashRoot.empty() ? std::string() : realFolder(platform::join(trashRoot, "files"));
  const std::string earlier = realFolder(platform::trash::earlierFolder());
  // Or the "files" folder of the Trash of the copy's own file system.
  const std::string volumeTrash = platform::trash::volumeTrashHolding(sourceReal);
  const std::string volumeFiles = volumeTrash.empty() ? std::string() : platform::join(volumeTrash, "files");
  for (const std::string& candidate : {files, earlier, volumeFiles}) {
    if (!candidate.empty() && sourceReal != candidate && platform::isInside(sourceReal, candidate)) trash = candidate;
  }
  if (trash.empty() || sourceName.empty() || sourceName == "." || sourceName == "..") return kNotInTrash;
  // Another file that took the same name in the Trash since is not this item.
  if (item.identityRecorded && !holdsEntry(item, sourceReal)) {
    return kGone;
  }

  auto fail = [&item](const std::string& description) -> std::optional<std::string> {
    Journal::Fields f = Journal::Fields::object();
    f["path"] = item.path;
    f["error"] = description;
    Journal::log("restore", std::move(f));
    return description;
  };

  if (item.path.empty()) return fail(platform::describeErrno(ENOENT));
  const std::string dest = platform::standardize(Files::expandTilde(item.path));
  if (somethingAt(dest)) return kTaken;

  std::error_code ec;
  std::filesystem::create_directories(platform::parentPath(dest), ec);
  if (ec) return fail(platform::describeErrno(ec.value()));

  // Never replaces what is at the destination, even when it appears between
  // the test above and the move; crosses devices by copying.
  if (auto err = platform::fileops::moveItem(sourceReal, dest)) {
    if (err->posix == EEXIST || err->code == EEXIST) return kTaken;
    return fail(err->description);
  }

  // Its info file goes with it: the desktop's Trash no longer lists it.
  if (trash == files || trash == volumeFiles) platform::trash::forgetInfo(sourceReal);

  Journal::Fields f = Journal::Fields::object();
  f["path"] = item.path;
  f["trash_path"] = item.trashPath;
  f["size"] = item.size;
  Journal::log("restore", std::move(f));
  return std::nullopt;
}

}  // namespace History
