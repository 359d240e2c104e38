/*
 * Finds where the running program lives and derives from that path its bundle, its installed
 * launcher and its Info.plist texts. Each answer is worked out again at every call, from the
 * executable's path upwards. A path set for tests replaces the real one at the root, so the
 * derived answers follow it; a mutex guards that setting.
 */
#include "platform/MainBundle.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex gSeamMutex;
// Null means the real paths are used; a pointer to an empty string means that there is no bundle.
// Callers hold their own reference, so a replacement does not disturb them.
std::shared_ptr<const std::string> gBundleSeam;

std::shared_ptr<const std::string> bundleSeam() {
  std::lock_guard<std::mutex> lock(gSeamMutex);
  return gBundleSeam;
}

// Every link resolved; nothing when the path leads nowhere.
std::optional<std::string> realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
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
    // readlink cuts a long path silently and adds no terminator. A completely filled buffer may
    // therefore be a cut path, so it is doubled and read again, up to 1 MiB.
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
  // A folder named just ".app" is refused: a name must stand before the suffix.
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".app") != 0) return {};
  return bundle;
}

std::string installedLauncher() {
  const std::string bundle = mainBundlePath();
  if (bundle.empty() || bundle.front() != '/') return {};
  // "<prefix>/lib/zelvanclean/<bundle>".
  const std::string folder = parentPath(bundle);
  const std::string lib = parentPath(folder);
  // For "/usr/local/lib/zelvanclean/X.app" the two folder names join to "lib/zelvanclean", and the
  // prefix becomes "/usr/local".
  if (join(lastComponent(lib), lastComponent(folder)) != kInstallFolder) return {};
  const std::string prefix = parentPath(lib);
  const std::string launcher = join(join(prefix, "bin"), kLauncherName);
  // The launcher must lead to this very executable: a program of that name
  // that belongs to something else is never named in its place.
  const std::optional<std::string> target = realPath(launcher);
  // The missing target is tested first, because two unresolved paths would compare as equal.
  if (!target || target != realPath(executablePath())) return {};
  return launcher;
}

std::string programToStart() {
  std::string launcher = installedLauncher();
  return launcher.empty() ? executablePath() : launcher;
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
