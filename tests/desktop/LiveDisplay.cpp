/*
 * Starts child processes and a virtual X server, then answers questions about its windows by
 * running command-line X tools and parsing their text. The display's constructor takes the steps
 * in order: start Xvfb, read its display number from a pipe, build the display name, then start
 * openbox, whose readiness check already needs that name. The window queries and the input calls
 * go through run(), while screen() reads the framebuffer file straight from the folder. Waiting
 * for a process or for openbox goes through pollFor().
 */
#include "LiveDisplay.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace desktoptest {

namespace {

using Clock = std::chrono::steady_clock;

// Without an equals sign find gives npos and the whole string is the name; "A=b=c" gives "A".
std::string nameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The numbers after "window id #" in xprop's answer, in order.
std::vector<unsigned long> windowIds(const std::string& text) {
  std::vector<unsigned long> ids;
  const auto mark = text.find('#');
  if (mark == std::string::npos) return ids;
  // For "# 0x1e, 0x2f" the words are "0x1e," and "0x2f"; the comma is cut and base 16 accepts the
  // 0x prefix. A word that is no number is skipped.
  std::stringstream rest(text.substr(mark + 1));
  std::string word;
  while (rest >> word) {
    if (!word.empty() && word.back() == ',') word.pop_back();
    try {
      ids.push_back(std::stoul(word, nullptr, 16));
    } catch (...) {
    }
  }
  return ids;
}

// stoi skips the blanks after the label and stops at the first character that is no digit, so
// "Width: 1280" gives 1280.
std::optional<int> fieldAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  try {
    return std::stoi(text.substr(at + label.size()));
  } catch (...) {
    return std::nullopt;
  }
}

std::string hex(unsigned long id) {
  std::array<char, 32> buf{};
  std::snprintf(buf.data(), buf.size(), "0x%lx", id);
  return buf.data();
}

// Reads four bytes, so the caller must have checked that at + 4 lies within the data. The unsigned
// bytes keep values from 0x80 up from being sign-extended.
std::uint32_t bigEndian(const std::string& data, std::size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

}  // namespace

bool pollFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    // Tested before the deadline, so the condition is tried at least once, even with zero seconds.
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// ---- ChildProcess ----

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& set,
                           const std::vector<std::string>& unset, const std::string& log, int keepFd) {
  std::set<std::string> drop(unset.begin(), unset.end());
  // Names about to be set are dropped from the inherited environment too, or the child would get
  // the same name twice.
  for (const std::string& s : set) drop.insert(nameOf(s));
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (drop.count(nameOf(*e)) == 0) envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), set.begin(), set.end());
  std::vector<char*> envp;
  // The pointers lead into the strings of envStrings, which must not grow from here on. All of
  // this is built before the fork because allocating memory in the child is not async-signal-safe.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A size below 2 means an empty argv, as the closing null counts for one. After this return pid_
  // is still -1, so started() is false.
  if (out < 0 || in < 0 || argp.size() < 2) {
    if (out >= 0) ::close(out);
    if (in >= 0) ::close(in);
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::setpgid(0, 0);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Clears close-on-exec in the child alone, so the descriptor survives exec under the number
    // already written into the arguments.
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(in);
  // Parent and child both set the group, so it exists whichever runs first and stop() can signal
  // it at once.
  if (pid > 0) {
    ::setpgid(pid, pid);
    pid_ = pid;
  }
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::waitForExit(double seconds) {
  // A process can be reaped only once, so the status is kept and later calls answer from it.
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  pollFor(
      [&] {
        int wst = 0;
        const pid_t r = ::waitpid(pid_, &wst, WNOHANG);
        if (r == pid_) status_ = WIFEXITED(wst) ? WEXITSTATUS(wst) : -1;
        // A failing waitpid ends the polling early, as no status can come any more.
        return status_.has_value() || r < 0;
      },
      seconds);
  return status_;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  if (!status_) {
    // The whole group: Xvfb's helpers go with it.
    ::kill(-pid_, SIGTERM);
    if (!waitForExit(5)) {
      ::kill(-pid_, SIGKILL);
      // Blocks until the killed process is reaped, so that no zombie stays behind.
      int wst = 0;
      ::waitpid(pid_, &wst, 0);
      status_ = -1;
    }
  }
  // Makes a second stop(), such as the destructor's, do nothing; status_ stays readable.
  pid_ = -1;
}

// ---- VirtualDisplay ----

bool VirtualDisplay::available() { return onPath("Xvfb"); }

bool VirtualDisplay::toolsAvailable() { return onPath("xdotool") && onPath("xprop") && onPath("xwininfo"); }

VirtualDisplay::VirtualDisplay(const std::string& folder, bool windowManager) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return;
  }
  // Xvfb picks a free display number and writes it to the pipe once it
  // accepts connections.
  server_ = new ChildProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x900x24", "-fbdir",
                              folder_, "-nolisten", "tcp", "-noreset"},
                             {}, {}, folder_ + "/xvfb.log", fds[1]);
  ::close(fds[1]);
  // The parent's copy of the write end is closed by now, so if Xvfb dies the read meets end of
  // file and the loop ends instead of waiting out the deadline. Polling in steps of 200 ms lets
  // the deadline be checked in between.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (server_->started() && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    if (::read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    problem_ = "Xvfb gave no display number";
    return;
  }
  name_ = ":" + number;
  if (windowManager) {
    wm_ = new ChildProcess({"openbox", "--sm-disable"}, {"DISPLAY=" + name_}, {}, folder_ + "/openbox.log");
    const bool managing =
        pollFor([&] { return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }, 60);
    if (!managing) {
      problem_ = "openbox did not take the screen";
      return;
    }
  }
  ready_ = true;
}

VirtualDisplay::~VirtualDisplay() {
  // The window manager is a client of the server, so it goes first.
  delete wm_;
  delete server_;
}

// The command passes through a shell, and the DISPLAY prefix holds for its first program only.
// Errors are discarded, so a failed tool looks like one that printed little or nothing.
std::string VirtualDisplay::run(const std::string& command) const {
  std::string out;
  FILE* p = ::popen(("DISPLAY=" + name_ + " " + command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

std::vector<unsigned long> VirtualDisplay::windowsOf(pid_t pid) const {
  std::vector<unsigned long> ids;
  std::stringstream lines(run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
  unsigned long id = 0;
  while (lines >> id) ids.push_back(id);
  return ids;
}

std::optional<unsigned long> VirtualDisplay::transientFor(unsigned long window) const {
  const auto ids = windowIds(run("xprop -id " + hex(window) + " WM_TRANSIENT_FOR"));
  // An answer without an id, or with id 0, counts as not transient.
  if (ids.empty() || ids.front() == 0) return std::nullopt;
  return ids.front();
}

std::optional<QRect> VirtualDisplay::geometry(unsigned long window) const {
  const std::string info = run("xwininfo -id " + hex(window));
  const auto x = fieldAfter(info, "Absolute upper-left X:");
  const auto y = fieldAfter(info, "Absolute upper-left Y:");
  const auto w = fieldAfter(info, "Width:");
  const auto h = fieldAfter(info, "Height:");
  if (!x || !y || !w || !h) return std::nullopt;
  return QRect(*x, *y, *w, *h);
}

std::optional<unsigned long> VirtualDisplay::focused() const {
  std::stringstream out(run("xdotool getwindowfocus"));
  unsigned long id = 0;
  if (out >> id) return id;
  return std::nullopt;
}

bool VirtualDisplay::stackedAbove(unsigned long upper, unsigned long lower) const {
  std::vector<unsigned long> order;  // bottom to top
  if (managed()) {
    order = windowIds(run("xprop -root _NET_CLIENT_LIST_STACKING"));
  } else {
    // xwininfo lists the root's children from the top down.
    std::stringstream lines(run("xwininfo -root -children"));
    std::string line;
    while (std::getline(lines, line)) {
      const auto at = line.find("0x");
      if (at == std::string::npos || line.find("children") != std::string::npos) continue;
      try {
        order.insert(order.begin(), std::stoul(line.substr(at), nullptr, 16));
      } catch (...) {
      }
    }
  }
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  // False as well when either window is missing from the list.
  return u != order.end() && l != order.end() && u > l;
}

QImage VirtualDisplay::screen() const {
  std::ifstream file(folder_ + "/Xvfb_screen0", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An XWD picture: a header of 25 big-endian words, the colour map, then
  // the pixels, 32 bits each in the server's (little-endian) order.
  if (data.size() < 100) return {};
  const std::uint32_t headerSize = bigEndian(data, 0);
  const int width = int(bigEndian(data, 16));
  const int height = int(bigEndian(data, 20));
  const std::uint32_t bitsPerPixel = bigEndian(data, 44);
  const std::uint32_t bytesPerLine = bigEndian(data, 48);
  const std::uint32_t colours = bigEndian(data, 76);
  // Each colour map entry takes 12 bytes: a header of 160 bytes and 256 colours would put the
  // first pixel at 160 + 3072 = 3232.
  const std::size_t start = headerSize + std::size_t(colours) * 12;
  // Checked before any pixel is read: 900 lines of 5120 bytes need 4608000 bytes after the start.
  // A file still too short gives a null image.
  if (bitsPerPixel != 32 || width <= 0 || height <= 0 || data.size() < start + std::size_t(bytesPerLine) * height) {
    return {};
  }
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the file's own line length, which may exceed four bytes per pixel times
    // the width.
    const auto* src = reinterpret_cast<const unsigned char*>(data.data() + start + std::size_t(bytesPerLine) * y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Little-endian pixels lie as blue, green, red and an unused byte, hence red at offset 2.
    for (int x = 0; x < width; ++x) dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
  }
  return image;
}

void VirtualDisplay::key(const std::string& keys) const { run("xdotool key " + keys); }

void VirtualDisplay::click(const QPoint& where) const {
  // Move and click share one xdotool call, so the press comes after the move; the point is in
  // screen coordinates and button 1 is the left one.
  run("xdotool mousemove " + std::to_string(where.x()) + " " + std::to_string(where.y()) + " click 1");
}

}  // namespace desktoptest
