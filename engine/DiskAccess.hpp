#pragma once
// Full Disk Access: whether the program may read the places the system
// protects, and the two actions that help the user give that access.
#include <array>
#include <string_view>

namespace DiskAccess {

// Paths relative to the home folder, tried in this order.
extern const std::array<std::string_view, 3> probes;

// True when the access is granted. Without a system gate the program has the
// access; with one, the first probe that exists decides (a folder: it can be
// listed; a file: it can be opened for reading). Nothing is remembered.
bool granted();

// Journals "disk_access_request" and opens the system's access settings.
void request();
// Whether the system's access settings can be opened here (never on a
// system without the gate): the buttons that lead there are shown only then.
bool canRequest();

// Shows the program's own bundle selected in the file manager.
void revealApp();

}  // namespace DiskAccess
