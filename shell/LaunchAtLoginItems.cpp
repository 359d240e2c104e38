// Reading and switching the program's own login item.
#include "shell/LaunchAtLogin.hpp"

#include "assistant/LoginItems.hpp"
#include "engine/Journal.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Autostart.hpp"
#include "platform/FileError.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace LaunchAtLogin {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An installed launcher, "<prefix>/bin/zelvanclean": what the entries
// written from an install start.
bool isLauncher(std::string_view path) {
  return endsWith(path, "/bin/" + std::string(platform::kLauncherName));
}

// The program's own entries: a bundle of either name, or the launcher.
bool isOwn(std::string_view path) {
  return endsWith(path, "/Zelvan Clean.app") || endsWith(path, "/Pellor.app") || isLauncher(path);
}

std::string entryFileName(int n) {
  std::string name(kEntryName);
  if (n > 1) name += " " + std::to_string(n);
  return name + ".desktop";
}

// Writes the entry under the first free name of the folder: the whole text
// goes to a temporary file first, which is then linked in place, so the
// entry appears complete or not at all and an existing entry is never
// replaced. Returns the errno value of the failure.
std::optional<int> writeEntry(const std::string& folder, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.value();
  std::string temp = platform::join(folder, ".zelvan-clean-XXXXXX");
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (!platform::writeAll(fd, text) || ::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) err = errno ? errno : EIO;
  if (::close(fd) != 0 && err == 0) err = errno;
  for (int n = 1; err == 0; ++n) {
    if (::link(temp.c_str(), platform::join(folder, entryFileName(n)).c_str()) == 0) break;
    if (errno != EEXIST || n >= 10000) err = errno;
  }
  ::unlink(temp.c_str());
  if (err != 0) return err;
  return std::nullopt;
}

}  // namespace

bool enabled() {
  for (const LoginApp& app : LoginItems::list()) {
    if (isOwn(app.path)) return true;
  }
  return false;
}

bool hasEarlierItem() {
  for (const LoginApp& app : LoginItems::list()) {
    if (endsWith(app.path, "/Pellor.app")) return true;
  }
  return false;
}

void setEnabled(bool on) {
  std::optional<int> failure;
  if (on) {
    failure = writeEntry(platform::autostart::userFolder(), entryText(platform::programToStart()));
  } else {
    // Both names, whatever word is glued before them, and the launcher.
    for (const platform::autostart::Entry& entry : platform::autostart::list()) {
      if (!entry.user) continue;
      if (!endsWith(entry.path, "Pellor.app") && !endsWith(entry.path, "Zelvan Clean.app") && !isLauncher(entry.path)) {
        continue;
      }
      if (auto err = platform::autostart::remove(entry); err && !failure) failure = *err;
    }
  }
  Journal::log("setting_launch_at_login",
               {{"on", on}, {"error", failure ? platform::describeErrno(*failure) : std::string()}});
}

}  // namespace LaunchAtLogin
