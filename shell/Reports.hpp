#pragma once
// The measuring reports of the command line.
#include "apps/AppTrust.hpp"
#include "assistant/Advisor.hpp"
#include "assistant/ToolContext.hpp"

#include <functional>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace CLI {

// --bench: the older and the newer folder measure side by side on five
// folders of the home.
void bench(std::ostream& out);

// --clutter: the older and the newer search for big and duplicate files.
void clutter(std::ostream& out);

// --storage: the storage report, the largest folders with their risks and a
// round trip through the result cache.
void storage(std::ostream& out);

// --history: the past cleanings and the advisor memory counts.
void history(std::ostream& out);

// --advise: the advisor's habits, advice, kept items and summary.
void advise(std::ostream& out);

// A list of texts in the platform's standard form: ["a", "b \"c\""].
std::string listText(const std::vector<std::string>& items);
// The lines of --advise before its summary: profile, favourites, advice and
// kept items.
void printAdvisorReport(const AdvisorReport& report, std::ostream& out);
// Its last line: "IA: " and the summary, or "indisponible" without one.
void printSummary(const std::optional<std::string>& summary, std::ostream& out);
// --trust: the trust verdict of every installed application and the time
// taken.
void trust(std::ostream& out);
// The report's label of a trust level.
std::string_view trustLabel(AppTrust::Level level);

// --timing: the duration of ten scans.
void timing(std::ostream& out);
// One line of it: the seconds with "%6.2f s " followed by the label.
std::string timingLine(double seconds, std::string_view label);
// --ask QUESTION: one question to a fresh assistant over the measurements
// taken now; prints the answer, then "[bouton] " and the label of each
// proposal. Nothing is saved.
void ask(const std::string& question, std::ostream& out);

// Text written by a language model (an answer, a summary) as a report
// prints it: its line feeds stay ("\r\n" counts as one), every other control
// or bidirectional character becomes the visible mark, and a line that would
// open with a bracketed tag like the program's own "[bouton] " is set off
// with "> ".
std::string modelText(std::string_view text);

// The measurements --ask hands to the assistant: two process samples with
// `pause` between them, the system snapshot, health, the cached storage
// result, the start-up items and the past cleanings.
ToolContext askContext(const std::function<void()>& pause);

// --extras: the outdated Homebrew applications, the applications with a
// newer version on their own update feed, the privacy traces and the size of
// a quick clean.
void extras(std::ostream& out);

// --icon FOLDER: writes the ten pictures of the product's icon set into the
// folder (made when missing); prints nothing.
void icon(const std::string& folder);

}  // namespace CLI
