/*
 * Turns the advisor's memory into JSON text and back, and keeps it in one file. A change made
 * through update goes from the lock to readStored and decode, then the caller's edit, then encode
 * and the file replacement, in that order. load and save take no lock themselves, so code that
 * calls them one after the other can overwrite a change made in between. Reading is all or
 * nothing: one missing or mistyped field rejects the whole text, while unknown keys are ignored.
 */
#include "assistant/AdvisorMemory.hpp"

#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <limits>

namespace {

using json = nlohmann::json;
using Date = AdvisorMemory::Date;

// floor goes to the earlier second on both sides of 1970, so half a second before the epoch gives
// -1, where a plain cast would give 0. The fraction is dropped, so a date read back can be up to a
// second earlier than the one that was saved.
long long unixSeconds(Date date) {
  return std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
}

std::string dateText(Date date) { return Journal::isoTime(unixSeconds(date)); }

std::optional<Date> dateFrom(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return History::parseISODate(value.get_ref<const std::string&>());
}

// One value that is not a date discards the whole map, so decode refuses the text instead of
// quietly losing an entry.
std::optional<std::map<std::string, Date>> datesFrom(const json& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, Date> out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto date = dateFrom(it.value());
    if (!date) return std::nullopt;
    out[it.key()] = *date;
  }
  return out;
}

// The pointer leads into the parsed document and is valid only while that document lives
// unchanged.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The parser stores non-negative integers as unsigned, so even a signed field usually arrives that
// way and needs the range check before the cast: 9223372036854775808 is refused. A number written
// as 1.0 is a float and is refused too.
std::optional<std::int64_t> signedFrom(const json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return value->get<std::int64_t>();
}

// A negative number must be refused before the cast, or -1 would turn into 18446744073709551615.
std::optional<std::uint64_t> unsignedFrom(const json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto s = value->get<std::int64_t>();
  if (s < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s);
}



// Holds the memory's advisory lock for one load-change-save sequence.
class MemoryLock {
 public:
  // The comma expression creates the folder before the lock is constructed, because the lock's
  // file lives in that folder.
  MemoryLock() : lock_((platform::makePrivateFolders(Journal::dir()), AdvisorMemory::file())) {}

 private:
  platform::FileLock lock_;
};

// "d MMMM" in French, in the current time zone: "3 mars".
std::string frenchDayMonth(Date date) { return platform::text::frenchDate(date, "d MMMM"); }

}  // namespace

std::string AdvisorMemory::file() { return platform::join(Journal::dir(), "memory.json"); }

// All five keys are written even when their collections are empty, because decode refuses a text
// that lacks one.
std::string AdvisorMemory::encode() const {
  json root = json::object();
  root["firstSeen"] = dateText(firstSeen);
  json d = json::object();
  for (const auto& [title, date] : dismissed) d[title] = dateText(date);
  root["dismissed"] = std::move(d);
  json a = json::object();
  for (const auto& [title, date] : applied) a[title] = dateText(date);
  root["applied"] = std::move(a);
  json s = json::array();
  for (const Snapshot& snap : snapshots) {
    // A list of two-element lists that each start with a string becomes a JSON object, so this
    // appends one object per snapshot, not nested arrays.
    s.push_back({{"date", dateText(snap.date)}, {"diskFree", snap.diskFree}, {"swap", snap.swap}});
  }
  root["snapshots"] = std::move(s);
  json q = json::array();
  for (const QA& qa : questions) {
    q.push_back({{"date", dateText(qa.date)}, {"question", qa.question}, {"answer", qa.answer}});
  }
  root["questions"] = std::move(q);
  // Texts that are not valid UTF-8 are written with replacement characters
  // rather than failing the whole save.
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<AdvisorMemory> AdvisorMemory::decode(const std::string& text) {
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // tests.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  const json* first = member(root, "firstSeen");
  const json* dis = member(root, "dismissed");
  const json* app = member(root, "applied");
  const json* snaps = member(root, "snapshots");
  const json* qs = member(root, "questions");
  // This check must stay ahead of the code below, which dereferences these pointers.
  if (!first || !dis || !app || !snaps || !qs) return std::nullopt;

  AdvisorMemory memory;
  auto firstDate = dateFrom(*first);
  auto dismissedDates = datesFrom(*dis);
  auto appliedDates = datesFrom(*app);
  if (!firstDate || !dismissedDates || !appliedDates) return std::nullopt;
  memory.firstSeen = *firstDate;
  memory.dismissed = std::move(*dismissedDates);
  memory.applied = std::move(*appliedDates);

  // The order and number of entries are taken as stored; the snapshot limit is applied again by
  // the next record.
  if (!snaps->is_array() || !qs->is_array()) return std::nullopt;
  for (const json& s : *snaps) {
    if (!s.is_object()) return std::nullopt;
    const json* date = member(s, "date");
    auto when = date ? dateFrom(*date) : std::nullopt;
    auto free = signedFrom(member(s, "diskFree"));
    auto swap = unsignedFrom(member(s, "swap"));
    if (!when || !free || !swap) return std::nullopt;
    memory.snapshots.push_back(Snapshot{*when, *free, *swap});
  }
  for (const json& q : *qs) {
    if (!q.is_object()) return std::nullopt;
    const json* date = member(q, "date");
    const json* question = member(q, "question");
    const json* answer = member(q, "answer");
    auto when = date ? dateFrom(*date) : std::nullopt;
    if (!when || !question || !answer || !question->is_string() || !answer->is_string()) {
      return std::nullopt;
    }
    memory.questions.push_back(QA{*when, question->get<std::string>(), answer->get<std::string>()});
  }
  return memory;
}

namespace {

// The stored memory, or nothing. Anything but a regular file of at most
// 8 MiB (a FIFO, a link, a folder) reads as a missing file; `unreadable`
// holds the bytes of a file that was read but does not decode.
std::optional<AdvisorMemory> readStored(std::string& unreadable) {
  // An empty file that was read also fails to decode, but leaves `unreadable` empty, so update
  // makes no copy of it.
  std::string bytes;
  if (platform::ownfile::read(AdvisorMemory::file(), bytes) != platform::ownfile::Status::Ok) return std::nullopt;
  auto memory = AdvisorMemory::decode(bytes);
  if (!memory) unreadable = std::move(bytes);
  return memory;
}

}  // namespace

// A text that does not decode is left in place here; only update sets it aside and writes a new
// one.
AdvisorMemory AdvisorMemory::load() {
  std::string unreadable;
  auto memory = readStored(unreadable);
  return memory ? std::move(*memory) : AdvisorMemory{};
}

void AdvisorMemory::save() const {
  const std::string folder = Journal::dir();
  platform::makePrivateFolders(folder);
  std::string bytes;
  // If encoding throws, the function leaves before the file is touched, so the previous memory
  // survives.
  try {
    bytes = encode();
  } catch (...) {
    return;
  }
  platform::replaceFile(file(), bytes);
}

AdvisorMemory AdvisorMemory::update(const std::function<void(AdvisorMemory&)>& change) {
  // Declared first, the lock is destroyed last, after the save. If `change` throws, unwinding
  // releases it and nothing is saved, though the copy of an undecodable file may already have been
  // written.
  MemoryLock lock;
  std::string unreadable;
  auto stored = readStored(unreadable);
  // A file that does not decode is kept aside before the fresh memory
  // replaces it (one copy: a later one replaces it).
  if (!stored && !unreadable.empty()) {
    platform::replaceFile(platform::join(Journal::dir(), "memory.corrupt.json"), unreadable);
  }
  AdvisorMemory memory = stored ? std::move(*stored) : AdvisorMemory{};
  // Calling an empty std::function would throw; with this test, update without a change just loads
  // and saves.
  if (change) change(memory);
  memory.save();
  // The value is returned whether or not the write succeeded, since save reports nothing.
  return memory;
}

void AdvisorMemory::record(std::int64_t diskFree, std::uint64_t swap) {
  record(diskFree, swap, std::chrono::system_clock::now());
}

// Age is counted from the last kept snapshot, which moves with each replacement: measures at
// 10:00, 10:40 and 11:30 leave only the one of 11:30. A gap of exactly 3600 seconds adds a new
// entry. A future date gives a negative age, which also falls under the limit.
void AdvisorMemory::record(std::int64_t diskFree, std::uint64_t swap, Date now) {
  if (!snapshots.empty() && now - snapshots.back().date < std::chrono::seconds(3600)) {
    snapshots.pop_back();  // also a last snapshot dated in the future
  }
  snapshots.push_back(Snapshot{now, diskFree, swap});
  // The excess goes from the front, where the oldest are. Usually that is one entry, but a file
  // holding 250 grows to 251 here and loses 51.
  if (snapshots.size() > kMaxSnapshots) {
    snapshots.erase(snapshots.begin(),
                    snapshots.begin() + static_cast<std::ptrdiff_t>(snapshots.size() - kMaxSnapshots));
  }
}

// Two snapshots are needed for a comparison, and the sentence then appears even when nothing was
// cleaned. With fewer, only the cleaned bytes are told, and zero gives nothing. The start date is
// that of the oldest snapshot still kept, so it moves forward once record begins trimming.
std::optional<std::string> AdvisorMemory::trend(std::int64_t totalCleaned) const {
  const auto& bytes = Files::byteFormatter;
  if (snapshots.size() >= 2) {
    const Snapshot& first = snapshots.front();
    const Snapshot& last = snapshots.back();
    return "Depuis le " + frenchDayMonth(first.date) + ", l'espace libre est passé de " +
           bytes(first.diskFree) + " à " + bytes(last.diskFree) + ", et tu as nettoyé " +
           bytes(totalCleaned) + " avec Zelvan Clean.";
  }
  if (totalCleaned >= 1) return "Tu as déjà nettoyé " + bytes(totalCleaned) + " avec Zelvan Clean.";
  return std::nullopt;
}
