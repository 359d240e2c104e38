// The administrator road and the emptying of the Trash. Both journal what
// they did and give the failure back as a text for the user.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>

namespace Safety {

namespace {
constexpr const char* kUnknownError = "Erreur inconnue";
}  // namespace

std::optional<std::string> runAsAdmin(const std::string& command) {
  // The command reaches the shell as one argument, unchanged: no escaping.
  const platform::admin::RunResult run = platform::admin::run(command);
  Journal::Fields f = Journal::Fields::object();
  f["command"] = command;
  if (run.ok) {
    f["error"] = "";
  } else if (!run.error.empty()) {
    f["error"] = run.error;
  } else {
    // No message: the journal keeps how the run ended, so that a failure
    // never reads as a success there.
    f["error"] = run.detail.empty() ? std::string(kUnknownError) : run.detail;
  }
  Journal::log("admin_command", std::move(f));
  if (run.ok) return std::nullopt;
  if (run.error.empty()) return std::string(kUnknownError);
  return run.error;
}

namespace {

// The Trashes of other file systems that items of the program's own records
// went to.
std::vector<std::string> volumeTrashesUsed(const std::vector<nlohmann::json>& records) {
  std::vector<std::string> out;
  for (const nlohmann::json& record : records) {
    auto ev = record.find("event");
    auto at = record.find("trash_path");
    if (ev == record.end() || *ev != "trash_item" || at == record.end() || !at->is_string()) continue;
    const std::string& text = at->get_ref<const std::string&>();
    if (text.empty()) continue;
    const std::string root = platform::trash::volumeTrashHolding(Files::expandTilde(text));
    if (!root.empty() && std::find(out.begin(), out.end(), root) == out.end()) out.push_back(root);
  }
  return out;
}

}  // namespace

std::vector<platform::trash::Bin> trashSet() { return platform::trash::bins(volumeTrashesUsed(History::events())); }

std::int64_t trashSize(const std::function<std::int64_t(const std::string&)>& size) {
  return platform::trash::measure(trashSet(), size);
}

Emptied emptyTrash(const std::function<std::int64_t(const std::string&)>& size) {
  Emptied done;
  // The journal is read once for the set and the program's own items.
  const std::vector<nlohmann::json> records = History::events();
  const std::vector<platform::trash::Bin> bins = platform::trash::bins(volumeTrashesUsed(records));
  // The program's own items still in the Trash, each entry once, with the
  // folder they lie in: their bytes were counted when they were moved.
  struct Own {
    const CleanedItem* item;
    std::string folder;
  };
  const std::vector<CleanSession> sessions = History::sessions(records);
  std::vector<Own> own;
  std::set<std::string> seen;
  for (const CleanSession& session : sessions) {
    for (const CleanedItem& item : session.items) {
      if (!item.restorable || !seen.insert(item.trashPath).second) continue;
      own.push_back({&item, platform::resolve(platform::parentPath(Files::expandTilde(item.trashPath)))});
    }
  }
  std::optional<platform::FsError> failure;
  for (const platform::trash::Bin& bin : bins) {
    const std::string items = platform::resolve(bin.items);
    std::vector<const CleanedItem*> inside;
    for (const Own& o : own) {
      if (o.folder == items) inside.push_back(o.item);
    }
    const std::int64_t before = std::max<std::int64_t>(0, size(bin.items));
    auto err = platform::trash::emptyBin(bin);
    if (err && !failure) failure = err;
    const std::int64_t after = std::max<std::int64_t>(0, size(bin.items));
    std::int64_t counted = 0;
    for (const CleanedItem* item : inside) {
      if (!History::stillInTrash(*item)) counted += std::max<std::int64_t>(0, item->size);
    }
    const std::int64_t fresh = std::max<std::int64_t>(0, before - after - counted);
    if (__builtin_add_overflow(done.uncounted, fresh, &done.uncounted)) {
      done.uncounted = std::numeric_limits<std::int64_t>::max();
    }
  }
  Journal::Fields f = Journal::Fields::object();
  f["error"] = failure ? failure->description : std::string();
  Journal::log("empty_trash", std::move(f));
  if (failure) done.error = failure->description.empty() ? std::string(kUnknownError) : failure->description;
  return done;
}

std::optional<std::string> emptyTrash() {
  return emptyTrash([](const std::string& dir) { return Files::size(dir); }).error;
}

}  // namespace Safety
