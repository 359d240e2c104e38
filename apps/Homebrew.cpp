/*
 * Lists outdated Homebrew packages and applies one update. The listing runs the brew tool, parses
 * its JSON report and turns the two package lists into records, with any failure ending in an
 * empty list. An upgrade takes such a record, or one from an update feed, and branches on its
 * source: feed applications are merely opened, while packages go back through brew. Both branches
 * write to the journal before they return.
 */
#include "apps/UpdateScanner.hpp"

#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/Workspace.hpp"

#include <nlohmann/json.hpp>

namespace UpdateScanner {

namespace {

// The type is tested before the read because get would throw on a number or null; "?" stands in
// instead.
std::string textOr(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string("?");
}

// The last element is the one shown: ["1.0", "1.2"] gives "1.2". A single element that is not a
// string turns the whole answer into "?".
std::string lastInstalled(const nlohmann::json& object) {
  auto it = object.find("installed_versions");
  if (it == object.end() || !it->is_array() || it->empty()) return "?";
  for (const auto& v : *it) {
    if (!v.is_string()) return "?";
  }
  return it->back().get<std::string>();
}

}  // namespace

std::optional<std::string> brew() { return ToolActions::brewPath(); }

std::vector<UpdateItem> items(const nlohmann::json& report, std::string_view key, UpdateItem::Source source) {
  std::vector<UpdateItem> out;
  if (!report.is_object()) return out;
  auto list = report.find(std::string(key));
  if (list == report.end() || !list->is_array()) return out;
  // The whole list is checked before a record is built, so one malformed entry gives an empty list
  // rather than a partial one.
  for (const auto& object : *list) {
    if (!object.is_object()) return {};
  }
  for (const auto& object : *list) {
    UpdateItem item;
    item.name = textOr(object, "name");
    item.installed = lastInstalled(object);
    item.latest = textOr(object, "current_version");
    item.source = source;
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<UpdateItem> homebrew() {
  const auto path = brew();
  if (!path) return {};
  const auto text = ToolActions::run(*path, {"outdated", "--json=v2"}, false, ToolActions::kScanTimeout);
  if (!text) return {};
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const auto report = nlohmann::json::parse(*text, nullptr, false);
  if (report.is_discarded() || !report.is_object()) return {};
  std::vector<UpdateItem> out = items(report, "casks", UpdateItem::Source::cask);
  for (auto& item : items(report, "formulae", UpdateItem::Source::formula)) out.push_back(std::move(item));
  return out;
}

std::pair<bool, std::string> upgrade(const UpdateItem& item) {
  // Nothing is installed in this branch: true only means the user can go on in the application,
  // which makes its own proposal.
  if (item.source == UpdateItem::Source::sparkle) {
    if (item.appURL) (void)platform::workspace::openApplication(*item.appURL);
    Journal::log("update", {{"name", item.name}, {"source", "sparkle"}, {"opened", true}});
    return {true, "« " + item.name + " » ouverte : accepte sa proposition de mise à jour."};
  }
  const auto path = brew();
  if (!path) return {false, "Homebrew introuvable"};
  std::vector<std::string> args = {"upgrade"};
  // A cask and a formula can share a name, so the flag tells brew which one is meant.
  if (item.source == UpdateItem::Source::cask) args.push_back("--cask");
  args.push_back(item.name);
  // A success needs a start, exit status 0 and no "error" in the output; a
  // failure always says why, even when the program printed nothing.
  const auto [ok, output] = ToolActions::runJudged(*path, args, ToolActions::kPerformTimeout);
  // Failures are logged as well as successes, with a longer tail of the output (300 characters)
  // than the 160 the user is shown.
  Journal::log("update", {{"name", item.name},
                          {"source", std::string(UpdateItem::rawValue(item.source))},
                          {"ok", ok},
                          {"output", ToolActions::lastCharacters(output, 300)}});
  if (!ok) return {false, ToolActions::lastCharacters(output, 160)};
  // The version shown is the one the listing found; it is not read again after the upgrade.
  return {true, "« " + item.name + " » mis à jour en " + item.latest + "."};
}

}  // namespace UpdateScanner
