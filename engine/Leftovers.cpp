#include "engine/Leftovers.hpp"

#include "engine/Files.hpp"
#include "platform/Bundle.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "platform/RunningApps.hpp"
#include "platform/Text.hpp"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace Leftovers {

namespace {

// Name endings removed before a name is read as an identifier, in this order.
constexpr std::array<std::string_view, 3> strippedSuffixes = {".plist", ".savedState", ".binarycookies"};

constexpr std::array<std::string_view, 11> topLevelDomains = {"com", "org", "io", "net", "de", "fr",
                                                              "co",  "app", "ai", "dev", "me"};

// Where applications are installed: absolute system paths (placed under the
// system root) and, as "~", the home folder's own "Applications".
constexpr std::array<std::string_view, 6> applicationFolders = {
    "/Applications",          "/Applications/Utilities", "/System/Applications",
    "/System/Applications/Utilities", "~/Applications",  "/Applications/Setapp"};

// Bundles that live inside an application bundle.
constexpr std::array<std::string_view, 4> embeddedFolders = {"Contents/PlugIns", "Contents/Library/LoginItems",
                                                             "Contents/Helpers", "Contents/Frameworks"};

// Top-level names of ~/Library that belong to the system or to this program.
constexpr std::array<std::string_view, 82> knownLibraryNames = {
    "Accessibility", "Accounts", "Application Scripts", "Application Support", "Assistant", "Assistants",
    "Audio", "Autosave Information", "Biome", "Caches", "Calendars", "CallServices", "CloudStorage",
    "ColorPickers", "Colors", "Compositions", "Containers", "Cookies", "CoreData", "CoreFollowUp",
    "Daemon Containers", "DataAccess", "DataDeliveryServices", "Developer", "DoNotDisturb",
    "DuetExpertCenter", "Favorites", "FontCollections", "Fonts", "FrontBoard", "GameKit",
    "Group Containers", "HTTPStorages", "HomeKit", "IdentityServices", "Input Methods", "Intents",
    "Internet Plug-Ins", "Keyboard", "Keyboard Layouts", "KeyboardServices", "Keychains",
    "LanguageModeling", "LaunchAgents", "Logs", "Mail", "Maps", "Messages", "Metadata",
    "Mobile Documents", "Passes", "PersonalizationPortrait", "Photos", "PreferencePanes", "Preferences",
    "Printers", "PrivateCloudCompute", "Python", "Reminders", "ResponseKit", "Safari",
    "SafariSafeBrowsing", "Saved Application State", "Screen Savers", "Services", "Sharing", "Shortcuts",
    "Sounds", "Spelling", "Spotlight", "StatusKit", "Suggestions", "SyncedPreferences", "Translation",
    "Trial", "UnifiedAssetFramework", "Weather", "WebKit", "com.apple.AppleMediaServices", "studentd",
    "Pellor", "Zelvan Clean"};

constexpr std::int64_t bigFolderThreshold = 104'857'600;  // 100 MiB
constexpr auto cacheLifetime = std::chrono::seconds(60);

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& table, std::string_view s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

// Names are compared after the same lowering on both sides.
std::string lower(std::string_view s) { return platform::text::lower(s); }

// Lower-cased with every blank removed.
std::string normalized(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

size_t characterCount(std::string_view s) { return platform::text::characterCount(s); }

// An empty text is contained nowhere (so that an odd empty name matches
// nothing rather than everything).
bool contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

// The non-empty parts of a text split at ".".
std::vector<std::string_view> dotParts(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= s.size()) {
    size_t dot = s.find('.', i);
    if (dot == std::string_view::npos) dot = s.size();
    if (dot > i) parts.push_back(s.substr(i, dot - i));
    i = dot + 1;
  }
  return parts;
}

std::string joinParts(const std::vector<std::string_view>& parts, size_t from) {
  std::string out;
  for (size_t k = from; k < parts.size(); ++k) {
    if (k > from) out += '.';
    out += parts[k];
  }
  return out;
}

// The name without the stripped suffixes, each removed once, in table order.
std::string_view withoutSuffixes(std::string_view name) {
  for (std::string_view suffix : strippedSuffixes) {
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  }
  return name;
}

// A developer team prefix: exactly ten upper-case letters or digits.
bool isTeamPrefix(std::string_view part) {
  return part.size() == 10 &&
         std::all_of(part.begin(), part.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The extension of a file name: the text after its last ".", unless that dot
// starts the name (".hidden" has none).
std::string_view pathExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string_view withoutExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// The direct children of a folder (hidden ones included) as full paths, in
// the order the system lists them; a folder that cannot be listed is empty.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(platform::join(folder, name));
  }
  ::closedir(dir);
  return entries;
}

// The same for a folder of the home (`rel` below it), reached through real
// folders only; names that are not valid UTF-8 are left out.
std::vector<std::string> homeListing(std::string_view rel) {
  std::vector<std::string> entries;
  for (auto& e : platform::fileops::listRealFolder(Files::home(), rel)) entries.push_back(std::move(e.path));
  return entries;
}

std::string applicationFolder(std::string_view folder) {
  if (folder.starts_with("~/")) return platform::join(Files::home(), folder.substr(2));
  return platform::systemPath(folder);
}

void addBundleID(const std::string& path, std::set<std::string>& ids) {
  auto bundle = platform::openBundle(path);
  if (!bundle) return;
  std::string id = bundle->identifier();
  if (!id.empty()) ids.insert(lower(id));
}

// ---- The cache of installed identifiers ----

struct CachedIDs {
  std::chrono::steady_clock::time_point stamp;
  std::shared_ptr<const std::set<std::string>> ids;
};

std::mutex& idsLock() {
  static std::mutex lock;
  return lock;
}

// Guarded by idsLock().
std::optional<CachedIDs>& idsCache() {
  static std::optional<CachedIDs> cache;
  return cache;
}

std::atomic<Clock> testClock{nullptr};

std::chrono::steady_clock::time_point now() {
  Clock clock = testClock.load();
  return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

// The uncached computation behind installedBundleIDs().
std::set<std::string> computeInstalledBundleIDs() {
  std::set<std::string> ids;
  for (const platform::RunningApp& app : platform::runningApplications()) {
    if (!app.bundleID.empty()) ids.insert(lower(app.bundleID));
  }
  for (std::string_view folder : applicationFolders) {
    for (const std::string& entry : listing(applicationFolder(folder))) {
      if (pathExtension(platform::lastComponent(entry)) != "app") continue;
      addBundleID(entry, ids);
      for (std::string_view embedded : embeddedFolders) {
        for (const std::string& child : listing(platform::join(entry, embedded))) addBundleID(child, ids);
      }
    }
  }
  return ids;
}

}  // namespace

std::optional<std::string> bundleID(std::string_view name) {
  std::string_view stripped = withoutSuffixes(name);
  std::vector<std::string_view> parts = dotParts(stripped);
  std::string candidate =
      (parts.size() >= 3 && isTeamPrefix(parts[0])) ? joinParts(parts, 1) : std::string(stripped);
  parts = dotParts(candidate);
  if (parts.size() < 3) return std::nullopt;
  if (!oneOf(topLevelDomains, lower(parts[0]))) return std::nullopt;
  std::string id = lower(candidate);
  if (id.starts_with("com.apple.")) return std::nullopt;
  return id;
}

std::string displayName(const std::string& path) {
  std::string item = platform::standardize(path);
  std::string name = platform::lastComponent(item);
  std::string folderWord = platform::lastComponent(platform::parentPath(item));
  std::optional<std::string> id = bundleID(name);
  if (!id) return name + " (" + folderWord + ")";
  std::string vendor(dotParts(*id)[1]);
  // The application word is the last part of the name; for a preference
  // file or a saved state, the last part before its suffix ("Tool" in
  // "com.example.Tool.plist"), not the suffix word itself.
  std::vector<std::string_view> nameParts = dotParts(withoutSuffixes(name));
  std::string app = nameParts.empty() ? name : std::string(nameParts.back());
  return app + " \u2014 " + vendor + " (" + folderWord + ")";
}

std::set<std::string> installedBundleIDs() {
  std::optional<CachedIDs> cached;
  {
    std::lock_guard<std::mutex> hold(idsLock());
    cached = idsCache();
  }
  // A stamp in the future (only possible with a test clock) counts as fresh.
  if (cached && now() - cached->stamp < cacheLifetime) return *cached->ids;

  auto ids = std::make_shared<const std::set<std::string>>(computeInstalledBundleIDs());
  CachedIDs fresh{now(), ids};
  {
    std::lock_guard<std::mutex> hold(idsLock());
    idsCache() = std::move(fresh);
  }
  return *ids;
}

bool belongs(std::string_view id, const std::set<std::string>& installed) {
  if (installed.find(std::string(id)) != installed.end()) return true;
  std::vector<std::string_view> parts = dotParts(id);
  std::string vendor = parts.size() >= 2 ? std::string(parts[0]) + "." + std::string(parts[1]) : std::string(id);
  std::string vendorDot = vendor + ".";
  for (const std::string& member : installed) {
    if (member.starts_with(vendorDot)) return true;
  }
  std::string idDot = std::string(id) + ".";
  for (const std::string& member : installed) {
    if (id.starts_with(member + ".") || member.starts_with(idDot) || id.starts_with(member + "-")) return true;
  }
  return false;
}

std::vector<std::string> orphans(const platform::Cancel& cancel) {
  if (cancel.cancelled()) return {};
  std::set<std::string> installed = installedBundleIDs();
  std::vector<std::string> found;
  for (std::string_view folder : folders) {
    if (cancel.cancelled()) return {};
    if (folder == "Caches" || folder == "Logs") continue;
    for (std::string& entry : homeListing("Library/" + std::string(folder))) {
      std::optional<std::string> id = bundleID(platform::lastComponent(entry));
      if (!id || belongs(*id, installed)) continue;
      found.push_back(std::move(entry));
    }
  }
  return found;
}

std::vector<std::string> bigLibraryOrphans(const platform::Cancel& cancel) {
  std::set<std::string> vendors;
  for (const std::string& orphan : orphans(cancel)) {
    std::optional<std::string> id = bundleID(platform::lastComponent(orphan));
    if (!id) continue;
    std::vector<std::string_view> parts = dotParts(*id);
    if (parts.size() >= 2 && characterCount(parts[1]) >= 4) vendors.insert(std::string(parts[1]));
  }

  std::set<std::string> appNames;
  for (const std::string& entry : listing(platform::systemPath("/Applications"))) {
    appNames.insert(normalized(withoutExtension(platform::lastComponent(entry))));
  }

  std::vector<std::string> found;
  for (std::string& entry : homeListing("Library")) {
    if (cancel.cancelled()) return {};
    std::string name = platform::lastComponent(entry);
    if (!Files::isDir(entry)) continue;
    if (oneOf(knownLibraryNames, name)) continue;
    if (name.starts_with(".") || name.starts_with("com.apple")) continue;
    std::string key = normalized(name);
    bool installedApp = std::any_of(appNames.begin(), appNames.end(), [&](const std::string& app) {
      return contains(app, key) || contains(key, app);
    });
    if (installedApp) continue;
    bool leftoverVendor = std::any_of(vendors.begin(), vendors.end(), [&](const std::string& vendor) {
      return contains(key, vendor) || contains(vendor, key);
    });
    if (!leftoverVendor) continue;
    if (Files::size(entry, cancel) > bigFolderThreshold) found.push_back(std::move(entry));
  }
  if (cancel.cancelled()) return {};
  return found;
}

std::optional<std::string> usableIdentifier(std::string_view identifier) {
  std::optional<std::string> read = bundleID(identifier);
  // The reader must take the identifier as it stands: one it would shorten
  // (a suffix, a team prefix) names something else.
  if (!read || *read != lower(identifier)) return std::nullopt;
  return read;
}

bool claimedByOther(std::string_view key, const std::vector<OtherApp>& others) {
  const std::string wanted = lower(key);
  if (wanted.empty()) return false;
  const std::string wantedBlank = wanted + " ";
  for (const OtherApp& other : others) {
    const std::string name = lower(other.name);
    if (name == wanted || name.starts_with(wantedBlank)) return true;
    const std::string id = lower(other.bundleID);
    for (std::string_view part : dotParts(id)) {
      if (part == wanted) return true;
    }
  }
  return false;
}

std::vector<std::string> ownIdentifiers() {
  std::vector<std::string> ids{lower(platform::defaults::kAppDomain)};
  if (std::optional<std::string> own = platform::mainBundleString("CFBundleIdentifier")) {
    if (std::optional<std::string> usable = usableIdentifier(*own)) {
      if (*usable != ids.front()) ids.push_back(*usable);
    }
  }
  return ids;
}

bool isOwnEntry(std::string_view name, const std::vector<std::string>& own) {
  if (std::optional<std::string> id = bundleID(name)) {
    for (const std::string& mine : own) {
      if (*id == mine || id->starts_with(mine + ".")) return true;
    }
  }
  return lower(withoutExtension(name)) == "zelvan clean";
}

std::vector<Match> relatedItems(std::string_view bundleIdentifier, std::string_view appName,
                                const std::vector<OtherApp>& others) {
  const std::optional<std::string> wantedID = usableIdentifier(bundleIdentifier);
  const std::string wantedPrefix = wantedID ? *wantedID + "." : std::string();
  const std::string wantedName = lower(appName);
  const bool byName = characterCount(wantedName) >= 4;
  const std::vector<std::string> own = ownIdentifiers();
  std::vector<Match> found;
  for (std::string_view folder : folders) {
    for (std::string& entry : homeListing("Library/" + std::string(folder))) {
      const std::string name = platform::lastComponent(entry);
      if (isOwnEntry(name, own)) continue;
      if (std::optional<std::string> id = bundleID(name)) {
        // Named like an identifier: it belongs to that identifier's
        // application, so only the identifier can match it.
        if (wantedID && (*id == *wantedID || id->starts_with(wantedPrefix))) found.push_back({std::move(entry)});
        continue;
      }
      if (!byName) continue;
      const std::string key = lower(withoutExtension(name));
      if (key != wantedName) continue;
      found.push_back({std::move(entry), true, claimedByOther(key, others)});
    }
  }
  return found;
}

std::vector<std::string> related(std::string_view bundleIdentifier, std::string_view appName) {
  std::vector<std::string> paths;
  for (Match& match : relatedItems(bundleIdentifier, appName, {})) paths.push_back(std::move(match.path));
  return paths;
}

void resetCacheForTests() {
  std::lock_guard<std::mutex> hold(idsLock());
  idsCache().reset();
}

void setClockForTests(Clock clock) { testClock.store(clock); }

}  // namespace Leftovers
