#pragma once
// One flat measurement of where the disk space goes: absolute paths and the
// allocated bytes Files::size reports for each, measured once and read by the
// storage report and the space map.
//
// Keys are exactly the items measured whole: a folder the walk descends into
// never has a key of its own, the home folder never has one, and no key lies
// inside the folder of another key, so summing the keys below a folder never
// counts a byte twice.
#include "platform/Cancel.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct DiskIndex {
  // Absolute path (no trailing "/") -> allocated bytes.
  std::map<std::string, std::int64_t> sizes;

  // Walks the home folder to its fixed depths, adds the children of the
  // system roots, and measures every collected item in parallel. Never fails:
  // what cannot be listed contributes nothing, a missing system root is one
  // entry of its own. A cancelled token ends the walk before its next folder
  // and gives an empty index.
  static DiskIndex build(const platform::Cancel& cancel = {});

  // Home-relative folders that are descended into instead of measured whole
  // ("" stands for the home folder itself).
  // The desktop's Trash (.local/share/Trash) is split down to its files/,
  // which the storage report and the space map tell apart. Where
  // $XDG_DATA_HOME puts that Trash elsewhere in the home, the folders down to
  // it and the Trash itself are split too.
  static constexpr std::array<std::string_view, 23> split = {
      "",          "Library",  "Library/Application Support", "Library/Containers",
      "Library/Group Containers", "Library/Developer", "Library/Caches", "Documents",
      "Downloads", "Desktop",  "Movies", "Pictures", "Music", ".npm", ".nvm", ".vscode",
      ".cursor",   ".windsurf", ".devin", ".local", ".cache", ".local/share", ".local/share/Trash"};

  // Home-relative folders whose sub-folders are descended into as well.
  static constexpr std::array<std::string_view, 4> expanded = {"Documents", "Desktop", "Downloads",
                                                               "Documents/GitHub"};

  // System folders (placed under the system root) whose children are
  // measured one by one.
  static constexpr std::array<std::string_view, 3> systemRoots = {"/Applications",
                                                                  "/Library/Developer",
                                                                  "/opt/homebrew"};

  // Names neither measured nor descended into, at any depth of the home walk.
  static constexpr std::array<std::string_view, 2> skipped = {"Mobile Documents", "CloudStorage"};
};
