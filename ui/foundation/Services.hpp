#pragma once
// The engine and desktop calls the screens make directly, as one table of
// replaceable functions. The defaults reach the real services; tests put
// their own entries in with ScopedServices. The members of the shell's
// services (automatic cleaning, log-in item) start empty: the program fills
// them at start (the interface libraries never link the shell).
#include "apps/Updater.hpp"
#include "engine/Journal.hpp"
#include "engine/Privacy.hpp"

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
  // The updater's changes: `observer` gets every new state, on the updater's
  // own threads (the caller re-posts it to the GUI thread); the token ends
  // the subscription. The banner's close writes `dismissed`.
  using UpdateObserver = std::function<void(const Updater::State& state)>;
  std::function<int(UpdateObserver observer)> observeUpdates;
  std::function<void(int token)> unobserveUpdates;
  std::function<void(bool dismissed)> setUpdateDismissed;
  // ---- end ----

  // ---- Root view and sidebar ----
  // ---- end ----

  // ---- Smart screen, automation card ----
  // ---- end ----

  // ---- Cleaning, privacy and history screens ----
  // The privacy traces found now (PrivacyScanner::scan; slow, off the GUI thread).
  std::function<std::vector<PrivacyItem>()> scanPrivacy;
  // Erases the given traces (PrivacyScanner::clean; slow, off the GUI thread).
  std::function<Safety::Result(const std::vector<PrivacyItem>&)> cleanPrivacy;
  // Whether a trace's application runs now (PrivacyItem::blocked).
  std::function<bool(const PrivacyItem&)> privacyBlocked;
  // Allocated bytes of the user's Trash (Files::size of ~/.Trash; slow).
  std::function<std::int64_t()> measureTrash;
  // ---- end ----

  // ---- Storage and clutter screens ----
  // ---- end ----

  // ---- Applications, protection, updates and assistant settings ----
  // ---- end ----

  // ---- Performance and advisor screens ----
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
