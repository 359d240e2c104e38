// The two tools that read more than the context: "applis", which lists the
// applications folder and asks each bundle for its usage, and "historique",
// which dates the past cleanings in French.
#include "assistant/AppUsage.hpp"
#include "assistant/MacTools.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "platform/Bundle.hpp"
#include "platform/Counts.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <dirent.h>

#include <algorithm>
#include <limits>

namespace MacTools {
namespace {

struct App {
  std::string path;
  AppUsage usage;
};

// The top level of the applications folder: entries named "*.app", in byte
// order of their names. A folder that cannot be listed gives none.
std::vector<App> installedApps() {
  const std::string folder = platform::systemPath("/Applications");
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > 4 && name.ends_with(".app")) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<App> apps;
  apps.reserve(names.size());
  for (const auto& name : names) {
    const std::string path = platform::join(folder, name);
    apps.push_back({path, AppUsage::of(path)});
  }
  return apps;
}

std::string detail(const App& app) {
  const AppUsage& u = app.usage;
  const auto days = u.daysSinceUse();
  std::string id;
  if (const auto bundle = platform::openBundle(app.path)) id = bundle->identifier();
  std::int64_t associated = 0;
  for (const auto& place : Leftovers::related(id, u.name)) {
    associated = addSaturating(associated, Files::size(place));
  }
  return u.name + " : dernière ouverture " + (days ? "il y a " + platform::text::counted(*days, "jour", "jours") : "inconnue") +
         ", ouverte " + platform::text::frenchInteger(u.useCount) + " fois, taille " + Files::byteFormatter(Files::size(app.path)) +
         ", données associées " + Files::byteFormatter(associated) + ".";
}

}  // namespace

std::string apps(const std::optional<std::string>& argument) {
  std::vector<App> all = installedApps();
  const std::string wanted = argument ? platform::text::lower(*argument) : std::string();
  if (!wanted.empty()) {
    // The argument is only a search text over the listed names.
    for (const App& app : all) {
      if (platform::text::lower(app.usage.name).find(wanted) != std::string::npos) return detail(app);
    }
  }
  static constexpr std::int64_t kNever = 9999;  // days counted for a never-opened app
  std::stable_sort(all.begin(), all.end(), [](const App& a, const App& b) {
    return a.usage.daysSinceUse().value_or(kNever) < b.usage.daysSinceUse().value_or(kNever);
  });
  std::string out;
  for (const App& app : all) {
    if (!out.empty()) out += '\n';
    const auto days = app.usage.daysSinceUse();
    out += app.usage.name + " : " + (days ? "il y a " + platform::text::frenchInteger(*days) + " j" : "jamais ouverte") +
           ", " + platform::text::frenchInteger(app.usage.useCount) + " fois";
  }
  return out;
}

std::string history(const std::vector<CleanSession>& sessions) {
  if (sessions.empty()) return "Aucun nettoyage pour l'instant.";
  std::string out;
  for (std::size_t i = 0; i < sessions.size() && i < 6; ++i) {
    const CleanSession& s = sessions[i];
    std::int64_t total = 0;
    for (const auto& item : s.items) total = addSaturating(total, item.size);
    if (i > 0) out += '\n';
    out += s.title() + " le " + platform::text::frenchMediumDateShortTime(s.date) + " : " +
           Files::byteFormatter(total) + ", " + platform::text::counted(s.items.size(), "élément", "éléments");
  }
  return out;
}

}  // namespace MacTools
