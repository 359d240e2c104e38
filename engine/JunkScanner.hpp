#pragma once
// Junk found by category: the records the cleaning screen, the quick clean
// and the weekly job share, and the scan that fills them.
#include "platform/Cancel.hpp"
#include "platform/Uuid.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One removable thing. `url` is a file path, or "zelvan-action://<id>" for an
// item that stands for an official cleaning command.
struct CleanItem {
  platform::UuidBytes id{};  // fresh random identifier per item
  std::string url;
  std::string name;
  std::int64_t size = 0;
  bool checked = false;      // the user's current choice
  bool recommended = false;  // the default choice as built; never changed by the engine

  bool operator==(const CleanItem&) const = default;
  bool isAction() const;  // url starts with "zelvan-action://"
};

// One category of the scan.
struct JunkCategory {
  std::string id;  // "caches", "hidden", "containers", "devcaches", "tools", "logs", "xcode",
                   // "devicesupport", "installers", "backups", "leftovers"
  std::string title;
  std::string icon;
  std::string detail;
  std::vector<CleanItem> items;  // largest first

  std::int64_t selected() const;  // sum of the sizes of the checked items
};

namespace JunkScanner {

// Address prefix of the items that stand for an official cleaning command.
inline constexpr std::string_view kActionScheme = "zelvan-action://";

// Builds a category from candidate paths (the removal rule, the user's
// exclusions, sizes measured in parallel, empty items dropped, default choice,
// names, stable order largest first). Every candidate stays, also one given
// twice or lying inside another: the removal road takes each path once.
JunkCategory category(const std::string& id, const std::string& title, const std::string& icon,
                      const std::string& detail, const std::vector<std::string>& paths,
                      bool checked,
                      const std::function<bool(const std::string&)>& checkedIf = nullptr);

// The complete junk scan: every category in its fixed order, empty ones left
// out. A path found by two categories stays in the earlier one only; a path
// inside another proposed path is still proposed by its own category. A
// cancelled token ends the finders and the measures before their next folder
// and gives no category.
std::vector<JunkCategory> scan(const platform::Cancel& cancel = {});

// The names of the entries of a device-support folder that are the newest of
// their group (device model, or "?" for names without one).
std::set<std::string> latestDeviceSupport(const std::vector<std::string>& entries);

// Folder names of system services never proposed from ~/Library/Caches
// (exact, case-sensitive).
const std::set<std::string>& appleServiceCaches();

}  // namespace JunkScanner
