#pragma once
// The desktop's autostart entries (the programs started at log-in): the
// user's folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) over
// the system's ($XDG_CONFIG_DIRS folders + "/autostart", else
// /etc/xdg/autostart under the system root). A user entry hides the system
// entry of the same file name. Entry files are outside input: only regular
// files of at most 64 KiB are read, malformed lines are ignored, and nothing
// in them is ever run.
#include <optional>
#include <string>
#include <vector>

namespace platform::autostart {

struct Entry {
  std::string fileName;  // "foo.desktop"
  std::string file;      // the entry file read (a real path)
  bool user = false;     // from the user's folder
  std::string name;      // "Name[fr]", else "Name", else the file name without ".desktop"
  std::string path;      // the program: a design path ("/Applications/X.app" for a
                         // program inside a bundle) or a bare name not found on PATH
};

// The user's autostart folder (a real path).
std::string userFolder();
// The system's autostart folders in precedence order (real paths).
std::vector<std::string> systemFolders();

// The entries that start at log-in, in file-name order.
std::vector<Entry> list();

// Whether something exists at an entry's program path (a bare name never does).
bool programExists(const std::string& path);

// Removes one entry: the user's file is unlinked (a link goes, its target
// stays); a system entry is hidden by a user entry holding "Hidden=true".
// Returns the errno value of the failure, or nothing on success.
std::optional<int> remove(const Entry& entry);

}  // namespace platform::autostart
