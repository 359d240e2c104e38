// --ask: one question to the assistant from a terminal.
#include "assistant/AIAssistant.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "shell/Reports.hpp"
#include "space/ResultCache.hpp"

#include <chrono>
#include <ostream>
#include <thread>
#include <variant>

namespace CLI {
namespace {

using platform::text::shownText;

// A button's text as the report shows it: the folder name a removal carries
// is cut like any name, so the size after it stays in view.
std::string shownLabel(const Proposal& p) {
  if (const auto* del = std::get_if<Proposal::DeleteFolder>(&p.action)) {
    return "Supprimer " + shownText(platform::lastComponent(del->path)) + " (" + Files::byteFormatter(del->size) +
           ")";
  }
  return shownText(p.label());
}

}  // namespace

std::string modelText(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string shown = shownText(line, std::string_view::npos);
    // Only the program writes lines that open with a bracketed tag.
    const std::size_t first = shown.find_first_not_of(' ');
    if (first != std::string::npos && shown[first] == '[') shown.insert(0, "> ");
    out += shown;
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

ToolContext askContext(const std::function<void()>& pause) {
  monitor::ProcessMonitor processes;
  processes.sample();  // primes the per-process times
  pause();
  monitor::SystemMonitor system;
  ToolContext context;
  context.snapshot = system.snapshot();
  context.health = monitor::MacHealth::read();
  context.processes = processes.sample();
  if (const auto cached = ResultCache::load()) {
    context.storage = cached->report;
    context.spaceMap = cached->map;
  }
  context.startup = monitor::StartupItems::list();
  context.sessions = History::sessions();
  return context;
}

void ask(const std::string& question, std::ostream& out) {
  const ToolContext context = askContext([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
  AIAssistant assistant;
  const AIAssistant::Answer answer = assistant.ask(question, context);
  out << modelText(answer.answer) << '\n';
  for (const Proposal& p : answer.proposals) out << "[bouton] " << shownLabel(p) << '\n';
}

}  // namespace CLI
