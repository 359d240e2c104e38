// The administrator road and the emptying of the Trash. Both journal what
// they did and give the failure back as a text for the user.
#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Trash.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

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
std::vector<std::string> volumeTrashesUsed() {
  std::vector<std::string> out;
  for (const nlohmann::json& record : History::events()) {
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

std::optional<std::string> emptyTrash() {
  const std::optional<platform::FsError> failure = platform::trash::emptyTrash(volumeTrashesUsed());
  Journal::Fields f = Journal::Fields::object();
  f["error"] = failure ? failure->description : std::string();
  Journal::log("empty_trash", std::move(f));
  if (!failure) return std::nullopt;
  if (failure->description.empty()) return std::string(kUnknownError);
  return failure->description;
}

}  // namespace Safety
