#include "state/StoreServices.hpp"

#include "apps/AppScanner.hpp"
#include "apps/AppTrust.hpp"
#include "apps/Protection.hpp"
#include "apps/UpdateScanner.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Safety.hpp"
#include "engine/SystemItems.hpp"
#include "platform/ProcFs.hpp"
#include "platform/RunningApps.hpp"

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
  s.listApps = [] { return AppScanner::list(); };
  s.scanTrust = [] { return AppTrustScanner::scan(); };
  s.scanLaunchItems = [] { return ProtectionScanner::scan(); };
  s.feedUpdates = [] { return UpdateScanner::sparkle(); };
  s.brewUpdates = [] { return UpdateScanner::homebrew(); };
  s.runningApp = [](const InstalledApp& app) { return AppScanner::running(app); };
  s.terminateApp = [](const platform::RunningApp& app) { return platform::terminate(app); };
  s.forceTerminateApp = [](const platform::RunningApp& app) { return platform::forceTerminate(app); };
  s.appTerminated = [](const platform::RunningApp& app) { return platform::isTerminated(app); };
  s.trashAsAdmin = [](const std::vector<std::string>& items) { return SystemItems::trashAsAdmin(items); };

  // ---- Assistant ----

  // ---- Advisor ----

  // ---- Disk access watch ----

  s.clock.now = [] { return std::chrono::system_clock::now(); };
  s.clock.after = [](QObject* context, int ms, std::function<void()> work) {
    QTimer::singleShot(ms, context, std::move(work));
  };
  s.clock.interval = 2000;
  return s;
}
