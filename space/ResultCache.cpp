/*
 * Turns the result of a storage measure into a JSON document on disk and back. save() copies the
 * report and the map into a record, encode() makes the text, and the file is then replaced as a
 * whole. load() goes the other way through decode(), which accepts a document entirely or not at
 * all, then rebuilds what was not stored: icons, colours, identities and risks. Neither direction
 * lets an exception out: a failed save changes nothing for the caller, and a failed load reads as
 * no cache.
 */
#include "space/ResultCache.hpp"

#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;



// Replaces `file` with `bytes` in one step: a reader sees the old document or
// the new one, never a part.
void writeAtomically(const std::string& file, const std::string& bytes) {
  // The folder comes first, since the new file cannot be written into a folder that does not
  // exist.
  platform::makePrivateFolders(platform::parentPath(file));
  platform::replaceFile(file, bytes);
}

// The value as a signed 64-bit number, or nothing when it does not fit or is no whole number. The
// library also counts unsigned values as integers, so the first test excludes them and they get
// their own range check.
std::optional<std::int64_t> int64Of(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Above the signed maximum the cast would give a negative size.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Whole numbers written with a fraction or an exponent ("5.0", "1e3").
    if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

// A null or a text under the key gives nothing, just as an absent key does.
std::optional<std::int64_t> int64Field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return int64Of(*it);
}

std::optional<std::string> stringField(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Fixed-width decimal digits at s[pos, pos+n).
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::string ResultCache::file() { return platform::join(Journal::dir(), "cache.json"); }

std::string ResultCache::formatDate(Date date) {
  // Rounds down rather than toward zero, so the time of day left over is never negative, even for
  // a date before 1970.
  const auto days = std::chrono::floor<std::chrono::days>(date);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{date - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<ResultCache::Date> ResultCache::parseDate(std::string_view s) {
  // yyyy-MM-ddTHH:mm:ss followed by a zone.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  auto h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
  if (!y || !mo || !d || !h || !mi || !sec) return std::nullopt;
  if (*h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                        std::chrono::month{static_cast<unsigned>(*mo)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  // Refuses days the calendar lacks, such as 30 February, which two valid digits would let
  // through.
  if (!ymd.ok()) return std::nullopt;

  const std::string_view zone = s.substr(19);
  int offsetMinutes = 0;
  if (zone == "Z") {
    offsetMinutes = 0;
  } else if ((zone.size() == 6 || zone.size() == 5) && (zone[0] == '+' || zone[0] == '-')) {
    auto zh = digits(zone, 1, 2);
    std::optional<int> zm;
    if (zone.size() == 6) {
      if (zone[3] != ':') return std::nullopt;
      zm = digits(zone, 4, 2);
    } else {
      zm = digits(zone, 3, 2);
    }
    if (!zh || !zm || *zh > 23 || *zm > 59) return std::nullopt;
    // Minutes east of UTC: "+02:00" gives 120 and "-05:30" gives -330.
    offsetMinutes = (*zh * 60 + *zm) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const Date local = std::chrono::sys_days{ymd} + std::chrono::hours{*h} +
                     std::chrono::minutes{*mi} + std::chrono::seconds{*sec};
  // Local time is ahead of UTC by the offset, so it is subtracted: 10:30:00+02:00 becomes
  // 08:30:00Z.
  return local - std::chrono::minutes{offsetMinutes};
}

std::string ResultCache::encode() const {
  // The ordered type writes the keys in the order they are set here; the plain one would sort them
  // by name.
  nlohmann::ordered_json doc;
  doc["date"] = formatDate(date);
  doc["total"] = total;
  doc["free"] = free;
  doc["purgeable"] = purgeable;
  // Set even when there are no slices, so that the text holds an empty array: decode() refuses a
  // document without this key. The same holds for the map below.
  doc["slices"] = nlohmann::ordered_json::array();
  for (const Slice& s : slices) doc["slices"].push_back({{"name", s.name}, {"size", s.size}});
  doc["map"] = nlohmann::ordered_json::array();
  for (const Entry& e : map) doc["map"].push_back({{"path", e.path}, {"size", e.size}});
  // Throws on text that is not UTF-8; save() then writes nothing.
  const std::string text = doc.dump(2);
  // Every "/" of the document lies inside a string (numbers and structure
  // have none), so it is escaped the way the platform's encoder writes it.
  std::string out;
  out.reserve(text.size() + 64);
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::optional<ResultCache> ResultCache::decode(std::string_view text) {
  // With exceptions turned off, a syntax error gives a discarded value, tested on the next line.
  const Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  ResultCache c;
  const auto date = stringField(doc, "date");
  const auto total = int64Field(doc, "total");
  const auto free = int64Field(doc, "free");
  const auto purgeable = int64Field(doc, "purgeable");
  const auto slices = doc.find("slices");
  const auto map = doc.find("map");
  if (!date || !total || !free || !purgeable || slices == doc.end() || !slices->is_array() ||
      map == doc.end() || !map->is_array()) {
    return std::nullopt;
  }
  const auto when = parseDate(*date);
  if (!when) return std::nullopt;
  c.date = *when;
  c.total = *total;
  c.free = *free;
  c.purgeable = *purgeable;
  // One bad item refuses the whole document, so a caller never gets a shortened list that looks
  // complete.
  for (const Json& s : *slices) {
    if (!s.is_object()) return std::nullopt;
    auto name = stringField(s, "name");
    auto size = int64Field(s, "size");
    if (!name || !size) return std::nullopt;
    c.slices.push_back(Slice{std::move(*name), *size});
  }
  for (const Json& e : *map) {
    if (!e.is_object()) return std::nullopt;
    auto path = stringField(e, "path");
    auto size = int64Field(e, "size");
    if (!path || !size) return std::nullopt;
    c.map.push_back(Entry{std::move(*path), *size});
  }
  return c;
}

void ResultCache::save(const StorageReport& report, const std::vector<SpaceEntry>& map) {
  try {
    ResultCache c;
    // The document's date form has whole seconds, so the fraction is dropped here.
    c.date = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    c.total = report.total;
    c.free = report.free;
    c.purgeable = report.purgeable;
    // Icon, colour and folders are left out; load() finds the first two again by the slice's name.
    for (const StorageSlice& s : report.slices) c.slices.push_back(Slice{s.name, s.size});
    for (const SpaceEntry& e : map) c.map.push_back(Entry{e.url, e.size});
    writeAtomically(file(), c.encode());
  } catch (...) {
    // Nothing to encode (a text that is not UTF-8) or no memory: the previous
    // document stays.
  }
}

std::optional<ResultCache::Loaded> ResultCache::load() {
  try {
    // Anything but a regular file of at most 8 MiB (a FIFO, a link, a
    // folder) reads as no cache.
    std::string bytes;
    if (platform::ownfile::read(file(), bytes) != platform::ownfile::Status::Ok) return std::nullopt;
    std::optional<ResultCache> c = decode(bytes);
    if (!c) return std::nullopt;

    Loaded out;
    out.date = c->date;
    out.report.total = c->total;
    out.report.free = c->free;
    out.report.purgeable = c->purgeable;
    for (Slice& s : c->slices) {
      // Starts with a neutral look, which stays when no style has this name, so the slice is still
      // shown with its size.
      StorageSlice slice{std::move(s.name), "applelogo", Color::secondary, s.size, {}};
      for (const StorageScanner::Style& style : StorageScanner::styles) {
        if (style.name == slice.name) {
          slice.icon = std::string(style.icon);
          slice.color = style.color;
          break;
        }
      }
      out.report.slices.push_back(std::move(slice));
    }
    for (Entry& e : c->map) {
      // Judged before the path is moved into the entry. As the verdict is not stored, an old
      // document gets the rules and the installed applications known to this process.
      SpaceRisk risk = SpaceRisk::of(e.path);
      out.map.push_back(SpaceEntry{SpaceMap::newID(), std::move(e.path), e.size, std::move(risk)});
    }
    return out;
  } catch (...) {
    // Whatever was thrown, the caller sees no cache and can measure again.
    return std::nullopt;
  }
}
