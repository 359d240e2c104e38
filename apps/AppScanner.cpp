/*
 * Finds application bundles in two folders and one level below them, then builds the records in
 * passes: discovery gathers paths, a serial pass reads the property lists and filters, a
 * concurrent pass measures sizes, and a sort by name ends it. A cancel seen along the way discards
 * everything gathered. Two path checks tie a running process to its bundle. The icon lookup stands
 * apart, with its own map shared between threads under one mutex.
 */
#include "apps/AppScanner.hpp"

#include "engine/Files.hpp"
#include "engine/Safety.hpp"
#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
#include "platform/Spotlight.hpp"
#include "platform/Text.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

using Entry = platform::DirEntry;

std::string extension(const std::string& name) { return std::string(platform::pathExtension(name)); }

// lstat does not follow links, so a symbolic link to a folder is no directory here and is not
// descended into.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder is the top-level one even for a bundle found one level down, so the system-folder
// test in list still holds for it.
struct Candidate {
  std::string folder;
  std::string bundle;
};

}  // namespace

namespace AppScanner {

std::optional<Date> lastOpened(const std::string& path) { return platform::spotlight::lastUsed(path); }

std::vector<InstalledApp> list(const platform::Cancel& cancel) {
  const std::string system = platform::systemPath("/Applications");
  const std::vector<std::string> folders = {system, platform::join(Files::home(), "Applications")};
  std::vector<Candidate> candidates;
  for (const std::string& folder : folders) {
    for (const Entry& entry : platform::listFolder(folder)) {
      if (cancel.cancelled()) return {};
      if (extension(entry.name) == "app") {
        candidates.push_back({folder, entry.path});
        continue;
      }
      if (entry.name[0] == '.' || !isDirectory(entry.path)) continue;
      for (const Entry& inner : platform::listFolder(entry.path))
        if (extension(inner.name) == "app") candidates.push_back({folder, inner.path});
    }
  }

  std::vector<InstalledApp> apps;
  for (const Candidate& c : candidates) {
    if (cancel.cancelled()) return {};
    const auto bundle = platform::openBundle(c.bundle);
    if (!bundle) continue;
    InstalledApp app;
    app.bundleID = bundle->string("CFBundleIdentifier").value_or("");
    if (app.bundleID.rfind("com.apple.", 0) == 0) continue;
    // A bundle that may not be removed is dropped only under the system folder; one in the user's
    // folder stays listed.
    if (!Safety::canRemove(c.bundle) && c.folder == system) continue;
    app.url = c.bundle;
    if (auto display = bundle->string("CFBundleDisplayName"))
      app.name = *display;
    else if (auto name = bundle->string("CFBundleName"))
      app.name = *name;
    else
      app.name = std::string(platform::deletingPathExtension(platform::lastComponent(c.bundle)));
    app.lastOpened = lastOpened(c.bundle);
    apps.push_back(std::move(app));
  }

  // One slot per application, filled concurrently.
  std::vector<std::int64_t> sizes(apps.size(), 0);
  // Each index is written by one task and the vectors keep their length, so no lock is needed.
  // Grain 1 lets a large bundle take a task alone.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, apps.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) sizes[i] = Files::size(apps[i].url, cancel);
                    });
  if (cancel.cancelled()) return {};
  for (std::size_t i = 0; i < apps.size(); ++i) {
    // Sizes match applications by index only until the sort below, so they are copied first.
    apps[i].size = sizes[i];
    apps[i].id = platform::randomUuid();
  }
  std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
    return platform::text::compareNames(a.name, b.name) < 0;
  });
  return apps;
}

bool runsInside(const platform::RunningApp& process, const std::string& bundle) {
  const std::string folder = platform::standardize(bundle);
  // An empty folder would make the prefix "/", which every absolute path starts with.
  if (folder.empty() || folder == "/" || process.executablePath.empty()) return false;
  // The added slash keeps "/Applications/Foo.app" from matching a program inside
  // "/Applications/Foo.app2".
  return platform::standardize(process.executablePath).starts_with(folder + "/");
}

std::optional<platform::RunningApp> running(const InstalledApp& app) {
  const std::string url = platform::standardize(app.url);
  for (const auto& r : platform::runningApplications()) {
    if (platform::standardize(r.bundlePath) == url && runsInside(r, app.url)) return r;
  }
  return std::nullopt;
}

}  // namespace AppScanner

namespace IconCache {

namespace {
std::mutex lock;
std::unordered_map<std::string, std::string>& cache() {
  static std::unordered_map<std::string, std::string> c;
  return c;
}

std::string resolve(const std::string& path) {
  const auto bundle = platform::openBundle(path);
  const auto name = bundle ? bundle->string("CFBundleIconFile") : std::nullopt;
  // A slash in the name could lead out of the Resources folder, so such a name gets the generic
  // icon.
  if (!name || name->empty() || name->find('/') != std::string::npos) return kGenericIcon;
  const std::string file = platform::join(path, "Contents/Resources/" + (extension(*name).empty() ? *name + ".icns" : *name));
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kGenericIcon;
  return file;
}
}  // namespace

// The disk is read between the two locked scopes, so a slow bundle does not hold up other callers.
// Two threads may resolve the same path at once; the later store wins. The generic icon is cached
// too, and entries stay until the process ends.
std::string icon(const std::string& path) {
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = cache().find(path);
    if (it != cache().end()) return it->second;
  }
  std::string found = resolve(path);
  std::lock_guard<std::mutex> guard(lock);
  cache()[path] = found;
  return found;
}

}  // namespace IconCache
