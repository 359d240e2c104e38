/*
 * Reads application bundles and their property lists through libplist, and finds the bundles in
 * the two Applications folders. openBundle picks the list file and has readTopLevel sort its
 * values by type into the maps of BundleInfo, which the accessors then search without touching the
 * disk again. readPlistStrings uses the same reader for any property list but keeps the texts
 * alone. Nested dictionaries and arrays are passed over.
 */
#include "platform/Bundle.hpp"

#include "platform/Paths.hpp"
#include "platform/PlistParse.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

std::string valueOr(const std::map<std::string, std::string>& strings, const char* key) {
  auto it = strings.find(key);
  return it == strings.end() ? std::string() : it->second;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link counts as present. In openBundle such a link at
// Contents/Info.plist therefore rules out the fallback to the outer Info.plist.
bool existsAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The top-level texts, and the Booleans and integers as flags, of a list;
// the Booleans alone as well when `booleans` is given.
bool readTopLevel(std::string_view file, std::map<std::string, std::string>& strings,
                  std::map<std::string, bool>* flags, std::map<std::string, bool>* booleans = nullptr) {
  std::string bytes;
  if (plistio::readFile(std::string(file), bytes) != plistio::ReadStatus::Ok) return false;
  plistio::Owned root = plistio::parseDict(bytes);
  if (!root) return false;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  // Without an iterator the dictionary is treated as having no keys, which is still a successful
  // read.
  if (it == nullptr) return true;
  while (true) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &key, &value);
    // A null key marks the end of the dictionary. Each key is a copy that the loop must free,
    // while the values still belong to root.
    if (key == nullptr) break;
    const plist_type type = value != nullptr ? plist_get_node_type(value) : PLIST_NONE;
    if (type == PLIST_STRING) {
      strings[key] = plistio::text(value);
    } else if (type == PLIST_BOOLEAN) {
      std::uint8_t b = 0;
      plist_get_bool_val(value, &b);
      // A Boolean goes into both maps but an integer into flags alone, so for a key holding the
      // integer 1, flag() gives true and boolean() gives nothing.
      if (booleans != nullptr) (*booleans)[key] = b != 0;
      if (flags != nullptr) (*flags)[key] = b != 0;
    } else if (flags != nullptr && type == PLIST_UINT) {
      std::uint64_t n = 0;
      plist_get_uint_val(value, &n);
      (*flags)[key] = n != 0;
    }
    free(key);
  }
  free(it);
  return true;
}

}  // namespace

// Typed values win; the text is a fallback for lists that write a Boolean as a string.
// Lower-casing is limited to ASCII and does not depend on the locale: "YES" becomes "yes" and
// matches, while "on" gives false.
bool BundleInfo::flag(std::string_view key) const {
  auto f = flags.find(std::string(key));
  if (f != flags.end()) return f->second;
  auto s = strings.find(std::string(key));
  if (s == strings.end()) return false;
  std::string v = s->second;
  for (char& c : v) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return v == "1" || v == "yes" || v == "true";
}

std::optional<bool> BundleInfo::boolean(std::string_view key) const {
  auto it = booleans.find(std::string(key));
  if (it == booleans.end()) return std::nullopt;
  return it->second;
}

std::string BundleInfo::identifier() const { return valueOr(strings, "CFBundleIdentifier"); }
std::string BundleInfo::name() const { return valueOr(strings, "CFBundleName"); }
// A missing key gives "" here; falling back from the display name to name() is left to the caller.
std::string BundleInfo::displayName() const { return valueOr(strings, "CFBundleDisplayName"); }
std::string BundleInfo::shortVersion() const {
  return valueOr(strings, "CFBundleShortVersionString");
}
std::string BundleInfo::version() const { return valueOr(strings, "CFBundleVersion"); }
std::string BundleInfo::executable() const { return valueOr(strings, "CFBundleExecutable"); }

// Unlike the named accessors, this tells a missing key (nothing) from an empty text.
std::optional<std::string> BundleInfo::string(std::string_view key) const {
  auto it = strings.find(std::string(key));
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

std::optional<BundleInfo> openBundle(std::string_view path) {
  const std::string folder(path);
  if (folder.empty() || !isFolder(folder)) return std::nullopt;
  BundleInfo info;
  info.path = folder;
  std::string list = join(folder, "Contents/Info.plist");
  if (!existsAt(list)) list = join(folder, "Info.plist");
  // infoPlist is set only after a successful read, so an empty value tells the caller that the
  // maps hold nothing from a list.
  if (readTopLevel(list, info.strings, &info.flags, &info.booleans)) info.infoPlist = list;
  return info;
}

namespace {

std::vector<std::string> bundlesOfApplicationsFolders(bool byName) {
  std::vector<std::string> out;
  for (const std::string& folder : {systemPath("/Applications"), join(homeDir(), "Applications")}) {
    std::vector<std::string> names;
    for (const DirEntry& entry : listFolder(folder)) {
      if (pathExtension(entry.name) == "app") names.push_back(entry.name);
    }
    // Sorted within each folder, so system bundles stay ahead of the user's. Byte order puts
    // "Zed.app" before "abc.app", since capitals come first.
    if (byName) std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back(join(folder, name));
  }
  return out;
}

}  // namespace

std::vector<std::string> applicationBundles() { return bundlesOfApplicationsFolders(true); }

std::vector<std::string> applicationBundlesAsListed() { return bundlesOfApplicationsFolders(false); }

std::optional<std::map<std::string, std::string>> readPlistStrings(std::string_view file) {
  std::map<std::string, std::string> out;
  // Passing no flags map makes the reader drop Booleans and integers.
  if (!readTopLevel(file, out, nullptr)) return std::nullopt;
  return out;
}

}  // namespace platform
