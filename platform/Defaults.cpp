#include "platform/Defaults.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "platform/PlistParse.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace platform::defaults {

namespace {

// A domain names a file: no folders, nothing that climbs out of Preferences.
bool validDomain(std::string_view domain) {
  return !domain.empty() && domain != "." && domain != ".." &&
         domain.find('/') == std::string_view::npos && domain.find('\0') == std::string_view::npos;
}

bool validKey(std::string_view key) { return key.find('\0') == std::string_view::npos; }

std::string preferencesDir() { return join(homeDir(), "Library/Preferences"); }

Value toValue(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return d;
    }
    case PLIST_STRING:
      return plistio::text(node);
    case PLIST_ARRAY: {
      std::vector<std::string> list;
      const std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t k = 0; k < n; ++k) {
        plist_t item = plist_array_get_item(node, k);
        if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return Other{};
        list.push_back(plistio::text(item));
      }
      return list;
    }
    default:
      return Other{};
  }
}

// A new node for a value; null for Other, which has no form of its own.
plist_t toNode(const Value& value) {
  struct Make {
    plist_t operator()(const Other&) const { return nullptr; }
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    // Stored as the signed 64-bit integer it is (negative values included).
    plist_t operator()(std::int64_t v) const { return plist_new_uint(static_cast<std::uint64_t>(v)); }
    plist_t operator()(double d) const { return plist_new_real(d); }
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    plist_t operator()(const std::vector<std::string>& list) const {
      plist_t array = plist_new_array();
      for (const auto& s : list) plist_array_append_item(array, plist_new_string(s.c_str()));
      return array;
    }
  };
  return std::visit(Make{}, value);
}

// Reads the domain's file as it is on disk now into `dict` (left null unless
// Readable). A link in place of the file is not followed: it counts as a
// file that cannot be read.
DomainState read(std::string_view domain, plistio::Owned& dict) {
  dict.reset();
  if (!validDomain(domain)) return DomainState::Absent;
  std::string bytes;
  switch (ownfile::read(domainFile(domain), bytes, ownfile::kFileCap, ownfile::Links::Refuse)) {
    case ownfile::Status::Missing:
      return DomainState::Absent;
    case ownfile::Status::Unreadable:
      return DomainState::Unreadable;
    case ownfile::Status::Ok:
      break;
  }
  dict = plistio::parseDict(bytes);
  return dict ? DomainState::Readable : DomainState::Unreadable;
}

// The domain's dictionary; null when it is missing, unreadable or corrupt.
plistio::Owned load(std::string_view domain) {
  plistio::Owned dict;
  read(domain, dict);
  return dict;
}

// Writes a dictionary as the domain file, atomically.
bool store(const std::string& file, plist_t dict) {
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  if (xml == nullptr || length == 0) {
    if (xml != nullptr) plist_to_xml_free(xml);
    return false;
  }
  std::string out(xml, length);
  plist_to_xml_free(xml);
  return platform::replaceFile(file, out);
}

// The dictionary of a domain about to be changed (its lock held): a missing
// file gives an empty one; null when the file exists but cannot be read or
// does not parse, so that nothing unread is ever overwritten.
plistio::Owned readForChange(std::string_view domain) {
  plistio::Owned dict;
  switch (read(domain, dict)) {
    case DomainState::Readable:
      return dict;
    case DomainState::Absent:
      dict.reset(plist_new_dict());
      return dict;
    case DomainState::Unreadable:
      break;
  }
  return nullptr;
}

// Re-reads the domain under its lock, lets `change` edit the dictionary
// (returning whether it changed anything) and writes it back. A file that
// exists but cannot be read or does not parse is never replaced: the change
// fails, so the user's settings stay on disk for a later, sound reading.
bool modify(std::string_view domain, const std::function<bool(plist_t)>& change) {
  if (!validDomain(domain)) return false;
  const std::string folder = preferencesDir();
  const std::string file = domainFile(domain);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  platform::FileLock lock(file);
  if (!lock.held()) return false;

  plistio::Owned dict = readForChange(domain);
  if (!dict) return false;
  if (!change(dict.get())) return true;
  return store(file, dict.get());
}

}  // namespace

DomainState state(std::string_view domain) {
  plistio::Owned dict;
  return read(domain, dict);
}

std::string domainFile(std::string_view domain) {
  if (!validDomain(domain)) return {};
  return join(preferencesDir(), std::string(domain) + ".plist");
}

std::optional<Value> get(std::string_view key, std::string_view domain) {
  if (!validKey(key)) return std::nullopt;
  plistio::Owned dict = load(domain);
  if (!dict) return std::nullopt;
  plist_t node = plist_dict_get_item(dict.get(), std::string(key).c_str());
  if (node == nullptr) return std::nullopt;
  return toValue(node);
}

namespace {
template <typename T>
std::optional<T> getAs(std::string_view key, std::string_view domain) {
  auto value = get(key, domain);
  if (!value) return std::nullopt;
  if (const T* v = std::get_if<T>(&*value)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<bool> getBool(std::string_view key, std::string_view domain) {
  return getAs<bool>(key, domain);
}

std::optional<std::int64_t> getInt(std::string_view key, std::string_view domain) {
  return getAs<std::int64_t>(key, domain);
}

std::optional<std::string> getString(std::string_view key, std::string_view domain) {
  return getAs<std::string>(key, domain);
}

std::optional<std::vector<std::string>> getStringList(std::string_view key,
                                                      std::string_view domain) {
  return getAs<std::vector<std::string>>(key, domain);
}

std::map<std::string, Value> all(std::string_view domain) {
  std::map<std::string, Value> out;
  plistio::Owned dict = load(domain);
  if (!dict) return out;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict.get(), &it);
  if (it == nullptr) return out;
  while (true) {
    char* key = nullptr;
    plist_t node = nullptr;
    plist_dict_next_item(dict.get(), it, &key, &node);
    if (key == nullptr) break;
    if (node != nullptr) {
      Value v = toValue(node);
      if (!std::holds_alternative<Other>(v)) out.emplace(key, std::move(v));
    }
    free(key);
  }
  free(it);
  return out;
}

bool set(std::string_view key, const Value& value, std::string_view domain) {
  if (!validKey(key) || std::holds_alternative<Other>(value)) return false;
  const std::string k(key);
  return modify(domain, [&](plist_t dict) {
    plist_t node = toNode(value);
    if (node == nullptr) return false;
    plist_dict_set_item(dict, k.c_str(), node);
    return true;
  });
}

bool remove(std::string_view key, std::string_view domain) {
  if (!validKey(key)) return false;
  const std::string k(key);
  return modify(domain, [&](plist_t dict) {
    if (plist_dict_get_item(dict, k.c_str()) == nullptr) return false;
    plist_dict_remove_item(dict, k.c_str());
    return true;
  });
}

std::optional<std::int64_t> addIntNotBelow(std::string_view key, std::int64_t delta, std::int64_t floor,
                                           std::string_view domain) {
  if (!validKey(key)) return std::nullopt;
  const std::string k(key);
  std::int64_t sum = 0;
  const bool ok = modify(domain, [&](plist_t dict) {
    std::int64_t current = 0;
    if (plist_t node = plist_dict_get_item(dict, k.c_str())) {
      const Value stored = toValue(node);
      if (const auto* v = std::get_if<std::int64_t>(&stored)) current = *v;
    }
    if (__builtin_add_overflow(current, delta, &sum)) {
      sum = delta > 0 ? std::numeric_limits<std::int64_t>::max()
                      : std::numeric_limits<std::int64_t>::min();
    }
    sum = std::max(sum, floor);
    plist_dict_set_item(dict, k.c_str(), toNode(Value(sum)));
    return true;
  });
  if (!ok) return std::nullopt;
  return sum;
}

std::optional<std::int64_t> addInt(std::string_view key, std::int64_t delta,
                                   std::string_view domain) {
  return addIntNotBelow(key, delta, std::numeric_limits<std::int64_t>::min(), domain);
}

bool removeDomain(std::string_view domain) {
  if (!validDomain(domain)) return false;
  const std::string file = domainFile(domain);
  struct stat st {};
  if (::lstat(preferencesDir().c_str(), &st) != 0) return errno == ENOENT;
  platform::FileLock lock(file);
  if (!lock.held()) return false;
  return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

CopyOutcome copyMissing(std::string_view from, std::string_view to, std::string_view doneKey) {
  if (!validDomain(from) || !validDomain(to) || from == to || !validKey(doneKey)) return CopyOutcome::Failed;
  const std::string source = domainFile(from);
  const std::string target = domainFile(to);
  {
    // Nothing to copy needs no lock on the source.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 && errno == ENOENT) {
      if (doneKey.empty()) return CopyOutcome::NoSource;
      return set(doneKey, true, to) ? CopyOutcome::NoSource : CopyOutcome::Failed;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(preferencesDir(), ec);
  if (ec) return CopyOutcome::Failed;
  // Both locks, always taken in the same order, so two copies in opposite
  // directions never wait on each other.
  const bool sourceFirst = source < target;
  platform::FileLock first(sourceFirst ? source : target);
  if (!first.held()) return CopyOutcome::Failed;
  platform::FileLock second(sourceFirst ? target : source);
  if (!second.held()) return CopyOutcome::Failed;

  std::string bytes;
  plistio::Owned src;
  switch (plistio::readFile(source, bytes)) {
    case plistio::ReadStatus::Ok:
      src = plistio::parseDict(bytes);  // null when corrupt: nothing to copy
      break;
    case plistio::ReadStatus::Missing:
      break;
    case plistio::ReadStatus::Unreadable:
      return CopyOutcome::Failed;
  }
  plistio::Owned dst = readForChange(to);
  if (!dst) return CopyOutcome::Failed;

  bool changed = false;
  if (src) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(src.get(), &it);
    if (it == nullptr) return CopyOutcome::Failed;
    while (true) {
      char* key = nullptr;
      plist_t node = nullptr;
      plist_dict_next_item(src.get(), it, &key, &node);
      if (key == nullptr) break;
      if (node != nullptr && plist_dict_get_item(dst.get(), key) == nullptr) {
        plist_dict_set_item(dst.get(), key, plist_copy(node));
        changed = true;
      }
      free(key);
    }
    free(it);
  }
  if (!doneKey.empty()) {
    plist_dict_set_item(dst.get(), std::string(doneKey).c_str(), plist_new_bool(1));
    changed = true;
  }
  if (changed && !store(target, dst.get())) return CopyOutcome::Failed;
  return src ? CopyOutcome::Stored : CopyOutcome::NoSource;
}

}  // namespace platform::defaults
