/*
 * Converts the platform's autostart entries to LoginApp values for listing and, to remove one,
 * lists the entries afresh and compares them in that same converted form.
 */
#include "assistant/LoginItems.hpp"

#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Autostart.hpp"
#include "platform/FileError.hpp"

#include <nlohmann/json.hpp>
#include <cerrno>

namespace LoginItems {

namespace {

LoginApp appOf(const platform::autostart::Entry& entry) {
  return LoginApp{ToolActions::toValidUtf8(entry.name), ToolActions::toValidUtf8(entry.path)};
}

}  // namespace

std::vector<LoginApp> list() {
  std::vector<LoginApp> out;
  for (const platform::autostart::Entry& entry : platform::autostart::list()) out.push_back(appOf(entry));
  return out;
}

bool remove(const LoginApp& app) {
  // Starts as ENOENT so that an item no entry matches is journaled and returned as a failure; a
  // match replaces it with the platform's result, where empty means success.
  std::optional<int> failure = ENOENT;
  for (const platform::autostart::Entry& entry : platform::autostart::list()) {
    if (appOf(entry) == app) {
      failure = platform::autostart::remove(entry);
      break;
    }
  }
  Journal::log("login_item_removed",
               {{"name", ToolActions::toValidUtf8(app.name)},
                {"path", ToolActions::toValidUtf8(app.path)},
                {"error", failure ? platform::describeErrno(*failure) : std::string()}});
  return !failure;
}

}  // namespace LoginItems
