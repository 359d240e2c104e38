/*
 * Runs the quick clean, posts its notification and manages the weekly job that starts it. In the
 * weekly path, runFromAgent calls QuickClean::run, which selects recommended junk, hands it to
 * Safety::trash, journals both ends and adds to the lifetime total; Notifier then tells the
 * outcome. An unreadable preferences file stops removal before anything is scanned. Whether the
 * job is on is not stored apart: the presence of the agent file is the state. The poster and the
 * sleeper can be replaced by tests, each behind its own mutex.
 */
#include "shell/Automation.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/JunkScanner.hpp"
#include "platform/Counts.hpp"
#include "platform/Defaults.hpp"
#include "platform/Launchctl.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Notifications.hpp"
#include "platform/Paths.hpp"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// --- quick clean ---

namespace QuickClean {

namespace {
// The user's deletion mode and exclusions live in the preferences: while a
// preferences file is there but cannot be read or parsed, removing anything
// could delete for good what the user wanted in the Trash, or an excluded
// folder.
bool choicesUnreadable() {
  // Only the Unreadable state blocks cleaning; any other state lets it go on.
  return platform::defaults::state() == platform::defaults::DomainState::Unreadable;
}
}  // namespace

std::vector<Safety::Item> selection() {
  std::vector<Safety::Item> items;
  if (choicesUnreadable()) return items;
  for (const JunkCategory& category : JunkScanner::scan()) {
    // Both filters must pass: the category has to be in safeCategories and the item itself
    // recommended by the scan.
    if (safeCategories.count(category.id) == 0) continue;
    for (const CleanItem& item : category.items) {
      if (item.recommended) items.push_back(Safety::Item{item.url, item.size});
    }
  }
  return items;
}

// The removal road takes each path once; the preview counts what it takes.
std::int64_t preview() {
  std::int64_t total = 0;
  for (const Safety::Item& item : Safety::oncePerPath(selection())) total += item.size;
  return total;
}

std::optional<std::int64_t> addToTotalFreed(std::int64_t bytes) {
  return platform::defaults::addInt("totalFreed", bytes);
}

Safety::Result run(const std::string& reason) {
  // One batch at a time per home, from the scan to the total: a second run
  // waits, then finds what the first one removed already gone.
  const Safety::BatchLock batch;
  // Checked here as well as in selection(), because an empty selection alone would look like a
  // clean with nothing to do. This branch returns an error and still journals a start and a done
  // entry, so the pair stays complete.
  if (choicesUnreadable()) {
    Safety::Result result;
    result.errors.push_back(std::string(kChoicesUnreadable));
    Journal::log("clean_start", {{"reason", reason}, {"count", 0}, {"total", 0}});
    Journal::log("clean_done", {{"reason", reason}, {"moved", 0}, {"freed", 0}, {"errors", 1},
                                {"error", std::string(kChoicesUnreadable)}});
    return result;
  }
  // Duplicates are dropped before counting, so "count" and "total" describe exactly the list given
  // to Safety::trash. With two entries for one path of 100 bytes, the total grows by 100, not 200.
  const std::vector<Safety::Item> items = Safety::oncePerPath(selection());
  std::int64_t total = 0;
  for (const Safety::Item& item : items) total += item.size;
  Journal::log("clean_start", {{"reason", reason}, {"count", static_cast<int>(items.size())}, {"total", total}});

  Safety::Result result = Safety::trash(items);

  Journal::log("clean_done", {{"reason", reason},
                              {"moved", result.moved},
                              {"freed", result.freed},
                              {"errors", static_cast<int>(result.errors.size())}});
  // Adds what the removal reports as freed, not the total estimated before it. The returned value
  // is ignored: a count that could not be stored does not change the result of the clean.
  addToTotalFreed(result.freed);
  return result;
}

}  // namespace QuickClean

// --- notifications ---

namespace Notifier {

namespace {
std::mutex gPosterMutex;
std::function<void(const std::string&, const std::string&)> gPoster;
}  // namespace

platform::notifications::Look look() {
  platform::notifications::Look out;
  out.desktopEntry = std::string(kDesktopEntry);
  const std::string bundle = platform::mainBundlePath();
  if (!bundle.empty()) {
    const std::string icon = platform::join(bundle, kIconResource);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted. Otherwise iconFile
    // keeps its default and the notification goes out without this icon.
    if (::stat(icon.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.iconFile = icon;
  }
  return out;
}

void post(const std::string& title, const std::string& body) {
  std::function<void(const std::string&, const std::string&)> poster;
  {
    std::lock_guard<std::mutex> lock(gPosterMutex);
    // Copied under the lock and called after its release, so a poster may itself call
    // setPosterForTests without deadlock, and a slow one holds up no other thread.
    poster = gPoster;
  }
  if (poster) {
    poster(title, body);
    return;
  }
  platform::notifications::post("Zelvan Clean", title, body, look());
}

void requestPermission() { platform::notifications::requestPermission(); }

void setPosterForTests(std::function<void(const std::string&, const std::string&)> poster) {
  std::lock_guard<std::mutex> lock(gPosterMutex);
  gPoster = std::move(poster);
}

}  // namespace Notifier

// --- weekly automatic cleaning ---

namespace AutoClean {

namespace {

std::mutex gSleepMutex;
std::function<void(std::chrono::milliseconds)> gSleeper;

// Takes its copy of the sleeper under the lock but waits outside it, as post() does with the
// poster.
void pause(std::chrono::milliseconds duration) {
  std::function<void(std::chrono::milliseconds)> sleeper;
  {
    std::lock_guard<std::mutex> lock(gSleepMutex);
    sleeper = gSleeper;
  }
  if (sleeper) {
    sleeper(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

// Describes the job as it should be at the moment of the call: the program path is looked up each
// time, with kFallbackExecutable when none is found.
platform::launchctl::Agent agent() {
  platform::launchctl::Agent a;
  a.label = std::string(kLabel);
  a.serviceDescription = std::string(kDescription);
  // The installed launcher when the program runs from an install: the job
  // still runs after the build tree is cleaned or moved.
  std::string exe = platform::programToStart();
  if (exe.empty()) exe = std::string(kFallbackExecutable);
  a.programArguments = {exe, "--autoclean"};
  platform::launchctl::CalendarInterval when;
  when.weekday = 0;  // Sunday
  when.hour = 11;
  when.minute = 0;
  a.startCalendarInterval = when;
  a.processType = "Background";
  a.lowPriorityIO = true;
  auto bundleID = platform::mainBundleString("CFBundleIdentifier");
  // A missing and an empty identifier are treated alike: both fall back to kAppDomain, so the list
  // never holds an empty string.
  a.associatedBundleIdentifiers = {bundleID && !bundleID->empty() ? *bundleID : std::string(platform::defaults::kAppDomain)};
  return a;
}

}  // namespace

std::string agentFile() {
  return platform::join(Files::home(), "Library/LaunchAgents/" + std::string(kLabel) + ".plist");
}

bool isEnabled() {
  struct stat st {};
  // lstat looks at the entry itself, so even a symbolic link whose target is gone counts as
  // enabled.
  return ::lstat(agentFile().c_str(), &st) == 0;
}

void setEnabled(bool on) {
  const std::string file = agentFile();
  const std::string domain = platform::launchctl::guiDomain();
  if (on) {
    std::error_code ec;
    // The error_code overload keeps a failed directory creation from throwing.
    std::filesystem::create_directories(platform::parentPath(file), ec);
    // The file has to be written before bootstrap, which is given its path.
    platform::launchctl::writeAgent(file, agent());
    platform::launchctl::run({"bootstrap", domain, file});
    Notifier::requestPermission();
  } else {
    // Unloading names the job by domain and label, not by file. Deleting the file is what makes
    // isEnabled() answer false.
    platform::launchctl::run({"bootout", domain + "/" + std::string(kLabel)});
    ::unlink(file.c_str());
  }
  Journal::log("setting_autoclean", {{"on", on}});
}

std::string notificationBody(std::int64_t freed, int moved) {
  const std::string size = Files::byteFormatter(freed);
  // Singular or plural follows the quantity as printed in size, not the raw byte count, so the
  // word agrees with the number the reader sees. The item count gets its own agreement.
  return size + std::string(platform::text::agree(platform::text::shownQuantity(size), " libéré (", " libérés (")) +
         platform::text::counted(moved, "élément sans risque).", "éléments sans risque).");
}

void runFromAgent() {
  const Safety::Result result = QuickClean::run("auto");
  // A run that freed nothing posts nothing, even if it met errors, yet the pause below still takes
  // place.
  if (result.freed > 0) Notifier::post(std::string(kNotificationTitle), notificationBody(result.freed, result.moved));
  pause(std::chrono::milliseconds(2000));
}

void setSleepForTests(std::function<void(std::chrono::milliseconds)> sleeper) {
  std::lock_guard<std::mutex> lock(gSleepMutex);
  gSleeper = std::move(sleeper);
}

}  // namespace AutoClean
