#pragma once
// What the advisor remembers between runs: when the memory began, the advice
// the user dismissed or applied, an hourly series of free-space and swap
// measures, and the questions asked to the assistant. Kept as one pretty
// printed JSON object in "memory.json" in the data folder, dates written as
// ISO 8601 UTC to the second ("2025-03-01T09:30:00Z").
//
// Every user follows the same pattern: load afresh, change, save. `update`
// runs that sequence under an advisory lock on "memory.json.lock", so two
// writers (the advisor's analysis and the interface, possibly in two
// processes) never lose each other's change.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct AdvisorMemory {
  using Date = std::chrono::system_clock::time_point;

  struct Snapshot {
    Date date;
    std::int64_t diskFree = 0;  // free bytes of the start-up volume
    std::uint64_t swap = 0;     // bytes of swap in use
  };

  struct QA {
    Date date;
    std::string question;
    std::string answer;
  };

  Date firstSeen = std::chrono::system_clock::now();
  std::map<std::string, Date> dismissed;  // advice title -> last dismissal
  std::map<std::string, Date> applied;    // advice title -> last application
  std::vector<Snapshot> snapshots;        // oldest first, at least an hour apart, at most 200
  std::vector<QA> questions;              // oldest first

  // At most this many snapshots are kept.
  static constexpr std::size_t kMaxSnapshots = 200;

  // Journal::dir() + "/memory.json".
  static std::string file();

  // The stored memory, or a fresh one (first use now, everything empty) when
  // the file is missing, unreadable or does not decode. Never fails.
  static AdvisorMemory load();

  // Writes the whole value atomically (temporary file, then rename), creating
  // the data folder when missing. Failures are ignored.
  void save() const;

  // Loads, lets `change` edit the memory, saves, and returns the saved value;
  // the whole sequence holds the memory's lock. A file that was read but does
  // not decode is first copied to "memory.corrupt.json" in the data folder
  // (replacing an earlier copy).
  static AdvisorMemory update(const std::function<void(AdvisorMemory&)>& change);

  // Adds a measure taken now; a last snapshot less than an hour old (or dated
  // in the future) is replaced instead. Keeps the last 200.
  void record(std::int64_t diskFree, std::uint64_t swap);
  // The same with an explicit clock reading.
  void record(std::int64_t diskFree, std::uint64_t swap, Date now);

  // The French sentence on the free-space trend and the bytes cleaned so far,
  // or nothing.
  std::optional<std::string> trend(std::int64_t totalCleaned) const;

  // The memory's JSON text and its strict reading (exposed for tests).
  std::string encode() const;
  static std::optional<AdvisorMemory> decode(const std::string& text);
};
