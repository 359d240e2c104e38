#include "platform/Bundle.hpp"

#include "platform/Paths.hpp"
#include "platform/PlistParse.hpp"

#include <sys/stat.h>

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

bool existsAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string BundleInfo::identifier() const { return valueOr(strings, "CFBundleIdentifier"); }
std::string BundleInfo::name() const { return valueOr(strings, "CFBundleName"); }
std::string BundleInfo::displayName() const { return valueOr(strings, "CFBundleDisplayName"); }
std::string BundleInfo::shortVersion() const {
  return valueOr(strings, "CFBundleShortVersionString");
}
std::string BundleInfo::version() const { return valueOr(strings, "CFBundleVersion"); }
std::string BundleInfo::executable() const { return valueOr(strings, "CFBundleExecutable"); }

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
  if (auto strings = readPlistStrings(list)) {
    info.infoPlist = list;
    info.strings = std::move(*strings);
  }
  return info;
}

std::optional<std::map<std::string, std::string>> readPlistStrings(std::string_view file) {
  std::string bytes;
  if (plistio::readFile(std::string(file), bytes) != plistio::ReadStatus::Ok) return std::nullopt;
  plistio::Owned root = plistio::parseDict(bytes);
  if (!root) return std::nullopt;
  std::map<std::string, std::string> out;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  if (it == nullptr) return out;
  while (true) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &key, &value);
    if (key == nullptr) break;
    if (value != nullptr && plist_get_node_type(value) == PLIST_STRING) {
      out[key] = plistio::text(value);
    }
    free(key);
  }
  free(it);
  return out;
}

}  // namespace platform
