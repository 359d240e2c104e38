#pragma once
// Failures of file operations, mapped to the cases the engine distinguishes:
// a missing file (the file manager's "code 4"), a lack of permission
// (EACCES/EPERM, which the removal road retries through the administrator
// road) and everything else.
#include <string>

namespace platform {

// Error codes as the engine sees them.
inline constexpr int kCodeNoSuchFile = 4;            // the item does not exist
inline constexpr int kCodeNoReadPermission = 257;    // reading was refused
inline constexpr int kCodeNoWritePermission = 513;   // writing/removing was refused

struct FsError {
  int code = 0;             // one of the codes above, or the raw errno value
  int posix = 0;            // the underlying errno value
  std::string description;  // French description for the user
};

// Builds the error for a failed operation from its errno value. `writing`
// chooses between the read and write permission codes.
FsError fsError(int err, bool writing = true);

// French description of an errno value ("Permission refusée", ...).
std::string describeErrno(int err);

bool isMissing(const FsError& e);
bool isPermission(const FsError& e);

}  // namespace platform
