#pragma once
// Starting the program hidden when the user logs in: an autostart entry of
// the desktop session, read back from the session's login items so the state
// always shows what the desktop really has.
#include <functional>
#include <string>
#include <string_view>

namespace LaunchAtLogin {

inline constexpr std::string_view kEntryName = "Zelvan Clean";

// True when a login item opens a bundle whose path ends with
// "/Zelvan Clean.app" or "/Pellor.app", or an installed launcher
// ("<prefix>/bin/zelvanclean").
bool enabled();

// True when a login item opens a bundle of the earlier name ("/Pellor.app").
bool hasEarlierItem();

// On: writes a new entry "Zelvan Clean.desktop" (or "Zelvan Clean 2.desktop",
// ... when taken) in the user's autostart folder, starting the program with
// --hidden: the installed launcher when running from an install, else the
// running executable. Off: deletes every user entry whose program path ends
// with "Pellor.app" or "Zelvan Clean.app", or is an installed launcher. Journals
// "setting_launch_at_login" with "on" and "error" (the text of the first
// failure, else "").
void setEnabled(bool on);

// --- the entry's Exec line ---

// A text placed inside a double-quoted Exec argument: a backslash before
// every '"', '`', '$' and '\', and every '%' doubled.
std::string quoteArgument(std::string_view text);

// The escapes of a Desktop Entry string value: "\\", "\n", "\t", "\r".
std::string escapeValue(std::string_view text);

// The whole entry file for an executable.
std::string entryText(std::string_view executable);

}  // namespace LaunchAtLogin
