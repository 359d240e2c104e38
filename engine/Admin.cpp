// The administrator road and the emptying of the Trash. Both journal what
// they did and give the failure back as a text for the user.
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Trash.hpp"

#include <nlohmann/json.hpp>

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

std::optional<std::string> emptyTrash() {
  const std::optional<platform::FsError> failure = platform::trash::emptyTrash();
  Journal::Fields f = Journal::Fields::object();
  f["error"] = failure ? failure->description : std::string();
  Journal::log("empty_trash", std::move(f));
  if (!failure) return std::nullopt;
  if (failure->description.empty()) return std::string(kUnknownError);
  return failure->description;
}

}  // namespace Safety
