#include "shell/RenameMigration.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/Launchctl.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "shell/Automation.hpp"
#include "shell/LaunchAtLogin.hpp"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RenameMigration {

namespace {

std::string inHome(std::string_view rel) { return platform::join(Files::home(), rel); }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Sets the mode of the item at `path` when it is of the wanted kind; a link
// is never followed and a FIFO never opened for reading.
void setMode(const std::string& path, bool folder, mode_t mode) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
    (void)::fchmod(fd, mode);
  }
  ::close(fd);
}

void migratePreferences() {
  if (platform::defaults::getBool("identityMigrated") == true) return;
  // The flag is stored by the same write as the copied keys, and the
  // earlier domain goes only once both are stored; a copy that could not be
  // stored is tried again at the next start.
  if (platform::defaults::copyMissing(kEarlierDomain, platform::defaults::kAppDomain, "identityMigrated") ==
      platform::defaults::CopyOutcome::Failed) {
    return;
  }
  platform::defaults::removeDomain(kEarlierDomain);
  const std::string file = inHome(kEarlierPreferences);
  if (platform::fileops::exists(file)) platform::fileops::removeItem(file);
}

void moveDataFolder() {
  const std::string earlier = inHome(kEarlierDataFolder);
  const std::string current = Journal::dir();
  if (!platform::fileops::exists(earlier) || platform::fileops::exists(current)) return;
  if (platform::fileops::moveItem(earlier, current)) return;
  // The data folder is private whatever the earlier one was.
  setMode(current, true, 0700);
  setMode(Journal::file(), false, 0600);
  setMode(Journal::oldFile(), false, 0600);
}

void removeLeftovers() {
  for (std::string_view rel : kLeftovers) {
    const std::string path = inHome(rel);
    if (platform::fileops::exists(path)) platform::fileops::removeItem(path);
  }
}

void replaceEarlierAgent() {
  const std::string file = inHome(kEarlierAgentFile);
  if (!platform::fileops::exists(file)) return;
  if (!startsWith(platform::logicalSystemPath(platform::mainBundlePath()), "/Applications/")) return;
  platform::launchctl::run({"bootout", platform::launchctl::guiDomain() + "/" + std::string(kEarlierAgentLabel)});
  platform::fileops::removeItem(file);
  AutoClean::setEnabled(true);
  Journal::log("identity_migration", {{"autoclean", true}});
}

}  // namespace

void identity() {
  migratePreferences();
  moveDataFolder();
  removeLeftovers();
  replaceEarlierAgent();
}

void run() {
  if (platform::mainBundlePath().empty()) return;
  const std::string exe = platform::executablePath();
  if (exe.empty()) return;
  if (!startsWith(platform::logicalSystemPath(exe), "/Applications/Zelvan Clean.app") &&
      platform::installedLauncher().empty()) {
    return;
  }

  if (auto agent = platform::launchctl::readAgent(AutoClean::agentFile())) {
    const auto& args = agent->programArguments;
    if (args.empty() || args.front() != platform::programToStart()) {
      AutoClean::setEnabled(false);
      AutoClean::setEnabled(true);
      Journal::log("rename_migration", {{"autoclean", true}});
    }
  }

  if (LaunchAtLogin::hasEarlierItem()) {
    LaunchAtLogin::setEnabled(false);
    LaunchAtLogin::setEnabled(true);
    Journal::log("rename_migration", {{"login_item", true}});
  }
}

}  // namespace RenameMigration
