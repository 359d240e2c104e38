#pragma once
// Everything the state object calls outside itself: one function per engine
// call and a clock. The application takes real(); tests hand in fakes, so the
// state object runs with no real system behind it.
#include "apps/AppScanner.hpp"
#include "apps/AppTrust.hpp"
#include "apps/Protection.hpp"
#include "apps/UpdateScanner.hpp"
#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"
#include "assistant/LoginItems.hpp"
#include "assistant/AIAssistant.hpp"
#include "assistant/AISettings.hpp"
#include "assistant/ToolContext.hpp"
#include "engine/History.hpp"
#include "engine/JunkScanner.hpp"
#include "engine/Safety.hpp"
#include "monitor/MacHealth.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "monitor/StartupItems.hpp"
#include "monitor/SystemMonitor.hpp"
#include "space/Duplicates.hpp"
#include "space/ResultCache.hpp"
#include "engine/ToolActions.hpp"
#include "engine/Privacy.hpp"
#include "platform/Cancel.hpp"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

struct StoreClock {
  using TimePoint = std::chrono::system_clock::time_point;
  // The current time.
  std::function<TimePoint()> now;
  // Runs `work` once, `ms` milliseconds from now, on the thread of `context`
  // (never when `context` is gone first).
  std::function<void(QObject* context, int ms, std::function<void()> work)> after;
  // Period of live monitoring in milliseconds.
  int interval = 2000;
};

// A long walk the state object can cancel: it takes the token of the state
// object's pools as its last argument. A function without the token (a fake
// that never blocks) is taken as well and runs to its end.
template <typename Signature>
class Cancellable;

template <typename R, typename... Args>
class Cancellable<R(Args...)> {
 public:
  Cancellable() = default;
  Cancellable(std::nullptr_t) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Cancellable> &&
             std::invocable<F&, Args..., const platform::Cancel&>)
  Cancellable(F f) : f_(std::move(f)) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Cancellable> &&
             !std::invocable<F&, Args..., const platform::Cancel&> && std::invocable<F&, Args...>)
  Cancellable(F f)
      : f_([f = std::move(f)](Args... args, const platform::Cancel&) mutable { return f(std::forward<Args>(args)...); }) {}

  explicit operator bool() const { return static_cast<bool>(f_); }
  R operator()(Args... args, const platform::Cancel& cancel = {}) const {
    return f_(std::forward<Args>(args)..., cancel);
  }

 private:
  std::function<R(Args..., const platform::Cancel&)> f_;
};

// The removal road: a batch and, optionally, who hears how far it has gone.
// A function that takes no progress (a fake) is taken as well and tells
// none.
class RemovalRoad {
 public:
  using Signature = Safety::Result(const std::vector<Safety::Item>&, const Safety::Progress&);
  RemovalRoad() = default;
  RemovalRoad(std::nullptr_t) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, RemovalRoad> &&
             std::invocable<F&, const std::vector<Safety::Item>&, const Safety::Progress&>)
  RemovalRoad(F f) : f_(std::move(f)) {}
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, RemovalRoad> &&
             !std::invocable<F&, const std::vector<Safety::Item>&, const Safety::Progress&> &&
             std::invocable<F&, const std::vector<Safety::Item>&>)
  RemovalRoad(F f)
      : f_([f = std::move(f)](const std::vector<Safety::Item>& items, const Safety::Progress&) mutable {
          return f(items);
        }) {}

  explicit operator bool() const { return static_cast<bool>(f_); }
  Safety::Result operator()(const std::vector<Safety::Item>& items, const Safety::Progress& progress = {}) const {
    return f_(items, progress);
  }

 private:
  std::function<Signature> f_;
};

struct StoreServices {
  // Read at creation.
  std::function<std::uint64_t()> physicalMemory;  // bytes of physical memory
  std::function<double()> uptime;                 // seconds since boot
  std::function<bool()> diskAccessGranted;        // DiskAccess::granted
  std::function<bool()> permanentDelete;          // Safety::permanentDelete
  std::function<AdvisorMemory()> loadMemory;      // AdvisorMemory::load

  // The junk scan.
  Cancellable<std::vector<JunkCategory>()> scanJunk;       // JunkScanner::scan
  Cancellable<std::int64_t(const std::string&)> fileSize;  // Files::size

  // The removal road.
  RemovalRoad trash;  // Safety::trash

  std::function<Safety::Emptied()> emptyTrash;               // Safety::emptyTrash(Files::size)
  std::function<std::vector<CleanSession>()> sessions;       // History::sessions
  // History::recordRestoresElsewhere
  std::function<std::int64_t(std::vector<CleanSession>&)> recordRestores;

  // ---- Cleaning road and history ----
  // ToolActions::perform: runs the tool action a "zelvan-action://ID" item names.
  std::function<ToolActions::PerformResult(const std::string& url)> performTool;
  // History::restore: puts one item back from the Trash; the reason when it cannot.
  std::function<std::optional<std::string>(const CleanedItem&)> restoreItem;

  // ---- Storage, space map and clutter ----
  Cancellable<DiskIndex()> buildDiskIndex;                                          // DiskIndex::build
  std::function<StorageReport(const DiskIndex&)> storageReport;                     // StorageScanner::scan
  std::function<std::vector<SpaceEntry>(const DiskIndex&, std::size_t)> spaceMapTop;  // SpaceMap::top
  std::function<void(const StorageReport&, const std::vector<SpaceEntry>&)> saveResultCache;  // ResultCache::save
  std::function<std::optional<ResultCache::Loaded>()> loadResultCache;              // ResultCache::load
  std::function<bool(const std::string&)> pathExists;  // platform::fileops::exists
  Cancellable<std::vector<ClutterScanner::FoundFile>(std::int64_t)> collectFiles;  // ClutterScanner::collect
  std::function<std::vector<ClutterScanner::BigFile>(const std::vector<ClutterScanner::FoundFile>&, std::int64_t)>
      largeFiles;  // ClutterScanner::largeFiles
  Cancellable<std::vector<ClutterScanner::DuplicateGroup>(const std::vector<ClutterScanner::FoundFile>&)>
      findDuplicates;  // ClutterScanner::duplicates

  // ---- Performance, start-up and login items ----
  // The state object's own two samplers: each call measures against the
  // previous one of the same StoreServices value.
  std::function<monitor::SystemSnapshot()> systemSnapshot;           // SystemMonitor::snapshot
  std::function<monitor::MacHealth()> readHealth;                    // MacHealth::read
  std::function<std::vector<monitor::ProcInfo>()> sampleProcesses;  // ProcessMonitor::sample
  std::function<std::optional<std::string>(const std::string&)> runAsAdmin;  // Safety::runAsAdmin
  std::function<std::vector<monitor::StartupItem>()> listStartup;             // StartupItems::list
  std::function<void(const monitor::StartupItem&, bool)> setStartup;          // StartupItems::set
  std::function<std::vector<LoginApp>()> listLoginApps;                       // LoginItems::list
  std::function<bool(const LoginApp&)> removeLoginApp;                        // LoginItems::remove

  // ---- Applications, protection and uninstall ----
  Cancellable<std::vector<InstalledApp>()> listApps;       // AppScanner::list
  Cancellable<std::vector<AppTrust>()> scanTrust;          // AppTrustScanner::scan
  Cancellable<std::vector<LaunchItem>()> scanLaunchItems;  // ProtectionScanner::scan
  std::function<std::vector<UpdateItem>()> feedUpdates;        // UpdateScanner::sparkle
  // The outdated Homebrew casks then formulae: UpdateScanner::homebrew, which
  // runs UpdateScanner::brew through ToolActions::run within kScanTimeout and
  // reads the report with UpdateScanner::items.
  std::function<std::vector<UpdateItem>()> brewUpdates;
  std::function<std::optional<platform::RunningApp>(const InstalledApp&)> runningApp;  // AppScanner::running
  std::function<bool(const platform::RunningApp&)> terminateApp;       // platform::terminate
  std::function<bool(const platform::RunningApp&)> forceTerminateApp;  // platform::forceTerminate
  std::function<bool(const platform::RunningApp&)> appTerminated;      // platform::isTerminated
  std::function<Safety::Result(const std::vector<std::string>&)> trashAsAdmin;  // SystemItems::trashAsAdmin

  // ---- Assistant ----
  // AIAssistant::ask on the state object's own assistant (blocking; one
  // question at a time).
  std::function<AIAssistant::Answer(AIAssistant&, const std::string&, const ToolContext&)> askAssistant;
  // QuickClean::run (the shell's); the reason names the caller.
  std::function<Safety::Result(const std::string& reason)> quickClean;
  // PrivacyScanner::clean: erases the given traces.
  std::function<Safety::Result(const std::vector<PrivacyItem>&)> cleanPrivacy;

  // ---- Advisor ----
  std::function<AdvisorReport(const std::vector<monitor::ProcInfo>&, const monitor::MacHealth&,
                              const monitor::SystemSnapshot&, std::int64_t, bool)>
      analyze;                                                                  // Advisor::analyze
  std::function<std::optional<std::string>(const AdvisorReport&)> writeSummary;  // Advisor::writeSummary
  std::function<void(const monitor::ProcInfo&)> stopProcess;                     // ProcessMonitor::stop
  std::function<AdvisorMemory(const std::function<void(AdvisorMemory&)>&)> updateMemory;  // AdvisorMemory::update
  // Asks the desktop to restart the machine: nothing, or the error text. The
  // shell hands in the platform's; empty, a restart advice does nothing.
  std::function<std::optional<std::string>()> restart;

  // ---- Updates, tools and settings the screens change ----
  // Upgrades one update (UpdateScanner::upgrade): the verdict and the message.
  std::function<std::pair<bool, std::string>(const UpdateItem&)> upgrade;
  std::function<std::optional<std::string>()> brew;  // UpdateScanner::brew
  // Runs a tool within ToolActions::kPerformTimeout and judges it
  // (ToolActions::runJudged).
  std::function<ToolActions::PerformResult(const std::string& executable, const std::vector<std::string>& arguments)>
      runTool;
  std::function<void()> installUpdate;                // Updater::install
  std::function<void(bool dismissed)> setUpdateDismissed;  // Updater::setDismissed
  std::function<void(AIEngineKind)> setAIEngine;      // AISettings::setEngine
  // AISettings::setApiKey: nothing on success, else the French reason.
  std::function<std::optional<std::string>(const std::optional<std::string>&)> setApiKey;
  std::function<bool()> importFromParlen;             // AISettings::importFromParlen
  std::function<void(const std::string&)> setAIModel;  // the default "aiModel"
  // The shell's settings (AutoClean::setEnabled, LaunchAtLogin::setEnabled);
  // empty until the program fills them.
  std::function<void(bool on)> setAutoClean;
  std::function<void(bool on)> setLaunchAtLogin;

  // ---- Disk access watch and shell-side services ----
  // Calls `onActivate` on the thread of `context` each time the application
  // becomes active, for as long as `context` lives. Empty: no activation
  // source (the shell connects it to the application's state changes).
  std::function<void(QObject* context, std::function<void()> onActivate)> watchActivation;


  StoreClock clock;

  // Queued on the state object's thread once its creation has returned.
  std::function<void()> afterCreation;

  // The engines of the program, the system clock and Qt's timers; nothing
  // queued after creation (the application adds its own step).
  static StoreServices real();
};
