// --scan: what a cleaning would propose, the Trash, the rated launch items,
// the applications, the health figures with the busiest processes, the
// start-up items and the memory and disk figures. Each part is printed as
// soon as it is measured.
#include "shell/ScanReport.hpp"

#include "apps/AppScanner.hpp"
#include "apps/Protection.hpp"
#include "engine/Files.hpp"
#include "engine/JunkScanner.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "platform/Counts.hpp"
#include "platform/Paths.hpp"
#include "engine/Safety.hpp"
#include "platform/Trash.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <thread>

namespace CLI {

namespace {

// Guards gPause, which a test may replace while a scan reads it.
std::mutex gPauseLock;
std::function<void(std::chrono::milliseconds)> gPause;

void pause(std::chrono::milliseconds span) {
  // The function is copied under the lock and called after its release, so a long pause doesn't
  // hold up setScanPauseForTests, and a replacement may itself call it without deadlock.
  std::function<void(std::chrono::milliseconds)> p;
  {
    std::lock_guard lock(gPauseLock);
    p = gPause;
  }
  if (p) p(span);
  else std::this_thread::sleep_for(span);
}

// The path of an item's address: the file path itself, or for an action
// ("zelvan-action://ID") what follows its host, usually nothing.
std::string pathOf(const CleanItem& item) {
  // For an action the scheme is cut off first, so that its own slashes aren't found: "ID/x" gives
  // "/x", and "ID" alone gives an empty path. The address must be at least as long as the scheme,
  // or substr throws.
  if (!item.isAction()) return item.url;
  const std::string rest = item.url.substr(JunkScanner::kActionScheme.size());
  const size_t slash = rest.find('/');
  return slash == std::string::npos ? std::string() : rest.substr(slash);
}

using platform::text::shownText;

std::string size(std::int64_t bytes) { return Files::byteFormatter(bytes); }

// The formatter takes a signed count, so the value is expected to fit in 63 bits.
std::string size(std::uint64_t bytes) { return Files::byteFormatter(static_cast<std::int64_t>(bytes)); }

void junk(std::ostream& out) {
  out << "== Nettoyage (rien n'est supprimé)\n";
  for (const JunkCategory& category : JunkScanner::scan()) {
    std::int64_t total = 0;
    for (const CleanItem& item : category.items) {
      // On overflow the builtin stores the wrapped sum, which is replaced with the largest value;
      // adding further positive sizes overflows again and keeps it there.
      if (__builtin_add_overflow(total, item.size, &total)) total = INT64_MAX;
    }
    out << shownText(category.title) << " : " << size(total) << " en "
        << platform::text::counted(category.items.size(), "élément", "éléments") << '\n';
    // The heading counts and sums the whole category, while at most five items are listed, in the
    // order the scan gave them.
    const size_t shown = std::min<size_t>(category.items.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
      out << "   " << size(category.items[i].size) << '\t'
          << platform::text::shownPath(pathOf(category.items[i])) << '\n';
    }
  }
  out << "Corbeille : " << size(Safety::trashSize([](const std::string& dir) { return Files::size(dir); })) << '\n';
  // Flushed here so that this part is visible while the launch items are still being scanned.
  out.flush();
}

void protection(std::ostream& out) {
  out << "\n== Protection\n";
  for (const LaunchItem& item : ProtectionScanner::scan()) out << launchItemLine(item) << '\n';
  out << "\n== Applications : " << platform::text::counted(AppScanner::list().size(), "appli tierce", "applis tierces")
      << '\n';
  out.flush();
}

}  // namespace

std::string launchItemLine(const LaunchItem& item) {
  // The space after the signer is part of the fixed text, so a line without reasons ends with it.
  std::string line = "[" + std::string(riskName(item.risk)) + "] " + shownText(item.label) + " — " +
                     (item.signer ? shownText(*item.signer) : std::string("non signé")) + " ";
  for (size_t i = 0; i < item.reasons.size(); ++i) {
    if (i > 0) line += ' ';
    line += shownText(item.reasons[i]);
  }
  return line;
}

std::vector<std::string> processLines(std::vector<monitor::ProcInfo> processes) {
  // The list is taken by value, so sorting leaves the caller's order alone. Processes with equal
  // shares keep their order from the sample.
  std::stable_sort(processes.begin(), processes.end(),
                   [](const monitor::ProcInfo& a, const monitor::ProcInfo& b) { return a.cpu > b.cpu; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < processes.size() && i < 5; ++i) {
    const monitor::ProcInfo& p = processes[i];
    // Cut to a whole number, so 12.9 shows as 12; a non-finite share shows as 0, because its
    // conversion would be undefined.
    const long long share = std::isfinite(p.cpu) ? static_cast<long long>(std::trunc(p.cpu)) : 0;
    lines.push_back("   " + std::to_string(share) + " %  " + size(p.memory) + "  " + shownText(p.name) +
                    (p.mine ? "" : " (système)"));
  }
  return lines;
}

void scan(std::ostream& out) {
  junk(out);
  protection(out);

  monitor::SystemMonitor system;
  // Taken before the process samples but printed last, so the memory and disk figures date from
  // before the pause.
  const monitor::SystemSnapshot snapshot = system.snapshot();
  out << healthLine(monitor::MacHealth::read()) << '\n';

  monitor::ProcessMonitor processes;
  // The result of this first sample is dropped; only the one taken after the pause is printed.
  // Both must come from the same monitor object.
  processes.sample();
  pause(std::chrono::milliseconds(1000));
  for (const std::string& line : processLines(processes.sample())) out << line << '\n';

  out << "== Démarrage : ";
  bool first = true;
  for (const monitor::StartupItem& item : monitor::StartupItems::list()) {
    if (!first) out << ", ";
    first = false;
    out << shownText(item.label) << '=' << (item.enabled ? "on" : "off");
  }
  out << '\n';

  out << "\n== Système : RAM " << size(snapshot.memUsed) << " / " << size(snapshot.memTotal) << ", disque libre "
      << size(snapshot.diskFree) << '\n';
  out.flush();
}

// An empty function is a valid argument: pause then falls back to the real sleep.
void setScanPauseForTests(std::function<void(std::chrono::milliseconds)> pause) {
  std::lock_guard lock(gPauseLock);
  gPause = std::move(pause);
}

}  // namespace CLI
