/*
 * Picks the largest items of the home folder from a disk index and judges whether each may be
 * deleted. top() filters, sorts and cuts the index, then hands each remaining path to
 * SpaceRisk::of(), a chain of path rules where the first match decides. Some of those rules ask
 * appInstalled(), which relies on two sets of application identifiers and names. The sets are
 * built at first use, shared by the whole process and guarded by one lock, so an application
 * installed later is not noticed until they are built again.
 */
#include "space/SpaceMap.hpp"

#include "engine/DeepScanner.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Trash.hpp"
#include "platform/Uuid.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

#include <dirent.h>

namespace {


// Compares plain text, not path components. A rule below whose prefix ends in "/" therefore covers
// what lies inside the folder but not the folder itself.
bool beginsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <std::size_t N>
bool beginsWithAny(std::string_view s, const std::array<std::string_view, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return beginsWith(s, p); });
}



// Normalized application names of the ".app" entries directly inside a
// folder; none when it cannot be listed.
void addAppNames(const std::string& folder, std::set<std::string>& names) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // An entry named just ".app" has no application name to offer.
    if (name.size() <= 4 || !endsWith(name, ".app")) continue;
    std::string key = DeepScanner::normalized(name.substr(0, name.size() - 4));
    // An empty name must stay out of the set: every text begins with it, so appInstalled() would
    // find a match for any name.
    if (!key.empty()) names.insert(std::move(key));
  }
  ::closedir(d);
}

// Guards the two pointers below, not later reads of the sets. The references handed out are used
// without the lock, which works because a set does not change once built and stays until
// resetForTests().
std::mutex gSetsLock;
std::shared_ptr<const std::set<std::string>> gInstalledIDs;
std::shared_ptr<const std::set<std::string>> gInstalledNames;

SpaceRisk keep(std::string reason) { return {SpaceRisk::Level::keep, std::move(reason)}; }
SpaceRisk review(std::string reason) { return {SpaceRisk::Level::review, std::move(reason)}; }
SpaceRisk safe(std::string reason) { return {SpaceRisk::Level::safe, std::move(reason)}; }

}  // namespace

std::optional<SpaceRisk::Level> SpaceRisk::levelOf(int raw) {
  switch (raw) {
    case 0: return Level::safe;
    case 1: return Level::review;
    case 2: return Level::keep;
    default: return std::nullopt;
  }
}

std::string_view SpaceRisk::label(Level level) {
  switch (level) {
    case Level::safe: return "Sans risque";
    case Level::review: return "À vérifier";
    case Level::keep: return "Ne pas supprimer";
  }
  // Reached only by a value outside the enumeration, which is then shown as one to check. icon()
  // and color() fall back to the same level.
  return "À vérifier";
}

std::string_view SpaceRisk::icon(Level level) {
  switch (level) {
    case Level::safe: return "checkmark.shield.fill";
    case Level::review: return "exclamationmark.triangle.fill";
    case Level::keep: return "lock.fill";
  }
  return "exclamationmark.triangle.fill";
}

Color SpaceRisk::color(Level level) {
  switch (level) {
    case Level::safe: return Color::green;
    case Level::review: return Color::orange;
    case Level::keep: return Color::red;
  }
  return Color::orange;
}

const std::set<std::string>& SpaceRisk::installedIDs() {
  // Held while the set is computed, so a second thread waits for the result instead of computing
  // it too. The lock is not recursive: nothing called under it may ask for either set.
  std::lock_guard lock(gSetsLock);
  if (!gInstalledIDs) {
    gInstalledIDs = std::make_shared<const std::set<std::string>>(Leftovers::installedBundleIDs());
  }
  return *gInstalledIDs;
}

const std::set<std::string>& SpaceRisk::installedNames() {
  std::lock_guard lock(gSetsLock);
  if (!gInstalledNames) {
    std::set<std::string> names;
    addAppNames(platform::systemPath("/Applications"), names);
    addAppNames(platform::join(Files::home(), "Applications"), names);
    addAppNames(platform::systemPath("/System/Applications"), names);
    // Running applications are added because they may have been started from outside the three
    // folders above.
    for (const std::string& n : DeepScanner::runningNames()) {
      if (!n.empty()) names.insert(n);
    }
    gInstalledNames = std::make_shared<const std::set<std::string>>(std::move(names));
  }
  return *gInstalledNames;
}

void SpaceRisk::resetForTests() {
  std::lock_guard lock(gSetsLock);
  gInstalledIDs.reset();
  gInstalledNames.reset();
}

bool SpaceRisk::appInstalled(std::string_view name) {
  // A name that parses as an identifier is decided by identifiers alone; the comparison by name is
  // not tried after it.
  if (std::optional<std::string> id = Leftovers::bundleID(name)) {
    return Leftovers::belongs(*id, installedIDs());
  }
  const std::string key = DeepScanner::normalized(name);
  // So short a text would be the beginning of many unrelated names. Answering true leans toward
  // keeping the data.
  if (platform::text::characterCount(key) < 3) return true;
  const std::set<std::string>& names = installedNames();
  // Matches in both directions, since a folder name may be shorter or longer than the
  // application's: with "slack" installed, both "slackhelper" and "sla" count as installed.
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return n == key || beginsWith(n, key) || beginsWith(key, n);
  });
}

// The order of the rules matters: narrow exceptions stand before the broad folders that contain
// them. Paths are compared in lower case, so the patterns must be written in lower case too.
SpaceRisk SpaceRisk::of(const std::string& url) {
  const std::string homePrefix = Files::home() + "/";
  std::string_view rel = url;
  // A path outside the home keeps its leading "/", so no folder prefix below can match it. Only
  // the rules on endings, on text anywhere in the path or on the last component still apply.
  if (beginsWith(rel, homePrefix)) rel.remove_prefix(homePrefix.size());
  const std::string p = platform::text::lower(rel);
  const std::string name = platform::lastComponent(url);

  if (endsWith(p, ".photoslibrary")) return keep("Ta photothèque : tes photos et vidéos.");
  if (beginsWithAny(p, std::array<std::string_view, 6>{"library/messages", "library/mail",
                                                       "library/keychains", ".ssh", ".gnupg",
                                                       "library/mobile documents"})) {
    return keep("Données personnelles (messages, mails, mots de passe ou clés).");
  }
  // Stands before the cache rule, so "Library/Caches/com.apple.Safari" is kept rather than called
  // a cache that may go.
  if (beginsWith(platform::text::lower(name), "com.apple") ||
      beginsWith(p, "library/application support/apple")) {
    return keep("Données de macOS : le système s'en sert.");
  }
  if (beginsWithAny(p, std::array<std::string_view, 4>{".local/bin", ".cargo/bin", "go/bin",
                                                       ".bun/bin"})) {
    return keep("Outils en ligne de commande que tu as installés : tes commandes du Terminal en "
                "dépendent.");
  }
  if (endsWith(p, "/extensions")) {
    return keep("Les extensions de ton éditeur de code : il en a besoin pour fonctionner.");
  }
  if (beginsWith(p, ".nvm/versions")) {
    return keep("Tes versions de Node.js installées : tes projets s'en servent.");
  }
  if (beginsWithAny(p, std::array<std::string_view, 4>{".local/share", ".docker", ".claude",
                                                       ".lmstudio"})) {
    return keep("Données d'outils que tu utilises (modèles, réglages, historique).");
  }
  // Must precede the cache rule: "library/caches/com.spotify.client" would match there and be
  // rated without risk, although it can hold music downloaded for offline use.
  if (p.find("com.spotify.client") != std::string::npos ||
      beginsWith(p, "library/application support/spotify")) {
    return review("Cache de Spotify : peut contenir ta musique téléchargée pour l'écoute hors "
                  "ligne.");
  }
  // The simulator's caches are named here because the later rule for the whole simulator folder
  // would only give them a review.
  if (beginsWithAny(p, std::array<std::string_view, 4>{"library/caches", ".npm", ".cache",
                                                       ".bun/install/cache"}) ||
      p.find("deriveddata") != std::string::npos ||
      beginsWithAny(p, std::array<std::string_view, 2>{"library/developer/coresimulator/caches",
                                                       "library/logs"})) {
    return safe("Cache ou fichiers temporaires : ils se recréent tout seuls. Le Nettoyage s'en "
                "occupe.");
  }
  // Tests the last component exactly, so a package inside the folder does not match by this rule.
  if (name == "node_modules") {
    return review("Dépendances d'un projet : « npm install » les retélécharge, mais le projet ne "
                  "se lancera plus d'ici là.");
  }
  if (beginsWith(p, "library/developer/xcode/ios devicesupport")) {
    return review("Symboles de ton iPhone pour Xcode : recopiés (longuement) au prochain "
                  "branchement.");
  }
  if (beginsWith(p, "library/developer/coresimulator")) {
    return review("Simulateurs Xcode : retéléchargeables depuis Xcode.");
  }
  if (beginsWithAny(p, std::array<std::string_view, 3>{"library/application support/",
                                                       "library/containers/",
                                                       "library/group containers/"})) {
    // The name keeps its original case, as it also appears in the reason. Without a match the
    // verdict is only a review, since a missing application is inferred from the name and not
    // proven.
    if (appInstalled(name)) {
      return keep("Données de « " + name +
                  " », une appli installée : comptes, réglages, fichiers. La supprimer la "
                  "réinitialiserait.");
    }
    return review("Semble appartenir à une appli désinstallée. Vérifie avant de supprimer.");
  }
  if (beginsWithAny(p, std::array<std::string_view, 4>{"documents", "desktop", "pictures",
                                                       "music"})) {
    return keep("Tes fichiers personnels : Zelvan Clean ne les supprime jamais à ta place.");
  }
  if (beginsWithAny(p, std::array<std::string_view, 2>{"downloads", "movies"})) {
    return review("Téléchargements ou vidéos : à trier toi-même.");
  }
  // Takes the rest of the Library. A name that does match an installed application earns no keep
  // here and gets the general verdict below.
  if (beginsWith(p, "library/") && !appInstalled(name)) {
    return review("Dossier d'une appli qui n'est plus installée.");
  }
  return review("Contenu inconnu : ouvre-le pour voir avant de décider.");
}

namespace SpaceMap {

std::string newID() { return platform::newUuidString(); }

std::vector<SpaceEntry> top(const DiskIndex& index, std::size_t limit) {
  // The slash leaves out the home folder itself and neighbours whose name merely begins alike:
  // with the home "/Users/ann", "/Users/anna/x" is no match.
  const std::string prefix = Files::home() + "/";
  // The Trash is emptied from the history, never offered here.
  const std::string trash = platform::trash::homeTrash();
  // Covers a folder named ".Trash" at any depth, and the home's Trash with everything in it.
  auto inTrash = [&trash](const std::string& path) {
    return endsWith(path, "/.Trash") || path == trash || beginsWith(path, trash + "/");
  };
  std::vector<SpaceEntry> entries;
  for (const auto& [path, size] : index.sizes) {
    // The size must exceed the minimum: an item of exactly 209,715,200 bytes is left out.
    if (!beginsWith(path, prefix) || size <= kMinSize || inTrash(path)) continue;
    entries.push_back(SpaceEntry{newID(), path, size, {}});
  }
  // Items of equal size stay in the order of the index, so the same index gives the same list
  // after the cut.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SpaceEntry& a, const SpaceEntry& b) { return a.size > b.size; });
  if (entries.size() > limit) entries.resize(limit);
  // Only the entries kept are judged; the verdict does not depend on the
  // others.
  for (SpaceEntry& e : entries) e.risk = SpaceRisk::of(e.url);
  return entries;
}

}  // namespace SpaceMap
