#pragma once
// The desktop's workspace services: selecting files in the file manager and
// opening addresses. On this machine: org.freedesktop.FileManager1 over the
// session bus (through dbus-send), falling back to xdg-open of the folder.
// Tests install a recorder so nothing is opened for real.
#include "platform/Cancel.hpp"
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::workspace {

// "file://" + the path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileURL(const std::string& path);

// Shows a file manager window with exactly these items selected. Waits for
// the file manager to take the request: call it from a worker.
void revealFiles(const std::vector<std::string>& paths);

// Opens an address (https:, file:, x-apple.systempreferences:...). Addresses
// of a system settings pane that this platform lacks open nothing. Returns
// false when nothing could be opened.
bool openURL(const std::string& url);

// Whether openURL could open this address here, so that a button leading
// nowhere is not shown: a system settings pane of macOS never; web and file
// addresses when the desktop's opener (xdg-open) is installed; any other
// scheme (macappstore:, ...) only when an application of the desktop is
// registered for it. The answer for a scheme is kept for the life of the
// process. Asking the desktop runs programs (xdg-mime, a few hundred
// milliseconds the first time): call it from a worker. A cancelled token ends
// the question early with "no", which is not kept.
bool canOpenURL(const std::string& url, const Cancel& cancel = {});

// Starts the application of a bundle, Contents/MacOS/<CFBundleExecutable>,
// detached: a session of its own, standard input from /dev/null, never
// waited for. With a delay, a shell waits that long and then replaces
// itself by the program, whose path it gets only as its parameter zero.
// False when the bundle names no executable or nothing could be started.
bool openApplication(const std::string& bundle, std::chrono::milliseconds delay = {});

// Test seam: when set, the calls above are handed to these functions
// instead of the desktop. Pass nullptr to restore the real services.
struct Hooks {
  std::function<void(const std::vector<std::string>&)> reveal;
  std::function<bool(const std::string&)> open;
  std::function<bool(const std::string& bundle, std::chrono::milliseconds delay)> openApplication;
  // canOpenURL's answer; none: nothing can be opened.
  std::function<bool(const std::string&)> canOpen;
};
void setHooksForTests(const Hooks* hooks);
// Tests: forgets canOpenURL's answers, so a changed PATH is looked at again.
void forgetOpenersForTests();

}  // namespace platform::workspace
