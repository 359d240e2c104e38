#pragma once
// The Trash of another file system than the home's (freedesktop.org): at the
// top of that file system ($topdir, its mount point), either "$topdir/.Trash/
// <uid>" when "$topdir/.Trash" is a real folder with the sticky bit (the
// administrator's shared Trash), or "$topdir/.Trash-<uid>". Each counts only
// as a real folder owned by the user; links at any of these places are no
// Trash. Inside, "files" and "info" as in the home Trash.
#include <optional>
#include <string>

namespace platform::trash::volume {

// The mount point of the file system that holds the folder `folder` (a
// resolved path): the highest folder above it, itself included, on the same
// file system and the same mount. "" when `folder` cannot be read.
std::string topdirOf(const std::string& folder);

// The user's Trash on the file system whose mount point is `topdir`:
// "$topdir/.Trash/<uid>" when usable, else "$topdir/.Trash-<uid>". With
// `make`, the missing folders (the user's one, "files" and "info") are made
// 0700; without, only a Trash already there with both folders is returned.
// nullopt when neither is usable.
std::optional<std::string> trashOf(const std::string& topdir, bool make);

// True when `root` (a resolved path) is one of the two places above at the
// mount point it names, is usable as such and holds real "files" and "info"
// folders.
bool isVolumeTrash(const std::string& root);

// The mount point `root` belongs to when isVolumeTrash(root); "" otherwise.
std::string topdirOfTrash(const std::string& root);

// The device number of the file system holding `path`, or of its nearest
// folder that exists; nullopt when none can be read.
std::optional<unsigned long long> deviceOf(const std::string& path);

}  // namespace platform::trash::volume
