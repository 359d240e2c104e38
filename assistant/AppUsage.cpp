/*
 * Collects how one application is used, from its bundle's properties and the system's usage data.
 * `of` fills the record step by step, with a fallback wherever a fact is missing, and daysSinceUse
 * later turns the last opening into whole days.
 */
#include "assistant/AppUsage.hpp"

#include "engine/ToolActions.hpp"
#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Spotlight.hpp"

namespace {

// A last use on or before 2000-01-01 00:00:00 UTC is not credible.
constexpr std::chrono::seconds kEarliestCredible{946'684'800};

// Only the last extension goes: "My.Tool.app" gives "My.Tool". A name whose only dot comes first,
// such as ".tool", stays whole instead of becoming empty.
std::string withoutExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName;
  return fileName.substr(0, dot);
}

}  // namespace

std::optional<std::int64_t> AppUsage::daysSinceUse(Date now) const {
  if (!lastUsed) return std::nullopt;
  // A last use in the future gives a negative span: 30 hours ahead is -108000 seconds, hence -1
  // day.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *lastUsed).count();
  return seconds / 86'400;  // truncated toward zero
}

std::optional<std::int64_t> AppUsage::daysSinceUse() const {
  return daysSinceUse(std::chrono::system_clock::now());
}

AppUsage AppUsage::of(const std::string& path) {
  AppUsage usage;
  usage.url = path;
  const std::optional<platform::BundleInfo> bundle = platform::openBundle(path);
  std::optional<std::string> name;
  std::string executable;
  if (bundle) {
    name = bundle->string("CFBundleDisplayName");
    if (!name) name = bundle->string("CFBundleName");
    executable = bundle->executable();
    // The flag may be stored as a boolean or as text; the text is consulted only when the boolean
    // reading is absent or false.
    if (bundle->boolean("LSUIElement").value_or(false)) {
      usage.menuBarOnly = true;
    } else if (auto flag = bundle->string("LSUIElement")) {
      usage.menuBarOnly = *flag == "1";
    }
  }
  usage.name = ToolActions::toValidUtf8(name ? *name : withoutExtension(platform::lastComponent(path)));
  // When the bundle does not open, `executable` is still empty and the lookup has only the path to
  // go by.
  if (auto date = platform::spotlight::accessDate(platform::spotlight::usageFile(path, executable))) {
    if (*date > Date(kEarliestCredible)) usage.lastUsed = date;
  }
  usage.useCount = platform::spotlight::useCount(path);
  return usage;
}
