#pragma once
// Carrying the user's settings and data over from the product's earlier
// identity ("Pellor", "com.tovarek.pellor"), and repairing the weekly agent
// and the login item after the bundle was renamed or moved. Best effort:
// failures are ignored and nothing is shown.
#include <string>
#include <string_view>

namespace RenameMigration {

inline constexpr std::string_view kEarlierDomain = "com.tovarek.pellor";
inline constexpr std::string_view kEarlierAgentLabel = "com.tovarek.pellor.autoclean";

// Home-relative paths of what the earlier identity left.
inline constexpr std::string_view kEarlierPreferences = "Library/Preferences/com.tovarek.pellor.plist";
inline constexpr std::string_view kEarlierDataFolder = "Library/Application Support/Pellor";
inline constexpr std::string_view kEarlierAgentFile = "Library/LaunchAgents/com.tovarek.pellor.autoclean.plist";
inline constexpr std::string_view kLeftovers[] = {
    "Library/Caches/com.tovarek.pellor",
    "Library/HTTPStorages/com.tovarek.pellor",
    "Library/HTTPStorages/com.tovarek.pellor.binarycookies",
    "Library/Saved Application State/com.tovarek.pellor.savedState",
    "Library/WebKit/com.tovarek.pellor",
};

// The first thing every start does, before any journal line and before
// anything creates the data folder:
//  1. once (until "identityMigrated" is true): copies the earlier domain's
//     keys the current defaults lack; only once that copy is stored, removes
//     the earlier domain and its file and sets "identityMigrated";
//  2. moves the earlier data folder to the current one when only the earlier
//     exists, then makes the folder 0700 and its journals 0600;
//  3. removes the earlier caches, web storage and saved state;
//  4. when the bundle runs from /Applications and the earlier weekly agent
//     exists: boots it out, deletes it, installs the current agent and
//     journals "identity_migration".
void identity();

// The repair after a rename or a move, run by the graphical start: when the
// running executable lies in "/Applications/Zelvan Clean.app" or runs from
// an install, re-registers a weekly agent that names another program than
// the one the desktop should start (the installed launcher for an install),
// and replaces login items of the earlier name; each repair journals
// "rename_migration".
void run();

}  // namespace RenameMigration
