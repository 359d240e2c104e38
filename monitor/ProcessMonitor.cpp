/*
 * Turns the process list into records with processor share and memory, and ends one process on
 * request. The processor share is a difference between two passes, so sample() leaves each
 * process's tick count and the reading time in last_ for the next call, and a process not seen in
 * the previous pass shows 0. stop() needs no monitor object: it relies on the id, start time, app
 * and mine fields that sample() put into the record.
 */
#include "monitor/ProcessMonitor.hpp"

#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/ProcFs.hpp"

#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace monitor {

bool isSystemPath(const std::string& path) {
  // The closing slash keeps the match to whole folder names: "/usr/bin/x" matches, "/usrdata/x"
  // does not.
  static constexpr std::array<std::string_view, 5> kPrefixes = {"/System/", "/usr/", "/sbin/", "/bin/",
                                                                "/Library/Apple/"};
  // An unknown path counts as system, so a process whose exe link cannot be read never gets `mine`
  // and stop() does not signal it as the user's own.
  if (path.empty()) return true;
  for (std::string_view prefix : kPrefixes) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

std::vector<ProcInfo> ProcessMonitor::sample() {
  namespace procfs = platform::procfs;
  const std::vector<pid_t> pids = procfs::listPids();
  if (pids.empty()) return {};
  procfs::TaskFiles files;

  const std::uint64_t now = procfs::clockNanos();
  const double ticksPerSecond = static_cast<double>(procfs::ticksPerSecond());
  const uid_t uid = ::getuid();
  platform::RunningAppIndex apps;
  std::unordered_map<std::int32_t, Seen> next;
  next.reserve(pids.size());
  std::vector<ProcInfo> list;
  list.reserve(pids.size());

  for (pid_t pid : pids) {
    // A process whose stat cannot be read whole is left out and forgotten.
    std::optional<procfs::TaskStat> stat = files.stat(pid);
    if (!stat) continue;
    ProcInfo info;
    info.id = pid;
    info.startTime = stat->startTime;
    const std::uint64_t time = stat->userTicks + stat->systemTicks;
    // Written to a separate map, so the lookup below still finds the previous pass. Processes that
    // have ended drop out when next replaces last_.
    next[pid] = Seen{time, now};

    auto before = last_.find(pid);
    // Both differences are unsigned and would wrap if negative. A tick count below the stored one,
    // as when the pid now belongs to a younger process, leaves cpu at 0.
    if (before != last_.end() && before->second.at < now && time >= before->second.time) {
      const double seconds = static_cast<double>(now - before->second.at) / 1e9;
      // With 100 ticks per second, 150 more ticks are 1.5 s of work; over 2 s between samples that
      // gives 75 percent.
      const double busy = static_cast<double>(time - before->second.time) / ticksPerSecond;
      info.cpu = busy / seconds * 100.0;
    }

    // A kernel thread has neither an executable nor memory of its own: its
    // exe link and its memory are not read (they would give nothing).
    const bool kernel = stat->kernelThread;
    std::string path = kernel ? std::string() : files.exe(pid).value_or(std::string());
    info.system = isSystemPath(path);
    info.app = apps.appOf(pid, path, stat->startTime);
    info.name = ToolActions::toValidUtf8(stat->name);
    if (info.app && !info.app->localizedName.empty()) info.name = info.app->localizedName;
    if (info.name.empty()) info.name = "pid " + std::to_string(pid);

    if (info.system) {
      // Never the user's: its memory alone.
      if (!kernel) info.memory = files.residentBytes(pid).value_or(0);
    } else {
      std::optional<procfs::TaskStatus> status = files.status(pid);
      if (status) info.memory = status->residentBytes.value_or(0);
      info.mine = status && status->effectiveUid && *status->effectiveUid == uid;
    }
    list.push_back(std::move(info));
  }

  // The pointers lead into the records themselves, so they are gathered only once the list is
  // complete and no longer grows.
  std::vector<platform::RunningApp*> running;
  for (ProcInfo& info : list) {
    if (info.app) running.push_back(&*info.app);
  }
  apps.markRegular(running);
  last_ = std::move(next);
  return list;
}

void ProcessMonitor::stop(const ProcInfo& info) {
  Journal::Fields f = Journal::Fields::object();
  f["name"] = info.name;
  f["pid"] = info.id;
  f["cpu"] = info.cpu;
  f["memory"] = info.memory;
  Journal::log("stop_process", std::move(f));
  // For kill(2), 0 and negative ids mean process groups, and 1 is init. The journal entry above is
  // written even when the request stops here.
  if (info.id <= 1) return;
  if (info.app) {
    platform::terminate(*info.app);
  } else if (info.mine) {
    platform::signalChecked(info.id, info.startTime, ::getuid(), SIGTERM);
  }
}

}  // namespace monitor
