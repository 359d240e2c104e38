#include "apps/AppScanner.hpp"

#include "engine/Files.hpp"
#include "engine/Safety.hpp"
#include "platform/Bundle.hpp"
#include "platform/Paths.hpp"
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

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Candidate {
  std::string folder;
  std::string bundle;
};

std::optional<AppScanner::Date> accessDate(const struct timespec& t) {
  using AppScanner::Date;
  constexpr std::int64_t kYear2000 = 946'684'800;
  if (t.tv_sec < kYear2000 || (t.tv_sec == kYear2000 && t.tv_nsec <= 0)) return std::nullopt;
  return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds(t.tv_sec) +
                                                          std::chrono::nanoseconds(t.tv_nsec))};
}

}  // namespace

namespace AppScanner {

std::optional<Date> lastOpened(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::string file = path;
  if (S_ISDIR(st.st_mode)) {
    const auto bundle = platform::openBundle(path);
    const auto exe = bundle ? bundle->string("CFBundleExecutable") : std::nullopt;
    if (!exe || exe->empty() || exe->find('/') != std::string::npos) return std::nullopt;
    file = platform::join(path, "Contents/MacOS/" + *exe);
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  }
  return accessDate(st.st_atim);
}

std::vector<InstalledApp> list() {
  const std::string system = platform::systemPath("/Applications");
  const std::vector<std::string> folders = {system, platform::join(Files::home(), "Applications")};
  std::vector<Candidate> candidates;
  for (const std::string& folder : folders) {
    for (const Entry& entry : platform::listFolder(folder)) {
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
    const auto bundle = platform::openBundle(c.bundle);
    if (!bundle) continue;
    InstalledApp app;
    app.bundleID = bundle->string("CFBundleIdentifier").value_or("");
    if (app.bundleID.rfind("com.apple.", 0) == 0) continue;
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
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, apps.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) sizes[i] = Files::size(apps[i].url);
                    });
  for (std::size_t i = 0; i < apps.size(); ++i) {
    apps[i].size = sizes[i];
    apps[i].id = platform::randomUuid();
  }
  std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
    return platform::text::compareFrench(a.name, b.name) < 0;
  });
  return apps;
}

std::optional<platform::RunningApp> running(const InstalledApp& app) {
  const std::string url = platform::standardize(app.url);
  for (const auto& r : platform::runningApplications()) {
    if (platform::standardize(r.bundlePath) == url) return r;
    if (!app.bundleID.empty() && r.bundleID == app.bundleID) return r;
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
  if (!name || name->empty() || name->find('/') != std::string::npos) return kGenericIcon;
  const std::string file = platform::join(path, "Contents/Resources/" + (extension(*name).empty() ? *name + ".icns" : *name));
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kGenericIcon;
  return file;
}
}  // namespace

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
