// --ask: one question to the assistant from a terminal.
#include "assistant/AIAssistant.hpp"
#include "engine/History.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "shell/Reports.hpp"
#include "space/ResultCache.hpp"

#include <chrono>
#include <ostream>
#include <thread>

namespace CLI {
namespace {

// A remote answer must not drive the terminal: control characters other
// than line feed and tab are left out (DEL and the C1 range included).
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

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
  out << printable(answer.answer) << '\n';
  for (const Proposal& p : answer.proposals) out << "[bouton] " << printable(p.label()) << '\n';
}

}  // namespace CLI
