#include "state/StoreServices.hpp"

#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Safety.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "platform/FileOps.hpp"
#include "platform/ProcFs.hpp"
#include "space/Duplicates.hpp"
#include "space/ResultCache.hpp"

#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>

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
  s.buildDiskIndex = [] { return DiskIndex::build(); };
  s.storageReport = [](const DiskIndex& index) { return StorageScanner::scan(index); };
  s.spaceMapTop = [](const DiskIndex& index, std::size_t limit) { return SpaceMap::top(index, limit); };
  s.saveResultCache = [](const StorageReport& report, const std::vector<SpaceEntry>& map) {
    ResultCache::save(report, map);
  };
  s.loadResultCache = [] { return ResultCache::load(); };
  s.pathExists = [](const std::string& path) { return platform::fileops::exists(path); };
  s.collectFiles = [](std::int64_t minSize) { return ClutterScanner::collect(minSize); };
  s.largeFiles = [](const std::vector<ClutterScanner::FoundFile>& files, std::int64_t minSize) {
    return ClutterScanner::largeFiles(files, minSize);
  };
  s.findDuplicates = [](const std::vector<ClutterScanner::FoundFile>& files) {
    return ClutterScanner::duplicates(files);
  };

  // ---- Performance, start-up and login items ----
  // One pair of samplers per value; the lock only matters when the value is
  // shared by two state objects (each takes one sample at a time itself).
  struct Samplers {
    std::mutex lock;
    monitor::SystemMonitor system;
    monitor::ProcessMonitor processes;
  };
  auto samplers = std::make_shared<Samplers>();
  s.systemSnapshot = [samplers] {
    std::lock_guard hold(samplers->lock);
    return samplers->system.snapshot();
  };
  s.readHealth = [] { return monitor::MacHealth::read(); };
  s.sampleProcesses = [samplers] {
    std::lock_guard hold(samplers->lock);
    return samplers->processes.sample();
  };
  s.runAsAdmin = [](const std::string& command) { return Safety::runAsAdmin(command); };
  s.listStartup = [] { return monitor::StartupItems::list(); };
  s.setStartup = [](const monitor::StartupItem& item, bool enabled) { monitor::StartupItems::set(item, enabled); };
  s.listLoginApps = [] { return LoginItems::list(); };
  s.removeLoginApp = [](const LoginApp& app) { return LoginItems::remove(app); };

  // ---- Applications, protection and uninstall ----

  // ---- Assistant ----
  s.askAssistant = [](AIAssistant& assistant, const std::string& question, const ToolContext& context) {
    return assistant.ask(question, context);
  };

  // ---- Advisor ----
  s.analyze = [](const std::vector<monitor::ProcInfo>& processes, const monitor::MacHealth& health,
                 const monitor::SystemSnapshot& snapshot, std::int64_t junkSafe, bool includeLoginItems) {
    return Advisor::analyze(processes, health, snapshot, junkSafe, includeLoginItems);
  };
  s.writeSummary = [](const AdvisorReport& report) { return Advisor::writeSummary(report); };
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
