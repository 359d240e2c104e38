#include "engine/JunkScanner.hpp"

#include "engine/DeepScanner.hpp"
#include "engine/DiskAccess.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Safety.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/Paths.hpp"
#include "platform/Uuid.hpp"
#include "platform/RunningApps.hpp"
#include "platform/Text.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <unordered_set>
#include <utility>


bool CleanItem::isAction() const { return url.starts_with(JunkScanner::kActionScheme); }

std::int64_t JunkCategory::selected() const {
  std::int64_t total = 0;
  for (const CleanItem& item : items) {
    if (item.checked) total += item.size;
  }
  return total;
}

namespace JunkScanner {

namespace {

using Predicate = std::function<bool(const std::string&)>;

// Lower-cased entry names of ~/Library/Caches that start with one of these
// are never pre-checked: browsers for tests, local AI models, music offline.
constexpr std::array<std::string_view, 6> kNeverCheckedCachePrefixes = {
    "ms-playwright", "ollama", "huggingface", "com.spotify.client", "com.deezer", "com.tidal"};

constexpr std::array<std::string_view, 4> kInstallerExtensions = {"dmg", "pkg", "mpkg", "xip"};

// The text after the last "." of a file name, unless that dot starts it.
std::string_view extensionOf(std::string_view name) { return platform::pathExtension(name); }

using Entry = platform::fileops::ListedEntry;

// The direct children of a folder of the home in the order the system lists
// them, hidden ones included. A folder that cannot be listed, or that is
// reached through a link, gives nothing.
std::vector<Entry> listing(std::string_view rel) { return platform::fileops::listRealFolder(Files::home(), rel); }

std::vector<std::string> paths(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.path);
  return out;
}


// ---- Building categories ---------------------------------------------------

// A file category before its items are measured.
struct Draft {
  std::string id, title, icon, detail;
  std::vector<std::string> candidates;
  bool checked = false;
  Predicate checkedIf;
};

// The candidates the removal rule accepts and the user did not exclude, in
// order. The exclusion list is read afresh for every category.
std::vector<std::string> admitted(const std::vector<std::string>& candidates) {
  std::unordered_set<std::string> excluded;
  if (auto list = platform::defaults::getStringList("excludedPaths")) {
    excluded.insert(list->begin(), list->end());
  }
  std::vector<std::string> out;
  out.reserve(candidates.size());
  for (const std::string& path : candidates) {
    if (!Safety::canRemove(path)) continue;
    if (excluded.count(path) != 0) continue;
    out.push_back(path);
  }
  return out;
}

// What removing the path would remove: its folder with links resolved, and
// its own name (an entry that is itself a link is the link, not its target).
std::string identity(const std::string& path) {
  const std::string p = platform::standardize(path);
  return platform::join(platform::resolve(platform::parentPath(p)), platform::lastComponent(p));
}

// A path found by two categories is proposed once, by the earlier one
// (~/Library/Caches/Yarn is an application cache and a developer cache).
// Within a category every candidate stays; a path lying inside another
// proposed one stays as well: the removal road takes each path once per
// batch.
void proposeOnce(const std::vector<std::vector<std::string>*>& lists) {
  std::unordered_set<std::string> earlier;
  for (std::vector<std::string>* list : lists) {
    std::vector<std::string> survivors;
    std::vector<std::string> keys;
    for (std::string& path : *list) {
      std::string key = identity(path);
      if (earlier.count(key) != 0) continue;
      survivors.push_back(std::move(path));
      keys.push_back(std::move(key));
    }
    *list = std::move(survivors);
    for (std::string& key : keys) earlier.insert(std::move(key));
  }
}

// Measures every path of every list in one parallel loop, each iteration
// writing its own slot of an array allocated beforehand. One item per task:
// a single big folder must not hold back the small ones queued behind it.
std::vector<std::vector<std::int64_t>> measure(const std::vector<const std::vector<std::string>*>& lists,
                                               const platform::Cancel& cancel) {
  std::vector<const std::string*> all;
  for (const auto* list : lists) {
    for (const std::string& p : *list) all.push_back(&p);
  }
  std::vector<std::int64_t> sizes(all.size(), 0);
  if (!all.empty()) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, all.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) sizes[i] = Files::size(*all[i], cancel);
        },
        tbb::simple_partitioner());
  }
  std::vector<std::vector<std::int64_t>> out;
  std::size_t next = 0;
  for (const auto* list : lists) {
    out.emplace_back(sizes.begin() + static_cast<std::ptrdiff_t>(next),
                     sizes.begin() + static_cast<std::ptrdiff_t>(next + list->size()));
    next += list->size();
  }
  return out;
}

// Items of the measured candidates: empty ones dropped, default choice,
// names, largest first (stable, so equal sizes keep the candidates' order).
JunkCategory finish(const Draft& draft, const std::vector<std::string>& kept,
                    const std::vector<std::int64_t>& sizes) {
  JunkCategory category{draft.id, draft.title, draft.icon, draft.detail, {}};
  const bool leftovers = draft.id == "leftovers";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (sizes[i] <= 0) continue;
    const bool choice = draft.checkedIf ? draft.checkedIf(kept[i]) : draft.checked;
    std::string name = leftovers ? Leftovers::displayName(kept[i]) : platform::lastComponent(kept[i]);
    category.items.push_back(CleanItem{platform::randomUuid(), kept[i], std::move(name), sizes[i], choice, choice});
  }
  std::stable_sort(category.items.begin(), category.items.end(),
                   [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
  return category;
}

// ---- Tool actions ------------------------------------------------------------

// An identifier that reads back unchanged as the host of its address. The
// simulator runtimes' keys come from the simulator tool's output; a key that
// would not (a "/" in it, say) could make an address naming another action.
bool formsAddress(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (!unreserved) return false;
  }
  return ToolActions::urlHost(std::string(kActionScheme) + id) == id;
}

std::vector<ToolActions::ToolAction> surveyTools(const platform::Cancel& cancel) {
  try {
    return ToolActions::scan(cancel);
  } catch (...) {
    return {};
  }
}

JunkCategory toolCategory(const std::vector<ToolActions::ToolAction>& actions) {
  JunkCategory category{"tools", "Homebrew et simulateurs Xcode", "wrench.and.screwdriver",
                        "Nettoyés par l'outil officiel (Homebrew, Xcode) et non par la Corbeille. "
                        "Les simulateurs se retéléchargent depuis Xcode.",
                        {}};
  for (const auto& action : actions) {
    if (!formsAddress(action.id)) continue;
    category.items.push_back(CleanItem{platform::randomUuid(), std::string(kActionScheme) + action.id, action.title, action.size,
                                       action.recommended, action.recommended});
  }
  return category;
}

// ---- The candidates of each category -------------------------------------

Draft cachesDraft(const std::set<std::string>& runningIDs) {
  Draft d{"caches", "Caches des applis", "archivebox",
          "Fichiers temporaires que les applis recréent toutes seules.", {}, true, nullptr};
  for (const Entry& e : listing("Library/Caches")) {
    if (e.name.starts_with("com.apple.") || e.name.starts_with(".")) continue;
    if (appleServiceCaches().count(e.name) != 0 || runningIDs.count(e.name) != 0) continue;
    d.candidates.push_back(e.path);
  }
  // Reading the running applications costs a walk of the process table, and
  // this rule runs once per cache folder. One snapshot, taken when the first
  // item is judged, rules out the folders no running name begins with; only
  // the others get the full test, which reads the applications afresh.
  auto running = std::make_shared<std::optional<std::set<std::string>>>();
  d.checkedIf = [running](const std::string& path) {
    const std::string name = platform::lastComponent(path);
    const std::string lower = platform::text::lower(name);
    for (std::string_view prefix : kNeverCheckedCachePrefixes) {
      if (lower.starts_with(prefix)) return false;
    }
    if (!*running) *running = DeepScanner::runningNames();
    const std::string key = DeepScanner::normalized(name);
    auto it = (*running)->lower_bound(key);
    const bool maybeRunning = !key.empty() && it != (*running)->end() && it->starts_with(key);
    return !(maybeRunning && DeepScanner::isRunning(name));
  };
  return d;
}

Draft hiddenDraft(const platform::Cancel& cancel) {
  Draft d{"hidden", "Caches cachés des applis", "eye.slash",
          "Caches que Chrome, Discord, VS Code et les applis web rangent hors du dossier Caches. "
          "Ceux des applis ouvertes ne sont pas cochés.",
          {}, false, nullptr};
  auto flags = std::make_shared<std::map<std::string, bool>>();
  for (const DeepScanner::HiddenCache& cache : DeepScanner::hiddenCaches(cancel)) {
    flags->emplace(cache.path, cache.ownerNotRunning);  // the first flag of a path counts
    d.candidates.push_back(cache.path);
  }
  d.checkedIf = [flags](const std::string& path) {
    auto it = flags->find(path);
    return it != flags->end() && it->second;
  };
  return d;
}

Draft containersDraft(const platform::Cancel& cancel) {
  return Draft{"containers", "Caches App Store et Mail", "tray.full",
               "Caches des applis de l'App Store et pièces jointes déjà ouvertes dans Mail "
               "(retéléchargées si besoin).",
               DeepScanner::containerCaches(cancel), true, nullptr};
}

Draft devCachesDraft(const platform::Cancel& cancel) {
  return Draft{"devcaches", "Caches des outils de dev", "terminal",
               "Paquets téléchargés par npm, npx, Yarn, Bun, pip, Gradle, Cargo et Go. "
               "Ils sont retéléchargés au besoin.",
               DeepScanner::devCaches(cancel), false,
               [](const std::string& path) { return !DeepScanner::isModelCache(path); }};
}

Draft logsDraft() {
  Draft d{"logs", "Journaux", "doc.text", "Journaux d'activité et rapports de plantage.", {}, true, nullptr};
  for (const Entry& e : listing("Library/Logs")) {
    if (!e.name.starts_with(".")) d.candidates.push_back(e.path);
  }
  return d;
}

Draft xcodeDraft() {
  Draft d{"xcode", "Fichiers de développement", "hammer",
          "Compilations Xcode, recréées à la prochaine compilation.", {}, true, nullptr};
  d.candidates = paths(listing("Library/Developer/Xcode/DerivedData"));
  for (std::string& p : paths(listing("Library/Developer/CoreSimulator/Caches"))) {
    d.candidates.push_back(std::move(p));
  }
  return d;
}

Draft deviceSupportDraft() {
  Draft d{"devicesupport", "Symboles d'iPhone (Xcode)", "iphone",
          "Xcode les recopie depuis ton iPhone au prochain branchement, ce qui prend du temps. "
          "Seules les anciennes versions d'iOS sont cochées.",
          paths(listing("Library/Developer/Xcode/iOS DeviceSupport")), false, nullptr};
  auto newest = std::make_shared<std::set<std::string>>(latestDeviceSupport(d.candidates));
  d.checkedIf = [newest](const std::string& path) { return newest->count(platform::lastComponent(path)) == 0; };
  return d;
}

Draft installersDraft() {
  Draft d{"installers", "Installeurs téléchargés", "shippingbox",
          "Fichiers .dmg et .pkg restés dans Téléchargements après installation.", {}, false, nullptr};
  if (!DiskAccess::granted()) return d;
  for (const Entry& e : listing("Downloads")) {
    const std::string ext = platform::text::lower(extensionOf(e.name));
    if (std::find(kInstallerExtensions.begin(), kInstallerExtensions.end(), ext) != kInstallerExtensions.end()) {
      d.candidates.push_back(e.path);
    }
  }
  return d;
}

Draft backupsDraft(const platform::Cancel& cancel) {
  return Draft{"backups", "Sauvegardes d'iPhone et d'iPad", "externaldrive.badge.icloud",
               "Sauvegardes faites par le Finder. Vérifie la date avant : une sauvegarde supprimée "
               "ne revient pas de l'iPhone.",
               DeepScanner::deviceBackups(cancel), false, nullptr};
}

Draft leftoversDraft(const platform::Cancel& cancel) {
  Draft d{"leftovers", "Restes d'applis supprimées", "puzzlepiece.extension",
          "Réglages et données d'applis qui ne sont plus installées. À vérifier avant de cocher.",
          Leftovers::orphans(cancel), false, nullptr};
  for (std::string& p : Leftovers::bigLibraryOrphans(cancel)) d.candidates.push_back(std::move(p));
  return d;
}

// Builds finished categories from drafts: admitted candidates, each path
// proposed once over all of them, one parallel measure.
std::vector<JunkCategory> build(const std::vector<Draft>& drafts, const platform::Cancel& cancel = {}) {
  std::vector<std::vector<std::string>> kept;
  kept.reserve(drafts.size());
  for (const Draft& d : drafts) kept.push_back(admitted(d.candidates));
  std::vector<std::vector<std::string>*> mutableLists;
  std::vector<const std::vector<std::string>*> lists;
  for (auto& k : kept) {
    mutableLists.push_back(&k);
    lists.push_back(&k);
  }
  proposeOnce(mutableLists);
  const auto sizes = measure(lists, cancel);
  std::vector<JunkCategory> out;
  out.reserve(drafts.size());
  for (std::size_t i = 0; i < drafts.size(); ++i) out.push_back(finish(drafts[i], kept[i], sizes[i]));
  return out;
}

}  // namespace

const std::set<std::string>& appleServiceCaches() {
  static const std::set<std::string> names = {"CloudKit", "GeoServices", "familycircled", "FamilyCircle",
                                              "PassKit",  "storeassetd", "SiriTTS",       "Maps",
                                              "CrashReporter", "MobileSync"};
  return names;
}

std::set<std::string> latestDeviceSupport(const std::vector<std::string>& entries) {
  struct Winner {
    std::vector<std::int64_t> version;
    std::string name;
  };
  std::map<std::string, Winner> winners;
  for (const std::string& entry : entries) {
    const std::string name = platform::lastComponent(entry);
    std::vector<std::string_view> words;
    std::string_view rest = name;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      if (!word.empty()) words.push_back(word);
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    std::string key = "?";
    std::string_view versionText;
    if (words.size() >= 2) {
      key = std::string(words[0]);
      versionText = words[1];
    } else if (words.size() == 1) {
      versionText = words[0];
    }
    std::vector<std::int64_t> version;
    while (!versionText.empty()) {
      const std::size_t dot = versionText.find('.');
      const std::string_view piece = versionText.substr(0, dot);
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
      if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size()) version.push_back(number);
      if (dot == std::string_view::npos) break;
      versionText.remove_prefix(dot + 1);
    }
    auto it = winners.find(key);
    if (it == winners.end()) {
      winners.emplace(std::move(key), Winner{std::move(version), name});
    } else if (it->second.version < version) {
      it->second = Winner{std::move(version), name};
    }
  }
  std::set<std::string> out;
  for (const auto& [key, winner] : winners) out.insert(winner.name);
  return out;
}

JunkCategory category(const std::string& id, const std::string& title, const std::string& icon,
                      const std::string& detail, const std::vector<std::string>& paths, bool checked,
                      const std::function<bool(const std::string&)>& checkedIf) {
  return build({Draft{id, title, icon, detail, paths, checked, checkedIf}}).front();
}

std::vector<JunkCategory> scan(const platform::Cancel& cancel) {
  // The tool survey runs the tools' own dry runs, which may take seconds: it
  // starts first and overlaps the listing and measuring of the files.
  std::optional<std::future<std::vector<ToolActions::ToolAction>>> survey;
  try {
    survey = std::async(std::launch::async, surveyTools, cancel);
  } catch (...) {
    survey.reset();  // no thread to be had: the survey runs below, in line
  }

  std::set<std::string> runningIDs;
  for (const platform::RunningApp& app : platform::runningApplications()) {
    if (!app.bundleID.empty()) runningIDs.insert(app.bundleID);
  }

  // The finders in their order; the token is looked at between them, and
  // the ones that walk or measure look at it between folders.
  const std::function<Draft()> finders[] = {[&runningIDs] { return cachesDraft(runningIDs); },
                                            [&cancel] { return hiddenDraft(cancel); },
                                            [&cancel] { return containersDraft(cancel); },
                                            [&cancel] { return devCachesDraft(cancel); },
                                            logsDraft,
                                            xcodeDraft,
                                            deviceSupportDraft,
                                            installersDraft,
                                            [&cancel] { return backupsDraft(cancel); },
                                            [&cancel] { return leftoversDraft(cancel); }};
  std::vector<Draft> drafts;
  for (const auto& find : finders) {
    if (cancel.cancelled()) break;
    drafts.push_back(find());
  }
  std::vector<JunkCategory> files = build(drafts, cancel);

  std::vector<ToolActions::ToolAction> actions;
  if (survey) {
    try {
      actions = survey->get();
    } catch (...) {
      actions.clear();
    }
  } else {
    actions = surveyTools(cancel);
  }

  std::vector<JunkCategory> out;
  if (cancel.cancelled()) return out;  // a partial scan would pass for the home's
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 4) {
      JunkCategory tools = toolCategory(actions);
      if (!tools.items.empty()) out.push_back(std::move(tools));
    }
    if (!files[i].items.empty()) out.push_back(std::move(files[i]));
  }
  return out;
}

}  // namespace JunkScanner
