#include "platform/RunningApps.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view bundleMarker = ".app/Contents/MacOS/";

std::optional<pid_t> pidOf(std::string_view name) {
  if (name.empty() || name.size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return std::nullopt;
  return pid;
}

// The target of /proc/PID/exe; nullopt when the process vanished, is a
// kernel thread, or belongs to someone we may not look at.
std::optional<std::string> executableOf(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    if (buf.size() >= 65536) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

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
    if (at == 0) break;
    at = exe.rfind(bundleMarker, at - 1);
  }
  return std::nullopt;
}

// Field 22 of /proc/PID/stat (start time in clock ticks since boot). The
// command name (field 2) may hold blanks and ")", so fields are counted after
// the last ")".
std::optional<unsigned long long> startTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string stat = ss.str();
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After ")" come fields 3, 4, ...; field 22 is the 20th of them.
  for (int k = 3; k <= 22; ++k) {
    if (!(fields >> field)) return std::nullopt;
  }
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  unsigned long long value = std::strtoull(field.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

struct BundleLabel {
  std::string identifier;
  std::string name;
};

BundleLabel labelOf(const std::string& bundlePath) {
  BundleLabel label;
  if (auto info = openBundle(bundlePath)) {
    label.identifier = info->identifier();
    label.name = info->displayName();
    if (label.name.empty()) label.name = info->name();
  }
  if (label.name.empty()) {
    std::string folder = lastComponent(bundlePath);
    label.name = folder.substr(0, folder.size() - 4);  // without ".app"
  }
  return label;
}

}  // namespace

std::vector<RunningApp> runningApplications() {
  std::vector<RunningApp> apps;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return apps;
  std::map<std::string, BundleLabel> labels;  // one Info.plist read per bundle
  while (const dirent* e = ::readdir(proc)) {
    std::optional<pid_t> pid = pidOf(e->d_name);
    if (!pid) continue;
    std::optional<std::string> exe = executableOf(*pid);
    if (!exe) continue;
    std::optional<std::string> bundle = bundleOf(*exe);
    if (!bundle) continue;
    std::optional<unsigned long long> start = startTimeOf(*pid);
    if (!start) continue;  // vanished meanwhile
    auto found = labels.find(*bundle);
    if (found == labels.end()) found = labels.emplace(*bundle, labelOf(*bundle)).first;
    RunningApp app;
    app.pid = *pid;
    app.bundlePath = *bundle;
    app.bundleID = found->second.identifier;
    app.localizedName = found->second.name;
    app.executablePath = std::move(*exe);
    app.startTime = *start;
    apps.push_back(std::move(app));
  }
  ::closedir(proc);
  return apps;
}

}  // namespace platform
