#pragma once
// The engine and desktop calls the screens make directly, as one table of
// replaceable functions: reads and desktop requests; removals, upgrades and
// most settings go through the state object. The defaults reach the real
// services; tests put their own entries in with ScopedServices. The members of the shell's
// services (automatic cleaning, log-in item) start empty: the program fills
// them at start (the interface libraries never link the shell).
#include "apps/UpdateScanner.hpp"
#include "platform/Cancel.hpp"
#include "apps/Updater.hpp"
#include "assistant/AISettings.hpp"
#include "monitor/MaintenanceTask.hpp"
#include "monitor/ProcessMonitor.hpp"
#include "engine/Journal.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Privacy.hpp"
#include "engine/ToolActions.hpp"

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
  // Whether openURL can open the address here; a button whose target does
  // not exist on this machine is not shown (none: not shown). It may run
  // programs: asked from a worker, which passes its token.
  std::function<bool(const std::string& url, const platform::Cancel& cancel)> canOpenURL;
  // Whether the system's access settings (requestDiskAccess) and its Login
  // Items pane (openLoginItemsSettings) can be opened here; none: no.
  std::function<bool()> canRequestDiskAccess;
  std::function<bool()> canOpenLoginItemsSettings;
  std::function<void(const std::vector<std::string>& paths)> revealFiles;

  // The program's own update.
  std::function<void()> startUpdater;
  std::function<Updater::State()> updateState;

  // Asks where to save a file, proposing `suggestedName` (a path: in its
  // folder, under its name), then hands the
  // chosen path (nothing when the user cancels) to `chosen` on the GUI
  // thread. The default opens a window-modal save panel over `parent`.
  using Chosen = std::function<void(std::optional<std::string> path)>;
  std::function<void(QWidget* parent, const std::string& suggestedName, Chosen chosen)> chooseSaveFile;

  // The shell's services: empty until the program fills them. Their
  // switches write through the state object.
  std::function<bool()> autoCleanEnabled;
  std::function<bool()> launchAtLoginEnabled;

  // ---- Update banner, onboarding and settings ----
  // The updater's changes: `observer` gets every new state, on the updater's
  // own threads (the caller re-posts it to the GUI thread); the token ends
  // the subscription. Installing and closing the banner go through the
  // state object.
  using UpdateObserver = std::function<void(const Updater::State& state)>;
  std::function<int(UpdateObserver observer)> observeUpdates;
  std::function<void(int token)> unobserveUpdates;
  // ---- end ----

  // ---- Root view and sidebar ----
  // ---- end ----

  // ---- Smart screen, automation card ----
  // ---- end ----

  // ---- Cleaning, privacy and history screens ----
  // The privacy traces found now (PrivacyScanner::scan; slow, off the GUI thread).
  std::function<std::vector<PrivacyItem>()> scanPrivacy;
  // Whether a trace's application runs now (PrivacyItem::blocked).
  std::function<bool(const PrivacyItem&)> privacyBlocked;
  // Allocated bytes of every Trash emptying would empty (Safety::trashSize over Files::size; slow).
  std::function<std::int64_t()> measureTrash;
  // ---- end ----

  // ---- Storage and clutter screens ----
  // ---- end ----

  // ---- Applications, protection, updates and assistant settings ----
  // What an application left in the user's Library (Leftovers::relatedItems)
  // and in the system's (SystemItems::relatedItems), by identifier and name;
  // `others` are the other installed applications, which may claim an entry
  // found by name.
  using Related = std::function<std::vector<Leftovers::Match>(
      const std::string& bundleID, const std::string& name, const std::vector<Leftovers::OtherApp>& others)>;
  Related userLeftovers;
  Related systemLeftovers;
  std::function<bool(const std::string& path)> canRemove;  // Safety::canRemove
  std::function<std::string()> home;                       // Safety::home
  // The direct entries of /Applications (under the system root), paths in
  // listing order.
  std::function<std::vector<std::string>()> applicationEntries;
  // The assistant's settings (AISettings) and the on-device model.
  std::function<AIEngineKind()> aiEngine;
  std::function<std::optional<std::string>()> apiKey;
  std::function<std::vector<std::string>()> availableModels;  // blocks; called on a worker
  std::function<bool()> onDeviceModelAvailable;               // platform::llm::available
  std::function<std::string()> makerBaseURL;
  // The OpenRouter model under the default "aiModel" ("" for automatic).
  std::function<std::string()> aiModel;
  // ---- end ----

  // ---- Performance and advisor screens ----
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
