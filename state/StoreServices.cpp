/*
 * Binds each operation a Store needs to the engine, monitor, platform or assistant code that
 * carries it out. The Store copies a function out of this value and calls it, often on a worker
 * thread, so another value with other functions changes what the Store does without touching its
 * methods. The functions here mainly pass their arguments on and keep nothing between calls. The
 * two performance samplers are different: they share a lock and objects that live as long as a
 * copy of either function. The clock functions rely on a Qt event loop.
 */
#include "state/StoreServices.hpp"

#include "apps/AppScanner.hpp"
#include "apps/AppTrust.hpp"
#include "apps/Protection.hpp"
#include "apps/UpdateScanner.hpp"
#include "apps/Updater.hpp"
#include "assistant/AISettings.hpp"
#include "platform/Defaults.hpp"
#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Privacy.hpp"
#include "engine/Safety.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "platform/FileOps.hpp"
#include "engine/ToolActions.hpp"
#include "platform/ProcFs.hpp"
#include "space/Duplicates.hpp"
#include "space/ResultCache.hpp"
#include "engine/SystemItems.hpp"
#include "platform/RunningApps.hpp"

#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>

// Fills in the working set of services. The functions are only stored here and do their reading
// when called. Copies of the returned value share one pair of samplers, while a second call to
// real() creates another pair.
StoreServices StoreServices::real() {
  StoreServices s;
  s.physicalMemory = [] {
    const auto meminfo = platform::procfs::readProc("meminfo");
    // The result is in bytes. It is 0 both when meminfo can't be read and when it has no MemTotal
    // entry.
    return meminfo ? platform::procfs::meminfoBytes(*meminfo, "MemTotal").value_or(0) : 0;
  };
  s.uptime = [] { return platform::procfs::uptimeSeconds(); };
  s.diskAccessGranted = [] { return DiskAccess::granted(); };
  // Asked again at each call and never cached here, so removeBatch gets the mode in force once its
  // batch is done.
  s.permanentDelete = [] { return Safety::permanentDelete(); };
  s.loadMemory = [] { return AdvisorMemory::load(); };
  // A scan stopped through the token may return a partial list. Store::scanJunk drops such a
  // result instead of publishing it.
  s.scanJunk = [](const platform::Cancel& cancel) { return JunkScanner::scan(cancel); };
  s.fileSize = [](const std::string& path, const platform::Cancel& cancel) { return Files::size(path, cancel); };
  // The progress callback is called on the thread that runs the removal, which is why the Store's
  // counter has its own lock.
  s.trash = [](const std::vector<Safety::Item>& items, const Safety::Progress& progress) {
    return Safety::trash(items, progress);
  };
  s.cleanPrivacy = [](const std::vector<PrivacyItem>& items) { return PrivacyScanner::clean(items); };
  // The size function given here has no cancel token, so cancelling the scans does not cut short
  // the measuring done while emptying.
  s.emptyTrash = [] { return Safety::emptyTrash([](const std::string& dir) { return Files::size(dir); }); };
  s.sessions = [] { return History::sessions(); };
  // The list is taken by reference and not as const, so the recording can update the sessions that
  // reloadHistory then publishes. The value returned is the number of bytes to take off the freed
  // total.
  s.recordRestores = [](std::vector<CleanSession>& sessions) { return History::recordRestoresElsewhere(sessions); };

  // ---- Cleaning road and history ----
  s.performTool = [](const std::string& url) { return ToolActions::perform(url); };
  // Returns the reason when an item could not be put back and nothing when it was, which is how
  // Store::restore tells the two apart.
  s.restoreItem = [](const CleanedItem& item) { return History::restore(item); };

  // ---- Storage, space map and clutter ----
  s.buildDiskIndex = [](const platform::Cancel& cancel) { return DiskIndex::build(cancel); };
  // This report and the space map below both read an index that is already built, so one walk of
  // the disk can serve the two.
  s.storageReport = [](const DiskIndex& index) { return StorageScanner::scan(index); };
  s.spaceMapTop = [](const DiskIndex& index, std::size_t limit) { return SpaceMap::top(index, limit); };
  s.saveResultCache = [](const StorageReport& report, const std::vector<SpaceEntry>& map) {
    ResultCache::save(report, map);
  };
  s.loadResultCache = [] { return ResultCache::load(); };
  s.pathExists = [](const std::string& path) { return platform::fileops::exists(path); };
  // Collecting is the step that walks the files. largeFiles and findDuplicates work on the list it
  // returns, so both can be answered from one collection.
  s.collectFiles = [](std::int64_t minSize, const platform::Cancel& cancel) {
    return ClutterScanner::collect(minSize, cancel);
  };
  s.largeFiles = [](const std::vector<ClutterScanner::FoundFile>& files, std::int64_t minSize) {
    return ClutterScanner::largeFiles(files, minSize);
  };
  // Takes a cancel token where largeFiles takes none.
  s.findDuplicates = [](const std::vector<ClutterScanner::FoundFile>& files, const platform::Cancel& cancel) {
    return ClutterScanner::duplicates(files, cancel);
  };

  // ---- Performance, start-up and login items ----
  // One pair of samplers per value; the lock only matters when the value is
  // shared by two state objects (each takes one sample at a time itself).
  struct Samplers {
    // One lock covers both samplers, so a system snapshot and a process sample also wait for each
    // other.
    std::mutex lock;
    monitor::SystemMonitor system;
    monitor::ProcessMonitor processes;
  };
  // Shared because both functions below must keep the same samplers alive from call to call, and
  // because a mutex can't be copied into a function object that has to be copyable.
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
  // Returns nothing to the caller, so toggleStartup reads the list again to learn the state
  // reached.
  s.setStartup = [](const monitor::StartupItem& item, bool enabled) { monitor::StartupItems::set(item, enabled); };
  s.listLoginApps = [] { return LoginItems::list(); };
  s.removeLoginApp = [](const LoginApp& app) { return LoginItems::remove(app); };

  // ---- Applications, protection and uninstall ----
  s.listApps = [](const platform::Cancel& cancel) { return AppScanner::list(cancel); };
  s.scanTrust = [](const platform::Cancel& cancel) { return AppTrustScanner::scan(cancel); };
  s.scanLaunchItems = [](const platform::Cancel& cancel) { return ProtectionScanner::scan(cancel); };
  s.feedUpdates = [] { return UpdateScanner::sparkle(); };
  s.brewUpdates = [] { return UpdateScanner::homebrew(); };
  s.runningApp = [](const InstalledApp& app) { return AppScanner::running(app); };
  // This function and the two after it act on a running application, not on the installed one that
  // runningApp is given.
  s.terminateApp = [](const platform::RunningApp& app) { return platform::terminate(app); };
  s.forceTerminateApp = [](const platform::RunningApp& app) { return platform::forceTerminate(app); };
  s.appTerminated = [](const platform::RunningApp& app) { return platform::isTerminated(app); };
  s.trashAsAdmin = [](const std::vector<std::string>& items) { return SystemItems::trashAsAdmin(items); };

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
  s.upgrade = [](const UpdateItem& item) { return UpdateScanner::upgrade(item); };
  s.brew = [] { return UpdateScanner::brew(); };
  // The time limit is fixed here, so callers choose the program and its arguments but not how long
  // it may run.
  s.runTool = [](const std::string& executable, const std::vector<std::string>& arguments) {
    return ToolActions::runJudged(executable, arguments, ToolActions::kPerformTimeout);
  };
  s.installUpdate = [] { Updater::shared().install(); };
  s.setUpdateDismissed = [](bool dismissed) { Updater::shared().setDismissed(dismissed); };
  s.setAIEngine = [](AIEngineKind kind) { AISettings::setEngine(kind); };
  s.setApiKey = [](const std::optional<std::string>& key) { return AISettings::setApiKey(key); };
  s.importFromParlen = [] { return AISettings::importFromParlen(); };
  // The outcome of the write is dropped on purpose: the caller gets no sign of whether the model
  // name was stored.
  s.setAIModel = [](const std::string& model) { (void)platform::defaults::set("aiModel", model); };
  // Takes a change to apply rather than a finished value, which leaves loading and saving around
  // it to AdvisorMemory::update.
  s.updateMemory = [](const std::function<void(AdvisorMemory&)>& change) { return AdvisorMemory::update(change); };

  // ---- Disk access watch ----

  s.clock.now = [] { return std::chrono::system_clock::now(); };
  // With a context object, Qt runs the work in that object's thread and drops it if the object is
  // destroyed first. The progress ticks depend on this: each captures the Store and must not
  // outlive it.
  s.clock.after = [](QObject* context, int ms, std::function<void()> work) {
    QTimer::singleShot(ms, context, std::move(work));
  };
  // In milliseconds, as startMonitoring hands it to QTimer: 2000 gives a tick every two seconds.
  s.clock.interval = 2000;
  return s;
}
