#include "platform/MainBundle.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex gSeamMutex;
std::shared_ptr<const std::string> gBundleSeam;

std::shared_ptr<const std::string> bundleSeam() {
  std::lock_guard<std::mutex> lock(gSeamMutex);
  return gBundleSeam;
}
}  // namespace

void setMainBundleForTests(std::optional<std::string> bundle) {
  std::lock_guard<std::mutex> lock(gSeamMutex);
  gBundleSeam = bundle ? std::make_shared<const std::string>(std::move(*bundle)) : nullptr;
}

std::string executablePath() {
  if (auto seam = bundleSeam()) return seam->empty() ? std::string() : *seam + "/Contents/MacOS/ZelvanClean";
  std::vector<char> buf(1024);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string mainBundlePath() {
  if (auto seam = bundleSeam()) return *seam;
  const std::string exe = executablePath();
  if (exe.empty() || exe.front() != '/') return {};
  const std::string macos = parentPath(exe);
  if (lastComponent(macos) != "MacOS") return {};
  const std::string contents = parentPath(macos);
  if (lastComponent(contents) != "Contents") return {};
  const std::string bundle = parentPath(contents);
  const std::string name = lastComponent(bundle);
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".app") != 0) return {};
  return bundle;
}

std::optional<std::string> mainBundleString(std::string_view key) {
  const std::string bundle = mainBundlePath();
  if (bundle.empty()) return std::nullopt;
  std::optional<BundleInfo> info = openBundle(bundle);
  if (!info) return std::nullopt;
  auto it = info->strings.find(std::string(key));
  if (it == info->strings.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
