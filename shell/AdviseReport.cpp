// --advise: the advisor's report in a terminal, with the summary the
// on-device model writes when it can.
#include "shell/Reports.hpp"

#include "assistant/Advisor.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/SystemMonitor.hpp"
#include "platform/Text.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

namespace CLI {

// Writes the items as a quoted, comma-separated list on one line: the two items a"b and c give
// ["a\"b", "c"], and an empty vector gives []. Quotes and backslashes inside an item are escaped,
// so its end stays unambiguous.
std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (const char ch : items[i]) {
      // Without the cast, bytes of 0x80 and above would be negative where char is signed and fall
      // under the c < 0x20 test. As unsigned values they reach the last branch, which copies UTF-8
      // text unchanged.
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", c);
            out += buf;
          } else {
            out += ch;
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

namespace {

using platform::text::kShownLineLength;
using platform::text::shownText;

// Passes each name through shownText before listText quotes it; order and count stay the same.
std::vector<std::string> shownNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(shownText(name));
  return out;
}

}  // namespace

void printAdvisorReport(const AdvisorReport& report, std::ostream& out) {
  out << "Profil: " << listText(shownNames(report.profile)) << " \nFavoris: "
      << listText(shownNames(report.favorites)) << '\n';
  // Titles and reasons are the advisor's sentences around names it has
  // already cut; they are made visible whole.
  for (const Advice& advice : report.advice) {
    out << '[' << Advice::label(advice.impact) << "] " << shownText(advice.title, kShownLineLength) << " — "
        << shownText(advice.reason, kShownLineLength) << '\n';
  }
  for (const Kept& kept : report.kept) {
    out << "[garde] " << shownText(kept.name) << " — " << shownText(kept.why, kShownLineLength) << '\n';
  }
}

// Without a summary the line reads "IA: indisponible". Otherwise modelText puts "> " before any
// line of the model's text that opens with "[", so it cannot pass for one of the tagged advice or
// "[garde]" lines above.
void printSummary(const std::optional<std::string>& summary, std::ostream& out) {
  out << "IA: " << (summary ? modelText(*summary) : std::string("indisponible")) << '\n';
}

// The same ProcessMonitor must take both samples: the first primes the per-process times and its
// result is dropped, the second, a second later, is the one analysed. The report is written out
// before the summary is requested.
void advise(std::ostream& out) {
  monitor::ProcessMonitor processMonitor;
  processMonitor.sample();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::vector<monitor::ProcInfo> processes = processMonitor.sample();
  const monitor::MacHealth health = monitor::MacHealth::read();
  monitor::SystemMonitor systemMonitor;
  const monitor::SystemSnapshot snapshot = systemMonitor.snapshot();

  const AdvisorReport report = Advisor::analyze(processes, health, snapshot, 0, false);
  printAdvisorReport(report, out);
  printSummary(Advisor::writeSummary(report), out);
}

}  // namespace CLI
