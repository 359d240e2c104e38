#pragma once
// The program's only log: an append-only JSON Lines file in the data folder.
// One line per event, keys sorted, raw UTF-8, "/" unescaped, with "event",
// "time" (ISO 8601, UTC, no fractions) and "version" added after the caller's
// fields. Logging is fire and forget: `log` copies the fields, stamps the time
// and queues the line for the one writer thread.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace Journal {

using Fields = nlohmann::json;  // an object of string-keyed values

// "~/Library/Application Support/Zelvan Clean" (not created by reading it).
std::string dir();
// dir() + "/journal.jsonl" and its one older generation.
std::string file();
std::string oldFile();

// Records one event. Returns at once; the line is written on the journal's
// writer thread, in call order. An event with a value that has no JSON form
// (NaN, infinity, text that is not UTF-8) is dropped whole.
void log(std::string_view event);
void log(std::string_view event, Fields fields);

// Shows the journal selected in the file manager, after every line logged
// before the call is written. With no journal file, logs "journal_open" first.
void reveal();

// Blocks until every line queued before the call is written. Called at exit
// (so no line is ever lost) and by tests.
void flush();

// The exact bytes of one line (without its line feed) for these fields,
// time text and version, or "" when the event must be dropped. Exposed for
// the removal road, which writes records of the same format.
std::string formatLine(std::string_view event, const Fields& fields, const std::string& isoTime,
                       const std::string& version);

// The ISO 8601 text used for "time": 2026-03-01T09:15:00Z.
std::string isoTime(long long unixSeconds);

// Rotation threshold: a journal larger than this (5 MiB) is moved aside
// before the next line is appended.
inline constexpr long long kRotateAbove = 5 * 1024 * 1024;

}  // namespace Journal
