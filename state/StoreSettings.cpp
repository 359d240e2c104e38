// Updates, tools and the settings the screens change: the screens ask, the
// state object calls the engines. Upgrades count as batches for waitForIdle.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"

#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"

#include <nlohmann/json.hpp>
#include <utility>

// Picks the text shown after a formula upgrade. A missing Homebrew wins over `ok`, and a failure
// shows the last 160 characters of the tool's output, so 1000 characters of output lose the first
// 840.
std::string toolsUpgradeMessage(bool haveBrew, bool ok, const std::string& output) {
  if (!haveBrew) return "Homebrew introuvable";
  if (!ok) return ToolActions::lastCharacters(output, 160);
  return "Outils Homebrew mis à jour.";
}

// Runs the engine's upgrade on a pool, then returns to this object's thread to show the message
// and edit the list. The future carries the verdict. The count goes up before the work is queued,
// so the upgrade counts as running from the moment of the call.
QFuture<bool> Store::upgrade(UpdateItem item) {
  ++removalsRunning_;
  auto run = services_.upgrade;
  return work::run<std::pair<bool, std::string>>(pools_, work::Priority::user,
                                                 [run, item] {
                                                   if (!run) return std::pair<bool, std::string>{false, ""};
                                                   return run(item);
                                                 })
      .then(this, [this, item](std::pair<bool, std::string> outcome) {
        show(outcome.second);
        // A successful upgrade from any source but sparkle drops its row by id; a failure or a
        // sparkle item leaves updates_ as it was.
        if (outcome.first && item.source != UpdateItem::Source::sparkle) {
          UpdateList kept;
          for (const UpdateItem& u : updates_) {
            if (u.id() != item.id()) kept.push_back(u);
          }
          setUpdates(std::move(kept));
        }
        // Comes after the list change, so the batch ends with updates_ already current.
        removalEnded();
        return outcome.first;
      });
}

QFuture<void> Store::upgradeAllTools() {
  ++removalsRunning_;
  struct Outcome {
    std::string output;
    std::string message;
  };
  auto brew = services_.brew;
  auto runTool = services_.runTool;
  return work::run<Outcome>(pools_, work::Priority::user,
                            [brew, runTool] {
                              const std::optional<std::string> path = brew ? brew() : std::nullopt;
                              // No brew path and no tool runner end the same way, with the
                              // not-found text as both output and message.
                              if (!path || !runTool) {
                                return Outcome{"Homebrew introuvable", toolsUpgradeMessage(false, false, "")};
                              }
                              ToolActions::PerformResult result = runTool(*path, {"upgrade", "--formula"});
                              // The message must be built before result.output is moved from on
                              // the next line.
                              std::string message = toolsUpgradeMessage(true, result.ok, result.output);
                              return Outcome{std::move(result.output), std::move(message)};
                            })
      .then(this, [this](Outcome outcome) {
        Journal::log("update",
                     {{"name", "all-formulae"}, {"output", ToolActions::lastCharacters(outcome.output, 300)}});
        show(outcome.message);
        removalEnded();
        checkUpdates();
      });
}

void Store::installUpdate() {
  if (auto install = services_.installUpdate) work::run<void>(pools_, work::Priority::user, std::move(install));
}

void Store::setUpdateDismissed(bool dismissed) {
  if (services_.setUpdateDismissed) services_.setUpdateDismissed(dismissed);
}

void Store::stopProcess(monitor::ProcInfo process) {
  if (services_.stopProcess) services_.stopProcess(process);
}

void Store::setAIEngine(AIEngineKind kind) {
  if (services_.setAIEngine) services_.setAIEngine(kind);
  // The assistant is cleared even when no service is set.
  clearAssistant();
}

void Store::setAIModel(std::string model) {
  if (services_.setAIModel) services_.setAIModel(model);
  clearAssistant();
}

std::optional<std::string> Store::setApiKey(std::optional<std::string> key) {
  return services_.setApiKey ? services_.setApiKey(key) : std::nullopt;
}

bool Store::importFromParlen() { return services_.importFromParlen ? services_.importFromParlen() : false; }

void Store::setAutoClean(bool on) {
  auto set = services_.setAutoClean;
  if (!set) return;
  autoCleanPending_ = on;
  ++autoCleanChanges_;
  // Each write is chained to the previous one, so quick toggles reach the service in call order.
  autoCleanDone_ = autoCleanDone_.then(&pools_.pool(work::Priority::user), [set, on] { set(on); })
                       .then(this, [this] {
                         // The pending value lasts until the last queued write ends. On then off
                         // gives a count of 2; the first completion leaves 1 and keeps off
                         // pending, the second reaches 0 and resets it.
                         if (--autoCleanChanges_ == 0) autoCleanPending_.reset();
                       });
}

// The future finishes once the setting is written, or is already finished when there is no
// service.
QFuture<void> Store::setLaunchAtLogin(bool on) {
  auto set = services_.setLaunchAtLogin;
  if (!set) return QtFuture::makeReadyFuture();
  return work::run<void>(pools_, work::Priority::user, [set, on] { set(on); });
}
