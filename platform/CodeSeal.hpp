#pragma once
// The seal of a bundle: the listing of its files (relative path, mode,
// digest or link target) that CodeResources records and full validation
// compares. Shared by the verifier and the signer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::codesign::seal {

struct Entry {
  bool link = false;
  std::string target;   // link target
  unsigned mode = 0;    // permission bits of a regular file
  std::string sha256;   // filled by digest()
};

// Relative path -> entry of every file and link below `bundle`, the three
// files of Contents/_CodeSignature left out. Links are never followed.
// Nothing when the walk meets anything else than folders, regular files and
// links, or a folder cannot be read.
std::optional<std::map<std::string, Entry>> list(const std::string& bundle);

// Fills the digests of every regular file in parallel; false when one
// cannot be read.
bool digest(const std::string& bundle, std::map<std::string, Entry>& entries);

// True when every listed file matches `sealed` (the "files" object of
// CodeResources, already parsed) and nothing is left over on either side.
// Digests are computed in parallel and stop at the first mismatch.
bool matches(const std::string& bundle, const std::map<std::string, Entry>& sealed);

// The three files of Contents/_CodeSignature.
inline constexpr const char* kResources = "Contents/_CodeSignature/CodeResources";
inline constexpr const char* kSignature = "Contents/_CodeSignature/CodeSignature";
inline constexpr const char* kTicket = "Contents/_CodeSignature/Ticket";

}  // namespace platform::codesign::seal
