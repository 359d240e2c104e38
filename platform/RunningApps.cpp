/*
 * Finds the processes whose executable lies in an application bundle, and later signals or checks
 * them by pid and start time. A listing pass sends each candidate process through appOf, which
 * keeps what it learns of a bundle in labels_, then calls markRegular over the whole result.
 * markRegular reads those labels, so it needs the same index and must come after appOf. Listing
 * follows the configurable process root, while signalling and the ended check read the real /proc.
 */
#include "platform/RunningApps.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
#include "platform/ProcFs.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view bundleMarker = ".app/Contents/MacOS/";

// ".../X.app" when the executable lies in ".../X.app/Contents/MacOS/";
// the innermost bundle wins for a helper application inside another one.
std::optional<std::string> bundleOf(std::string_view exe) {
  size_t at = exe.rfind(bundleMarker);
  while (at != std::string_view::npos) {
    std::string_view bundle = exe.substr(0, at + 4);  // up to and including ".app"
    size_t slash = bundle.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? bundle : bundle.substr(slash + 1);
    bool named = folder.size() > 4;                              // "X.app", not ".app"
    bool inside = exe.size() > at + bundleMarker.size();         // something below MacOS/
    if (named && inside && slash != std::string_view::npos) return std::string(bundle);
    // At 0, at - 1 would wrap to npos and rfind would return this same match forever.
    if (at == 0) break;
    // Tries the next marker to the left: in "/A.app/Contents/MacOS/.app/Contents/MacOS/x" the
    // match at 22 gives the nameless ".app", then the one at 2 gives "/A.app".
    at = exe.rfind(bundleMarker, at - 1);
  }
  return std::nullopt;
}

// The pidfd system calls, called directly: the C library may lack wrappers.
int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  // Same result as a failed system call, so callers have one failure case to handle.
  errno = ENOSYS;
  return -1;
#endif
}

int pidfdSendSignal(int fd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Signals, like the kernel, see the real processes whatever root a test set.
constexpr const char* kRealProc = "/proc";

}  // namespace

std::optional<RunningApp> RunningAppIndex::appOf(pid_t pid, const std::string& executable,
                                                  std::uint64_t startTime) {
  std::optional<std::string> bundle = bundleOf(executable);
  if (!bundle) return std::nullopt;
  // A label is stored even when the bundle could not be opened, so later processes of that bundle
  // reuse the fallback names instead of trying again.
  auto found = labels_.find(*bundle);
  if (found == labels_.end()) {
    Label label;
    if (auto info = openBundle(*bundle)) {
      label.identifier = info->identifier();
      label.name = info->displayName();
      if (label.name.empty()) label.name = info->name();
      label.mainExecutable = info->executable();
      label.background = info->flag("LSUIElement") || info->flag("LSBackgroundOnly");
    }
    const std::string folder = lastComponent(*bundle);
    // bundleOf accepts only folder names longer than four characters, so the subtraction cannot
    // wrap: "X.app" gives 5 - 4 = 1, hence "X".
    const std::string bare = folder.substr(0, folder.size() - 4);  // without ".app"
    if (label.name.empty()) label.name = bare;
    if (label.mainExecutable.empty()) label.mainExecutable = bare;
    found = labels_.emplace(*bundle, std::move(label)).first;
  }
  RunningApp app;
  app.pid = pid;
  app.bundlePath = std::move(*bundle);
  app.bundleID = found->second.identifier;
  app.localizedName = found->second.name;
  app.executablePath = executable;
  app.startTime = startTime;
  return app;
}

// Keeps one candidate per bundle path and sets the flag only at the end, since a later entry may
// have started earlier. With start times 500, 300, 300 the second entry wins: the strict
// comparison leaves a tie to the first met.
void RunningAppIndex::markRegular(std::vector<RunningApp*>& apps) const {
  std::map<std::string, RunningApp*> earliest;  // by bundle
  for (RunningApp* app : apps) {
    app->regular = false;
    auto label = labels_.find(app->bundlePath);
    if (label == labels_.end() || label->second.background) continue;
    const std::string main = join(join(app->bundlePath, "Contents/MacOS"), label->second.mainExecutable);
    if (app->executablePath != main) continue;
    auto [at, fresh] = earliest.emplace(app->bundlePath, app);
    if (!fresh && app->startTime < at->second->startTime) at->second = app;
  }
  for (auto& [bundle, app] : earliest) app->regular = true;
}

std::vector<RunningApp> runningApplications() {
  std::vector<RunningApp> apps;
  RunningAppIndex index;
  const std::string root = procfs::procRoot();
  for (pid_t pid : procfs::listPids()) {
    std::optional<std::string> exe = procfs::taskExe(pid, root);
    if (!exe) continue;
    // A cheap filter that spares the stat read for ordinary processes; appOf still makes the exact
    // check.
    if (exe->find(bundleMarker) == std::string::npos) continue;
    std::optional<procfs::TaskStat> stat = procfs::taskStat(pid, root);
    if (!stat) continue;  // vanished meanwhile
    if (auto app = index.appOf(pid, *exe, stat->startTime)) apps.push_back(std::move(*app));
  }
  std::vector<RunningApp*> all;
  for (RunningApp& app : apps) all.push_back(&app);
  // The pointers lead into apps, so they are gathered after the last push_back, which could have
  // moved the elements.
  index.markRegular(all);
  return apps;
}

bool signalChecked(pid_t pid, std::uint64_t startTime, std::optional<uid_t> uid, int signal) {
  if (pid <= 1) return false;
  const int fd = pidfdOpen(pid);
  if (fd < 0) return false;
  // The pidfd pins the process: checked now, the pid cannot name another
  // process when the signal goes out.
  bool same = false;
  if (auto stat = procfs::taskStat(pid, kRealProc)) same = stat->startTime == startTime;
  if (same && uid) {
    auto status = procfs::taskStatus(pid, kRealProc);
    // An unreadable status or a missing uid counts as a mismatch, so nothing is sent.
    same = status && status->effectiveUid && *status->effectiveUid == *uid;
  }
  bool sent = same && pidfdSendSignal(fd, signal) == 0;
  ::close(fd);
  return sent;
}

bool terminate(const RunningApp& app) { return signalChecked(app.pid, app.startTime, std::nullopt, SIGTERM); }

bool forceTerminate(const RunningApp& app) {
  return signalChecked(app.pid, app.startTime, std::nullopt, SIGKILL);
}

bool isTerminated(const RunningApp& app) {
  if (app.pid <= 0) return true;
  const int fd = pidfdOpen(app.pid);
  if (fd < 0) return true;
  auto stat = procfs::taskStat(app.pid, kRealProc);
  ::close(fd);
  // A zombie keeps its pid and start time until its parent reaps it, so the state has to be tested
  // too.
  return !stat || stat->startTime != app.startTime || stat->state == 'Z' || stat->state == 'X';
}

}  // namespace platform
