#include "assistant/AppUsage.hpp"

#include "engine/ToolActions.hpp"
#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Spotlight.hpp"

std::optional<std::int64_t> AppUsage::daysSinceUse(Date now) const {
  if (!lastUsed) return std::nullopt;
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
    if (bundle->boolean("LSUIElement").value_or(false)) {
      usage.menuBarOnly = true;
    } else if (auto flag = bundle->string("LSUIElement")) {
      usage.menuBarOnly = *flag == "1";
    }
  }
  usage.name = ToolActions::toValidUtf8(name ? *name : std::string(platform::deletingPathExtension(platform::lastComponent(path))));
  usage.lastUsed = platform::spotlight::credible(
      platform::spotlight::accessDate(platform::spotlight::usageFile(path, executable)));
  usage.useCount = platform::spotlight::useCount(path);
  return usage;
}
