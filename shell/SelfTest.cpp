/*
 * Runs the program's built-in checks on its removal rules, size measures, identifier and version
 * parsing, privacy scan, bundle contents and script quoting. Each group of checks calls the real
 * routines and hands a condition and a label to check, which counts a pass or records and prints a
 * failure. The counters, the failure list and the output stream are shared globals without a lock,
 * so the checks belong on one thread. They aren't cleared by run, so a second run adds to the
 * first unless resetForTests comes between.
 */
#include "shell/SelfTest.hpp"

#include "apps/UpdateScanner.hpp"
#include "assistant/AISettings.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Privacy.hpp"
#include "engine/Safety.hpp"
#include "engine/SystemItems.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Counts.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "shell/Automation.hpp"
#include "shell/KeyScanner.hpp"
#include "shell/LaunchAtLogin.hpp"
#include "space/SpaceMap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>

namespace SelfTest {

namespace {

std::int64_t gPassed = 0;
std::vector<std::string> gFailures;
// Not owned: a stream given to setOutput must outlive the checks, or be replaced through
// resetForTests.
std::ostream* gOut = &std::cout;

void say(const std::string& line) { *gOut << line << '\n'; }

// The length is compared first, because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// lstat looks at the item itself, so a link whose target is gone still counts as present.
bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// --- removal rules ---

void removalRules() {
  // These checks only ask for a verdict on a path and remove nothing, which is why they can name
  // the user's real folders.
  const std::string home = Files::home();
  auto inHome = [&](const char* rel) { return platform::join(home, rel); };
  auto sys = [](const char* path) { return platform::systemPath(path); };
  check(!Safety::canRemove(home), "le dossier perso ne doit jamais être supprimable");
  check(!Safety::canRemove(inHome("Documents")), "Documents lui-même est protégé");
  check(!Safety::canRemove(inHome("Library")), "la Bibliothèque elle-même est protégée");
  check(!Safety::canRemove(inHome("Library/Keychains/login.keychain-db")), "le Trousseau est intouchable");
  check(!Safety::canRemove(inHome("Library/Mobile Documents/x")), "iCloud Drive est intouchable");
  check(!Safety::canRemove(inHome("Library/Cookies/x")), "les cookies sont intouchables");
  check(!Safety::canRemove(inHome("Library/Messages/chat.db")), "les Messages sont intouchables");
  check(!Safety::canRemove(inHome("Pictures/Photos Library.photoslibrary/x")), "la photothèque est intouchable");
  check(!Safety::canRemove(sys("/System/Library/x")), "le système est intouchable");
  check(!Safety::canRemove(sys("/usr/bin/zsh")), "/usr est intouchable");
  // Judged on the bundle's identifier: without a bundle there is nothing to
  // judge, and the check is left out.
  const std::string safari = sys("/Applications/Safari.app");
  if (present(safari)) check(!Safety::canRemove(safari), "les applis Apple sont intouchables");
  // Three depths are told apart here: an application one folder down is removable, one two folders
  // down isn't, and neither is the folder that holds the applications.
  check(Safety::canRemove(sys("/Applications/Editeur X/Appli X.app")),
        "une appli rangée dans un dossier d'éditeur est désinstallable");
  check(!Safety::canRemove(sys("/Applications/Editeur X/Sous/Appli X.app")), "pas plus profond qu'un dossier d'éditeur");
  check(!Safety::canRemove(sys("/Applications/Editeur X")), "un dossier d'applis ne se supprime pas en bloc");
  // An empty identifier with a two-letter name must match nothing, since so short a name could
  // turn up in unrelated items.
  check(SystemItems::related("", "ab").empty(), "une appli sans identifiant ne ramasse rien au hasard");
  check(Safety::canRemove(inHome("Library/Caches/com.example.test")), "un cache d'appli doit être supprimable");
  check(!SystemItems::canRemove(sys("/Library/LaunchDaemons/com.apple.x.plist")), "les services Apple sont intouchables");
  check(SystemItems::canRemove(sys("/Library/LaunchDaemons/com.example.helper.plist")), "un service tiers peut être retiré");
}

// --- removal road and sizes, in a private scratch folder ---

// A new file filled with one byte value; never opens what is already there.
void writeFilled(const std::string& path, std::size_t size, char value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(64 * 1024, value);
  std::size_t left = size;
  while (left > 0) {
    // The last block is cut to what is left: 300000 bytes are written as four blocks of 65536 and
    // one of 37856. A short write only lowers the remainder, and the loop goes on.
    const std::size_t n = left < block.size() ? left : block.size();
    const ssize_t w = ::write(fd, block.data(), n);
    // A failed write leaves a shorter file and reports nothing. The callers can bear that: one
    // asks only whether the file exists, the other compares two measures of the same folder.
    if (w <= 0) break;
    left -= static_cast<std::size_t>(w);
  }
  ::close(fd);
}

void removalRoad() {
  // The scratch file must lie outside the home folder.
  std::string base = platform::tempDir();
  // A temporary folder inside the home would defeat the check below, which needs a file that lies
  // outside it.
  if (platform::isInside(base, Files::home())) base = "/tmp";
  std::string folder = platform::join(base, "pellor-selftest-" + std::to_string(::getpid()) + "-XXXXXX");
  // mkdtemp replaces the six X in place with a unique ending and creates the folder for this user
  // only. On failure the name is emptied, and the steps below test for that.
  if (::mkdtemp(folder.data()) == nullptr) folder.clear();

  const std::string a = folder.empty() ? std::string() : platform::join(folder, "a.bin");
  if (!a.empty()) writeFilled(a, 300000, 7);
  const Safety::Result result = Safety::trash({Safety::Item{a, 300000}});
  struct stat st {};
  // Both halves are needed: moved being 0 doesn't prove the file survived. Without a scratch
  // folder this is false, so the check fails instead of passing untested.
  const bool kept = !a.empty() && ::lstat(a.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  check(result.moved == 0 && kept, "un fichier hors du dossier perso n'est jamais supprimé");

  if (!folder.empty()) writeFilled(platform::join(folder, "b.bin"), 1234567, 1);
  // The two measures are compared with each other rather than with the 1534567 bytes written, so
  // the check doesn't depend on how they count.
  check(Files::size(folder) == Files::sizeSlow(folder), "taille rapide = taille de référence");
  // Must follow the size check, which reads the folder. The test for an empty name keeps
  // removeItem from being called without a path.
  if (!folder.empty()) platform::fileops::removeItem(folder);
}

// --- identifiers, space-map risk ---

void identifiers() {
  // Two changes are expected at once: the leading team prefix goes and the rest becomes lower
  // case.
  check(Leftovers::bundleID("A1B2C3D4E5.com.Example.Shared-Data") == std::optional<std::string>("com.example.shared-data"),
        "identifiant de Group Container");
  check(!Leftovers::bundleID("com.apple.Safari.plist"), "les identifiants Apple sont ignorés");
  check(!Leftovers::bundleID("Parallels"), "un nom simple n'est pas un identifiant");
  check(Leftovers::belongs("com.example.app.helper", {"com.example.app"}), "un assistant appartient à son appli");
}

void spaceRisk() {
  using Level = SpaceRisk::Level;
  const std::string home = Files::home();
  auto level = [&](const char* rel) { return SpaceRisk::of(platform::join(home, rel)).level; };
  check(level("Library/Caches/x") == Level::safe, "les caches sont sans risque");
  check(level("Pictures/Photos Library.photoslibrary") == Level::keep, "la photothèque est à garder");
  check(level(".nvm/versions") == Level::keep, "les versions de Node sont à garder");
  check(level("Documents/projet/node_modules") == Level::review, "node_modules est à vérifier");
  check(level("Library/Application Support/com.apple.wallpaper") == Level::keep, "les données de macOS sont à garder");
  check(level("Library/Keychains") == Level::keep, "le Trousseau est à garder");
}

// --- privacy traces, quick clean, outside formats ---

void privacyAndQuickClean() {
  // Names are compared whole and with case against the last component of each path. The scan reads
  // the real machine, so the outcome covers what is found there, and finding nothing passes.
  static const std::set<std::string> untouchable = {"Cookies", "Login Data", "Bookmarks", "Web Data", "places.sqlite"};
  bool clean = true;
  for (const PrivacyItem& item : PrivacyScanner::scan()) {
    for (const std::string& file : item.files) {
      if (untouchable.count(platform::lastComponent(file)) != 0) clean = false;
    }
  }
  // One check for the whole scan: several forbidden files still count as a single failure.
  check(clean, "la vie privée ne touche ni cookies, ni mots de passe, ni favoris");

  bool disjoint = true;
  for (const char* id : {"leftovers", "installers", "backups", "devicesupport", "tools"}) {
    if (QuickClean::safeCategories.count(id) != 0) disjoint = false;
  }
  check(disjoint, "le nettoyage rapide ne touche pas aux catégories à vérifier");
}

void outsideFormats() {
  const auto brew = ToolActions::parseBrewSize("would free approximately 434.6MB of disk space");
  // 434.6 MB is read in decimal units, as 434600000 bytes. The margin of 1000 absorbs the rounding
  // of the decimal fraction.
  check(brew && std::llabs(*brew - 434600000LL) < 1000, "lecture de brew cleanup");
  // Components compare as numbers: 1.9 comes before 1.10 because 9 is less than 10, where a
  // comparison as text would say the reverse.
  check(ToolActions::compareNumeric("1.18.2", "1.17.0") > 0 && !(ToolActions::compareNumeric("1.9", "1.10") > 0),
        "comparaison de versions");
  // The test release comes first and has the higher version, so neither taking the first item nor
  // taking the highest would give 2.7.4.
  const auto feed = UpdateScanner::latestVersion(
      "<rss><channel>"
      "<item><sparkle:shortVersionString>2.8-rc.2</sparkle:shortVersionString><sparkle:version>80</sparkle:version></item>"
      "<item><sparkle:shortVersionString>2.7.4</sparkle:shortVersionString><sparkle:version>74</sparkle:version></item>"
      "</channel></rss>");
  check(feed && feed->shortVersion == std::optional<std::string>("2.7.4"), "les versions de test (rc) sont ignorées");
}

// --- what the shipped program carries ---

// Every path inside the bundle, relative to it, walked without following
// links; an unreadable bundle gives what could be read.
std::vector<std::string> bundlePaths(const std::string& bundle) {
  std::vector<std::string> paths;
  if (bundle.empty()) return paths;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(bundle, fs::directory_options::skip_permission_denied, ec);
  // Errors go to ec instead of being thrown, so a failure to open or to advance ends the walk and
  // keeps the paths gathered so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    paths.push_back(it->path().lexically_relative(bundle).string());
  }
  return paths;
}

void shippedProgram() {
  // When the program file gives no answer, no check is counted at all, so the number of passes can
  // differ between runs.
  if (auto found = KeyScanner::fileContainsKey(platform::executablePath())) {
    check(!*found, "aucune clé d'API dans le programme livré");
  }
  bool noKeyFiles = true;
  for (const std::string& path : bundlePaths(platform::mainBundlePath())) {
    // The paths are relative to the bundle, so a parent folder with "keys" in its name doesn't
    // matter. Inside it, "keys" counts anywhere in the path, folders included. An empty list
    // passes.
    if (endsWith(path, ".json") || path.find("keys") != std::string::npos || endsWith(path, ".env")) noKeyFiles = false;
  }
  check(noKeyFiles, "aucun fichier de clés dans l'appli");
}

// The engine that needs the user's own key is chosen only by the user.
void defaultEngine() {
  // Passes with another engine, or when the stored setting names this one outright; being chosen
  // without a stored setting fails.
  check(AISettings::engine() != AIEngineKind::openrouter ||
            platform::defaults::getString("aiEngine") == std::optional<std::string>("openrouter"),
        "le modèle avec clé personnelle n'est jamais choisi par défaut");
}

void escaping() {
  // An unescaped quote would end the AppleScript string, and the rest of the argument would be run
  // as script.
  check(LaunchAtLogin::quoteArgument("a\"; do shell script \"x") == "a\\\"; do shell script \\\"x",
        "les guillemets sont échappés dans AppleScript");
  check(LaunchAtLogin::quoteArgument("a\\b") == "a\\\\b", "les antislashs sont échappés dans AppleScript");
}

}  // namespace

// A failure is printed at once and the run goes on, so one run shows them all; a pass is only
// counted.
void check(bool ok, const std::string& label) {
  if (ok) {
    ++gPassed;
    return;
  }
  gFailures.push_back(label);
  say("ÉCHEC : " + label);
}

int run() {
  removalRules();
  removalRoad();
  identifiers();
  spaceRisk();
  privacyAndQuickClean();
  outsideFormats();
  shippedProgram();
  defaultEngine();
  escaping();
  // The result, 0 or 1, follows the failure list, which also holds failures recorded before this
  // run.
  if (gFailures.empty()) {
    say("Tests : " + platform::text::counted(gPassed, "réussi", "réussis") + ", 0 échec.");
    return 0;
  }
  say("Tests : " + platform::text::counted(gPassed, "réussi", "réussis") + ", " +
      platform::text::counted(gFailures.size(), "ÉCHEC.", "ÉCHECS."));
  return 1;
}

void setOutput(std::ostream& out) { gOut = &out; }

std::int64_t passed() { return gPassed; }

// A reference to the live list: later checks add to it and resetForTests empties it, so copy it to
// keep a result.
const std::vector<std::string>& failures() { return gFailures; }

void resetForTests() {
  gPassed = 0;
  gFailures.clear();
  gOut = &std::cout;
}

}  // namespace SelfTest
