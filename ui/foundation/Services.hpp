#pragma once
// The engine and desktop calls the screens make directly, as one table of
// replaceable functions. The defaults reach the real services; tests put
// their own entries in with ScopedServices. The members of the shell's
// services (automatic cleaning, log-in item) start empty: the program fills
// them at start (the interface libraries never link the shell).
#include "apps/Updater.hpp"
#include "assistant/AISettings.hpp"
#include "monitor/MaintenanceTask.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "engine/Journal.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace ui {

struct Services {
  // Full disk access.
  std::function<bool()> diskAccessGranted;
  std::function<void()> requestDiskAccess;
  std::function<void()> revealApp;

  // The journal.
  std::function<void()> revealJournal;
  std::function<std::string()> journalFile;
  std::function<void(std::string_view event, Journal::Fields fields)> log;

  // The current time.
  std::function<std::chrono::system_clock::time_point()> now;

  // Whether the user asked the desktop for less motion.
  std::function<bool()> reducedMotion;

  // The desktop's workspace.
  std::function<bool(const std::string& url)> openURL;
  std::function<void(const std::vector<std::string>& paths)> revealFiles;

  // The program's own update.
  std::function<void()> startUpdater;
  std::function<void()> installUpdate;
  std::function<Updater::State()> updateState;

  // Asks where to save a file, proposing `suggestedName`, then hands the
  // chosen path (nothing when the user cancels) to `chosen` on the GUI
  // thread. The default opens a window-modal save panel over `parent`.
  using Chosen = std::function<void(std::optional<std::string> path)>;
  std::function<void(QWidget* parent, const std::string& suggestedName, Chosen chosen)> chooseSaveFile;

  // The shell's services: empty until the program fills them.
  std::function<bool()> autoCleanEnabled;
  std::function<void(bool on)> setAutoClean;
  std::function<bool()> launchAtLoginEnabled;
  std::function<void(bool on)> setLaunchAtLogin;

  // ---- Update banner, onboarding and settings ----
  // ---- end ----

  // ---- Root view and sidebar ----
  // ---- end ----

  // ---- Smart screen, automation card ----
  // ---- end ----

  // ---- Cleaning, privacy and history screens ----
  // ---- end ----

  // ---- Storage and clutter screens ----
  // ---- end ----

  // ---- Applications, protection, updates and assistant settings ----
  // ---- end ----

  // ---- Performance and advisor screens ----
  // Stops a listed process (ProcessMonitor::stop: journals, then asks the
  // application to quit or sends the user's process SIGTERM).
  std::function<void(const monitor::ProcInfo& process)> stopProcess;
  // Opens the system's Login Items settings (nothing on this platform).
  std::function<void()> openLoginItemsSettings;
  // The fixed maintenance tasks, in their order.
  std::function<std::vector<monitor::MaintenanceTask>()> maintenanceTasks;
  // The count of active processors.
  std::function<int()> processorCount;
  // The icon file of a bundle, or IconCache::kGenericIcon.
  std::function<std::string(const std::string& bundle)> bundleIcon;
  // The assistant's engine as stored now.
  std::function<AIEngineKind()> assistantEngine;
  // ---- end ----

  // The table whose entries go to the real engine and desktop services.
  static Services real();
};

// The table in use (GUI thread).
Services& services();

// Puts a table in use for its lifetime and brings back the previous one.
class ScopedServices {
 public:
  explicit ScopedServices(Services replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

}  // namespace ui
