/*
 * Judges access to protected data by trying to read known items below the home folder. The first
 * probe that exists decides alone, and nothing is cached, so a later call sees a changed
 * permission. The other functions lead the user to the settings pane and show the program in the
 * file manager.
 */
#include "engine/DiskAccess.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Workspace.hpp"

#include <nlohmann/json.hpp>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace DiskAccess {

const std::array<std::string_view, 3> probes = {
    "Library/Application Support/com.apple.TCC/TCC.db",
    "Library/Safari/Bookmarks.plist",
    "Library/Containers/com.apple.stocks",
};

namespace {

// Something is there (links followed, as the file manager's existence test).
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The whole listing of a folder can be read.
bool canList(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (true) {
    // readdir returns null both at the end and on failure; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    if (::readdir(dir) != nullptr) continue;
    ok = errno == 0;
    break;
  }
  ::closedir(dir);
  return ok;
}

bool canOpen(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);  // a failing close changes nothing: the open succeeded
  return true;
}

}  // namespace

bool granted() {
  if (!platform::systemHasDiskAccessGate()) return true;
  const std::string home = Files::home();
  for (std::string_view probe : probes) {
    const std::string path = platform::join(home, probe);
    // A probe that stat cannot reach proves nothing: with the first absent and the second
    // readable, the answer is true.
    if (!exists(path)) continue;
    if (Files::isDir(path)) return canList(path);
    return canOpen(path);
  }
  // With no probe found, access counts as refused.
  return false;
}

namespace {
constexpr const char* kAccessSettings = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
}  // namespace

void request() {
  Journal::log("disk_access_request", {{"granted_before", granted()}});
  platform::workspace::openURL(kAccessSettings);
}

bool canRequest() { return platform::workspace::canOpenURL(kAccessSettings); }

void revealApp() {
  std::string bundle = platform::mainBundlePath();
  // Without a bundle, the executable itself is revealed.
  if (bundle.empty()) bundle = platform::executablePath();
  platform::workspace::revealFiles({bundle});
}

}  // namespace DiskAccess
