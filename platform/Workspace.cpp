#include "platform/Workspace.hpp"

#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace platform::workspace {

namespace {

std::atomic<const Hooks*> gHooks{nullptr};

// Starts `args[0]` found on PATH (or, with `searchPath` false, the path
// itself) with these arguments (no shell), standard input and output on
// /dev/null; with `newSession` the child leads a session of its own. Returns
// the child's id, or -1 when the program is missing or cannot be started.
pid_t spawn(const std::vector<std::string>& args, bool searchPath = true, bool newSession = false) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child; true when it exited with status 0. A child reaped by
// someone else (SIGCHLD ignored) counts as a success.
bool waitSucceeded(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno == EINTR) continue;
    return errno == ECHILD;
  }
}

// Collects the child's exit status in the background so that no zombie stays.
void reapLater(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
}

// An argument that starts with "-" would be read as an option.
std::string notAnOption(std::string arg) {
  if (!arg.empty() && arg.front() == '-') arg.insert(0, "./");
  return arg;
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The program `name` in a folder of PATH, or nothing.
std::optional<std::string> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = join(std::string(folder), name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// The scheme of an address, lower-cased ("" when it has none).
std::string schemeOf(const std::string& url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) == 0 && (scheme.empty() || (std::isdigit(u) == 0 && c != '+' && c != '-' && c != '.'))) {
      return {};
    }
    scheme += static_cast<char>(std::tolower(u));
  }
  return {};
}

// Whether the desktop has an application registered for the scheme: the
// default that xdg-mime names for "x-scheme-handler/<scheme>".
// Nothing when the question was cancelled before the answer came.
std::optional<bool> schemeHasHandler(const std::string& scheme, const Cancel& cancel) {
  const auto mime = onPath("xdg-mime");
  if (!mime) return false;
  const ProcessResult r = runProcess(*mime, {"query", "default", "x-scheme-handler/" + scheme}, currentEnvironment(),
                                     std::chrono::seconds(3), cancel);
  if (cancel.cancelled()) return std::nullopt;
  if (!r.succeeded()) return false;
  return r.output.find(".desktop") != std::string::npos;
}

std::mutex gOpenersLock;
std::map<std::string, bool> gOpeners;  // scheme -> whether it can be opened

}  // namespace

// Every byte outside the unreserved set is encoded, so "," cannot split
// dbus-send's array argument.
std::string fileURL(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) != 0 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

void revealFiles(const std::vector<std::string>& paths) {
  if (const Hooks* hooks = gHooks.load()) {
    if (hooks->reveal) hooks->reveal(paths);
    return;
  }
  if (paths.empty()) return;
  std::string items = "array:string:";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) items += ',';
    items += fileURL(paths[i]);
  }
  refuseWaitOnInterfaceThread("dbus-send");
  // No shell: the empty startup id is the argument "string:" itself.
  pid_t pid = spawn({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1",
                     "--type=method_call", "/org/freedesktop/FileManager1",
                     "org.freedesktop.FileManager1.ShowItems", items, "string:"});
  if (pid > 0 && waitSucceeded(pid)) return;
  pid = spawn({"xdg-open", notAnOption(parentPath(paths.front()))});
  if (pid > 0) reapLater(pid);
}

bool openURL(const std::string& url) {
  if (const Hooks* hooks = gHooks.load()) {
    return hooks->open ? hooks->open(url) : false;
  }
  if (url.empty() || url.front() == '-') return false;
  if (startsWithNoCase(url, "x-apple.systempreferences:")) return false;
  pid_t pid = spawn({"xdg-open", url});
  if (pid <= 0) return false;
  reapLater(pid);
  return true;
}

bool canOpenURL(const std::string& url, const Cancel& cancel) {
  if (const Hooks* hooks = gHooks.load()) {
    return hooks->canOpen ? hooks->canOpen(url) : false;
  }
  if (url.empty() || url.front() == '-') return false;
  const std::string scheme = schemeOf(url);
  if (scheme.empty() || scheme == "x-apple.systempreferences") return false;
  {
    std::lock_guard lock(gOpenersLock);
    if (auto known = gOpeners.find(scheme); known != gOpeners.end()) return known->second;
  }
  bool can = onPath("xdg-open").has_value();
  if (can && scheme != "http" && scheme != "https" && scheme != "file") {
    const std::optional<bool> handled = schemeHasHandler(scheme, cancel);
    if (!handled) return false;
    can = *handled;
  }
  std::lock_guard lock(gOpenersLock);
  gOpeners[scheme] = can;
  return can;
}

void forgetOpenersForTests() {
  std::lock_guard lock(gOpenersLock);
  gOpeners.clear();
}

bool openApplication(const std::string& bundle, std::chrono::milliseconds delay) {
  if (const Hooks* hooks = gHooks.load()) {
    return hooks->openApplication ? hooks->openApplication(bundle, delay) : false;
  }
  const auto info = platform::openBundle(bundle);
  if (!info) return false;
  const std::string name = info->executable();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  const std::string exe = join(join(bundle, "Contents/MacOS"), name);
  pid_t pid;
  if (delay.count() > 0) {
    // The path reaches the shell only as its parameter zero.
    char seconds[32];
    const long long ms = static_cast<long long>(delay.count());
    if (ms % 1000 == 0) {
      std::snprintf(seconds, sizeof seconds, "%lld", ms / 1000);
    } else {
      std::snprintf(seconds, sizeof seconds, "%lld.%03lld", ms / 1000, ms % 1000);
    }
    pid = spawn({"/bin/sh", "-c", std::string("sleep ") + seconds + "; exec \"$0\"", exe}, false, true);
  } else {
    pid = spawn({exe}, false, true);
  }
  if (pid <= 0) return false;
  reapLater(pid);
  return true;
}

void setHooksForTests(const Hooks* hooks) { gHooks.store(hooks); }

}  // namespace platform::workspace
