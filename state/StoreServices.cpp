#include "state/StoreServices.hpp"

#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"
#include "assistant/LoginItems.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Safety.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "platform/ProcFs.hpp"
#include "space/DiskIndex.hpp"
#include "space/SpaceMap.hpp"

#include <QObject>
#include <QTimer>

StoreServices StoreServices::real() {
  StoreServices s;
  s.physicalMemory = [] {
    const auto meminfo = platform::procfs::readProc("meminfo");
    return meminfo ? platform::procfs::meminfoBytes(*meminfo, "MemTotal").value_or(0) : 0;
  };
  s.uptime = [] { return platform::procfs::uptimeSeconds(); };
  s.diskAccessGranted = [] { return DiskAccess::granted(); };
  s.permanentDelete = [] { return Safety::permanentDelete(); };
  s.loadMemory = [] { return AdvisorMemory::load(); };
  s.scanJunk = [] { return JunkScanner::scan(); };
  s.fileSize = [](const std::string& path) { return Files::size(path); };
  s.trash = [](const std::vector<Safety::Item>& items) { return Safety::trash(items); };
  s.emptyTrash = [] { return Safety::emptyTrash(); };
  s.sessions = [] { return History::sessions(); };

  // ---- Cleaning road and history ----

  // ---- Storage, space map and clutter ----

  // ---- Performance, start-up and login items ----

  // ---- Applications, protection and uninstall ----

  // ---- Assistant ----

  // ---- Advisor ----
  s.analyze = [](const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                 const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe, bool includeLoginItems) {
    return Advisor::analyze(processes, health, snapshot, junkSafe, includeLoginItems);
  };
  s.writeSummary = [](const AdvisorReport& report) { return Advisor::writeSummary(report); };
  s.measureSpaceMap = [](std::size_t limit) { return SpaceMap::top(DiskIndex::build(), limit); };
  s.removeLoginItem = [](const LoginApp& app) { return LoginItems::remove(app); };
  s.stopProcess = [](const monitor::ProcInfo& process) { monitor::ProcessMonitor::stop(process); };
  s.updateMemory = [](const std::function<void(AdvisorMemory&)>& change) { return AdvisorMemory::update(change); };

  // ---- Disk access watch ----

  s.clock.now = [] { return std::chrono::system_clock::now(); };
  s.clock.after = [](QObject* context, int ms, std::function<void()> work) {
    QTimer::singleShot(ms, context, std::move(work));
  };
  s.clock.interval = 2000;
  return s;
}
