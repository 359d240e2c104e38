#include "engine/Privacy.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Paths.hpp"
#include "platform/RunningApps.hpp"

#include <nlohmann/json.hpp>
#include <array>
#include <fstream>
#include <set>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Fixed tables ----------------------------------------------------------

constexpr std::string_view kSafariTitle = "Historique Safari";
constexpr std::string_view kSafariDetail =
    "Sites visités et onglets fermés récemment. Tes favoris et connexions restent.";
constexpr std::array<std::string_view, 4> kSafariFiles = {"History.db", "History.db-wal", "History.db-shm",
                                                          "RecentlyClosedTabs.plist"};

constexpr std::string_view kBrowserDetail =
    "Sites visités et suggestions de la barre d'adresse. Tes cookies, mots de passe et favoris restent.";

struct Browser {
  std::string_view name;
  std::string_view supportFolder;  // under ~/Library/Application Support
  std::string_view icon;
};

constexpr std::array<Browser, 6> kBrowsers = {{
    {"Google Chrome", "Google/Chrome", "globe"},
    {"Brave Browser", "BraveSoftware/Brave-Browser", "shield"},
    {"Microsoft Edge", "Microsoft Edge", "globe"},
    {"Arc", "Arc/User Data", "circle.hexagongrid"},
    {"Vivaldi", "Vivaldi", "globe"},
    {"Opera", "com.operasoftware.Opera", "globe"},
}};

// The history files of one Chromium profile, in order. Cookies, "Login Data",
// "Bookmarks" and "Web Data" sit beside them and are never named here.
constexpr std::array<std::string_view, 7> kChromiumHistory = {
    "History", "History-journal", "Visited Links", "Top Sites", "Top Sites-journal", "Shortcuts",
    "Shortcuts-journal"};

constexpr std::string_view kRecentTitle = "Fichiers et applis récents";
constexpr std::string_view kRecentDetail =
    "La liste « Éléments récents » du menu Pomme et des applis. Les fichiers eux-mêmes restent.";
constexpr std::string_view kRecentBase = "Library/Application Support/com.apple.sharedfilelist";
constexpr std::string_view kRecentPerApp = "com.apple.LSSharedFileList.ApplicationRecentDocuments";
constexpr std::array<std::string_view, 3> kRecentLists = {
    "com.apple.LSSharedFileList.RecentDocuments.sfl3", "com.apple.LSSharedFileList.RecentApplications.sfl3",
    "com.apple.LSSharedFileList.RecentServers.sfl3"};

constexpr std::string_view kDownloadsTitle = "Liste des téléchargements";
constexpr std::string_view kDownloadsDetail =
    "Le registre que macOS garde de tout ce que tu as téléchargé. Les fichiers restent.";
constexpr std::string_view kDownloadsFile = "Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2";

constexpr std::string_view kTerminalTitle = "Historique du Terminal";
constexpr std::string_view kTerminalDetail =
    "Les commandes tapées dans le Terminal. Décoché : certains s'en servent pour retrouver une commande.";
constexpr std::array<std::string_view, 4> kTerminalFiles = {".zsh_history", ".bash_history", ".python_history",
                                                            ".node_repl_history"};

// The names the browsers' own processes carry on this machine (command name
// or executable file name, compared lower-cased), by blocking application. A
// browser started outside any bundle is recognised by these, so that its
// history is never removed under it. Chromium shares Chrome's engine and is
// counted with it. Arc has no build here and only its bundle counts.
struct ProcessNames {
  std::string_view app;
  std::array<std::string_view, 5> names;  // "" pads the list
};

constexpr std::array<ProcessNames, 6> kBrowserProcesses = {{
    {"Safari", {"safari"}},
    {"Google Chrome", {"chrome", "google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}},
    {"Brave Browser", {"brave", "brave-browser"}},
    {"Microsoft Edge", {"msedge", "microsoft-edge"}},
    {"Vivaldi", {"vivaldi", "vivaldi-bin"}},
    {"Opera", {"opera"}},
}};

// ---- Helpers ---------------------------------------------------------------

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string inHome(std::string_view rel) { return platform::join(Files::home(), rel); }

// The direct entries of a folder (hidden ones included) in the order the
// listing gives; a folder that cannot be listed gives none.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(platform::join(folder, name));
  }
  ::closedir(dir);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The lower-cased command name and executable file name of every process we
// may look at. A process that vanishes meanwhile is skipped. An executable
// replaced on disk while it runs (a browser updated under itself) is shown by
// the kernel with " (deleted)" after its path; that suffix is dropped.
std::set<std::string> processNames() {
  std::set<std::string> names;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return names;
  while (const dirent* e = ::readdir(proc)) {
    std::string_view pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string base = "/proc/" + std::string(pid);
    std::ifstream commFile(base + "/comm");
    std::string comm;
    if (commFile && std::getline(commFile, comm) && !comm.empty()) names.insert(lower(comm));
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink((base + "/exe").c_str(), buf.data(), buf.size());
    if (n > 0 && static_cast<std::size_t>(n) < buf.size()) {
      std::string_view exe(buf.data(), static_cast<std::size_t>(n));
      constexpr std::string_view kDeleted = " (deleted)";
      if (exe.size() > kDeleted.size() && exe.substr(exe.size() - kDeleted.size()) == kDeleted) {
        exe.remove_suffix(kDeleted.size());
      }
      const std::string file = platform::lastComponent(exe);
      if (!file.empty()) names.insert(lower(file));
    }
  }
  ::closedir(proc);
  return names;
}

// True when the application named `app` runs now. The names compared are
// those of the fixed tables, all plain ASCII without any letter that has a
// canonically equivalent other form, so byte equality is the Unicode
// equivalence the comparison asks for. An empty name never matches.
bool isRunning(const std::string& app) {
  if (app.empty()) return false;
  for (const platform::RunningApp& running : platform::runningApplications()) {
    if (!running.localizedName.empty() && running.localizedName == app) return true;
  }
  for (const ProcessNames& entry : kBrowserProcesses) {
    if (entry.app != app) continue;
    const std::set<std::string> live = processNames();
    for (std::string_view name : entry.names) {
      if (!name.empty() && live.count(std::string(name)) != 0) return true;
    }
  }
  return false;
}

// Appends the trace when one of its candidate files exists.
void addTrace(std::vector<PrivacyItem>& out, std::string_view title, std::string_view detail,
              std::string_view icon, std::optional<std::string> blockingApp,
              const std::vector<std::string>& candidates, bool checked) {
  std::vector<std::string> files = PrivacyScanner::existing(candidates);
  if (files.empty()) return;
  PrivacyItem item;
  item.title = title;
  item.detail = detail;
  item.icon = icon;
  item.blockingApp = std::move(blockingApp);
  for (const std::string& f : files) item.size += Files::size(f);
  item.files = std::move(files);
  item.checked = checked;
  out.push_back(std::move(item));
}

}  // namespace

bool PrivacyItem::blocked() const { return blockingApp.has_value() && isRunning(*blockingApp); }

namespace PrivacyScanner {

std::vector<std::string> existing(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) out.push_back(p);
  }
  return out;
}

std::vector<std::string> chromium(const std::string& supportFolder) {
  const std::string folder = inHome(platform::join("Library/Application Support", supportFolder));
  std::vector<std::string> candidates;
  for (const std::string& entry : listing(folder)) {
    const std::string name = platform::lastComponent(entry);
    if (name != "Default" && !startsWith(name, "Profile ")) continue;
    for (std::string_view file : kChromiumHistory) candidates.push_back(platform::join(entry, file));
  }
  return existing(candidates);
}

std::vector<PrivacyItem> scan() {
  std::vector<PrivacyItem> out;

  std::vector<std::string> safari;
  for (std::string_view f : kSafariFiles) safari.push_back(inHome(platform::join("Library/Safari", f)));
  addTrace(out, kSafariTitle, kSafariDetail, "safari", std::string("Safari"), safari, true);

  for (const Browser& b : kBrowsers) {
    addTrace(out, "Historique " + std::string(b.name), kBrowserDetail, b.icon, std::string(b.name),
             chromium(std::string(b.supportFolder)), true);
  }

  const std::string base = inHome(kRecentBase);
  std::vector<std::string> recent = listing(platform::join(base, kRecentPerApp));
  for (std::string_view f : kRecentLists) recent.push_back(platform::join(base, f));
  addTrace(out, kRecentTitle, kRecentDetail, "clock.arrow.circlepath", std::nullopt, recent, true);

  addTrace(out, kDownloadsTitle, kDownloadsDetail, "arrow.down.doc", std::nullopt, {inHome(kDownloadsFile)}, true);

  std::vector<std::string> terminal;
  for (std::string_view f : kTerminalFiles) terminal.push_back(inHome(f));
  addTrace(out, kTerminalTitle, kTerminalDetail, "terminal", std::nullopt, terminal, false);

  return out;
}

Safety::Result clean(const std::vector<PrivacyItem>& items) {
  // The running applications are read again here, trace by trace: a browser
  // started since the scan keeps its history.
  std::vector<Safety::Item> removal;
  Journal::Fields titles = Journal::Fields::array();
  bool recentItems = false;
  for (const PrivacyItem& item : items) {
    titles.push_back(item.title);
    if (startsWith(item.title, kRecentTitle)) recentItems = true;
    if (item.blocked()) continue;
    for (const std::string& f : item.files) removal.push_back({f, Files::size(f)});
  }

  const Safety::BatchLock batch;
  Journal::log("clean_start", {{"reason", "privacy"}, {"items", titles}, {"count", removal.size()}});
  Safety::Result result = Safety::trash(removal);
  Journal::log("clean_done", {{"reason", "privacy"},
                              {"moved", result.moved},
                              {"freed", result.freed},
                              {"errors", result.errors.size()}});

#if defined(__APPLE__)
  // The agent that serves the recent-items lists keeps them in memory; it is
  // restarted so that the erased lists are not written back.
  if (recentItems) (void)ToolActions::run(platform::systemPath("/usr/bin/killall"), {"sharedfilelistd"}, true);
#else
  // This system has no such agent, and processes are never killed by name.
  (void)recentItems;
#endif

  return result;
}

}  // namespace PrivacyScanner
