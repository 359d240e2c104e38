#pragma once
// Application bundles: a folder "X.app" whose information property list is
// "Contents/Info.plist" (else "Info.plist"), XML or binary.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct BundleInfo {
  std::string path;          // the bundle folder
  std::string infoPlist;     // the property list read ("" when none)
  std::map<std::string, std::string> strings;  // every top-level text value
  std::map<std::string, bool> flags;           // every top-level Boolean or integer (non-zero)
  std::map<std::string, bool> booleans;        // every top-level Boolean value

  // Convenience accessors over `strings` ("" when absent).
  std::string identifier() const;    // CFBundleIdentifier
  std::string name() const;          // CFBundleName
  std::string displayName() const;   // CFBundleDisplayName
  std::string shortVersion() const;  // CFBundleShortVersionString
  std::string version() const;       // CFBundleVersion
  std::string executable() const;    // CFBundleExecutable
  std::optional<std::string> string(std::string_view key) const;
  // True when the key holds true, a non-zero integer, or the text "1",
  // "YES" or "true" (in any case).
  bool flag(std::string_view key) const;
  // The key's value when it is a Boolean.
  std::optional<bool> boolean(std::string_view key) const;
};

// Opens the bundle at `path`: nullopt when nothing is there or it is not a
// folder. A folder without a readable information list is a bundle without
// keys.
std::optional<BundleInfo> openBundle(std::string_view path);

// The application bundles of "/Applications" (under the system root), then of
// ~/Applications: the entries directly in each folder whose extension is
// exactly "app", hidden ones included, each folder's in byte order of their
// names (a listing's own order is arbitrary). A folder that cannot be listed
// gives nothing.
std::vector<std::string> applicationBundles();
// The same bundles with each folder's entries in the order the system lists
// them, the first folder's before the second's.
std::vector<std::string> applicationBundlesAsListed();

// Reads a property list file (XML or binary) and returns its top-level text
// values; nullopt when the file cannot be read or parsed as a dictionary.
std::optional<std::map<std::string, std::string>> readPlistStrings(std::string_view file);

}  // namespace platform
