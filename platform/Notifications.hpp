#pragma once
// Desktop notifications: the org.freedesktop.Notifications service on the
// user's session bus. Best effort: without a bus or a notification server
// nothing is shown and nothing fails.
#include <optional>
#include <string>

namespace platform::notifications {

// The session bus to use: DBUS_SESSION_BUS_ADDRESS when set, else the
// per-user bus socket "$XDG_RUNTIME_DIR/bus" when it exists. Never starts a
// bus of its own.
std::optional<std::string> sessionBusAddress();

// How the desktop shows and files a notification.
struct Look {
  // A PNG of the program's icon (absolute path): sent as the icon and as the
  // "image-path" hint, both as file:// addresses. Empty: no icon.
  std::string iconFile;
  // The program's desktop entry, without ".desktop": the "desktop-entry"
  // hint, by which the desktop groups the notification with the program.
  // Empty: no hint.
  std::string desktopEntry;
};

// Shows one notification at once (a new one every call, no sound, no
// actions, the server's default duration) and waits at most a few seconds
// for the server's answer. Texts that are not valid UTF-8 are repaired.
// True when the server accepted it.
bool post(const std::string& appName, const std::string& title, const std::string& body, const Look& look = {});

// The notification service has no permission to ask for: notifications are
// allowed unless the desktop hides them. Kept so callers read as on other
// systems; does nothing.
void requestPermission();

}  // namespace platform::notifications
