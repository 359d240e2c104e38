#pragma once
// The cleaning that needs no review (the quick clean), the weekly automatic
// cleaning that a per-user launch agent starts with --autoclean, and the
// notification that tells its outcome.
#include "engine/Safety.hpp"
#include "platform/Notifications.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace QuickClean {

// The junk categories whose content applications and tools recreate by
// themselves: the only ones a quick clean takes.
inline const std::set<std::string> safeCategories = {"caches", "hidden", "containers",
                                                    "devcaches", "logs", "xcode"};

// The one error of a quick clean run while the preferences file exists but
// cannot be read or parsed: it then removes nothing.
inline constexpr std::string_view kChoicesUnreadable =
    "les préférences de Zelvan Clean ne peuvent pas être lues : rien n'a été supprimé";

// What a quick clean started now would remove: the items a fresh junk scan
// recommends in the safe categories, category after category, in the scan's
// order. The user's ticks play no part. Nothing while the preferences file
// cannot be read.
std::vector<Safety::Item> selection();

// The bytes a quick clean started now would hand to removal. Removes
// nothing, journals nothing.
std::int64_t preview();

// Removes the selection without confirmation: journals "clean_start"
// ("reason", "count", "total"), removes through Safety::trash, journals
// "clean_done" ("reason", "moved", "freed", "errors") and adds the freed
// bytes to the user default "totalFreed". The reason names the caller:
// "menubar", "auto" or "assistant". While the preferences file cannot be
// read, removes nothing: "clean_start" with count 0, "clean_done" with
// "errors" 1 and "error" kChoicesUnreadable, which is the result's error.
Safety::Result run(const std::string& reason);

// Adds to the lifetime count "totalFreed" in one locked read, add and write
// of the user defaults, so that two processes never lose each other's
// addition. Returns the new total (nothing when it could not be stored).
std::optional<std::int64_t> addToTotalFreed(std::int64_t bytes);

}  // namespace QuickClean

namespace AutoClean {

inline constexpr std::string_view kLabel = "com.tovarek.zelvanclean.autoclean";
// The agent's service description, which its systemd units show.
inline constexpr std::string_view kDescription = "Zelvan Clean : nettoyage hebdomadaire";
inline constexpr std::string_view kFallbackExecutable = "/Applications/Zelvan Clean.app/Contents/MacOS/ZelvanClean";
inline constexpr std::string_view kNotificationTitle = "Zelvan Clean a fait le ménage";

// "~/Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist".
std::string agentFile();

// Automatic cleaning is on exactly when the agent file exists.
bool isEnabled();

// On: writes the agent (every Sunday at 11:00, the program with --autoclean:
// the installed launcher when running from an install, else the running
// executable), loads it, asks for the notification permission. Off: unloads
// the agent and deletes the file. Best effort; journals "setting_autoclean"
// with the requested state in every case.
void setEnabled(bool on);

// The weekly job: a quick clean with the reason "auto", a notification when
// bytes were freed, then a pause of 2 s so the notification goes out before
// the process ends. Prints nothing.
void runFromAgent();

// "<size> libérés (<moved> éléments sans risque)."
std::string notificationBody(std::int64_t freed, int moved);

// Replaces the pause of runFromAgent (tests); an empty function restores the
// real sleep.
void setSleepForTests(std::function<void(std::chrono::milliseconds)> sleeper);

}  // namespace AutoClean

namespace Notifier {

// The program's icon drawn into the bundle when it is built (the weekly job
// runs without any means to draw it), relative to the bundle.
inline constexpr std::string_view kIconResource = "Contents/Resources/AppIcon.png";

// The id of the program's desktop entry, which an install places as
// "share/applications/com.tovarek.zelvanclean.desktop".
inline constexpr std::string_view kDesktopEntry = "com.tovarek.zelvanclean";

// How the desktop shows the program's notifications: the icon of the
// running bundle when it holds one (a regular file), and the program's
// desktop entry (kDesktopEntry), by which the desktop files them under it.
platform::notifications::Look look();

// Posts one notification at once, with the program's look. Best effort.
void post(const std::string& title, const std::string& body);

// Asks to allow alerts and sounds (nothing to ask on this desktop).
void requestPermission();

// Replaces the posting (tests); an empty function restores the real one.
void setPosterForTests(std::function<void(const std::string& title, const std::string& body)> poster);

}  // namespace Notifier
