// Performance samples, live monitoring, maintenance, start-up and login items.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Journal.hpp"

#include <nlohmann/json.hpp>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The history with one more value, keeping only the last kHistoryLength.
Series appended(Series history, double value) {
  history.push_back(value);
  // Drops values from the front, oldest first. One value over the limit removes one.
  if (history.size() > Store::kHistoryLength) {
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(Store::kHistoryLength));
  }
  return history;
}

// Memory in use over physical memory; a total of 0 counts as 1.
double memoryFraction(const monitor::SystemSnapshot& snapshot) {
  // Both sides become doubles before the division: 8 used of 16 gives 0.5, where whole numbers
  // would give 0.
  return static_cast<double>(snapshot.memUsed) / std::max(static_cast<double>(snapshot.memTotal), 1.0);
}

}  // namespace

// Takes one sample of the system, its health and the processes on a worker, then publishes all
// three and extends the two curves on the interface thread. It serves both a direct call and the
// monitoring timer.
void Store::refreshPerformance() {
  // The running sample will publish; the samplers measure against their own
  // previous call, so two of them must never overlap.
  if (measuring_) return;
  // A state object without samplers (a picture's, a test's) keeps its figures.
  if (!services_.systemSnapshot || !services_.readHealth || !services_.sampleProcesses) return;
  // Set before the work is queued and cleared only after the last publish, so a listener that asks
  // for a refresh while being notified does not start a second sample.
  measuring_ = true;
  struct Sample {
    monitor::SystemSnapshot snapshot;
    monitor::MacHealth health;
    ProcessList processes;
  };
  auto system = services_.systemSnapshot;
  auto health = services_.readHealth;
  auto processes = services_.sampleProcesses;
  work::run<Sample>(pools_, work::Priority::utility,
                [system, health, processes] {
                  Sample sample;
                  sample.snapshot = system();
                  sample.health = health();
                  sample.processes = processes();
                  return sample;
                })
      .then(this, [this](Sample sample) {
        // Memory and processor figures are taken out before the snapshot is moved away below.
        const double memory = memoryFraction(sample.snapshot);
        const double cpu = sample.snapshot.cpu;
        publish(snapshot_, std::move(sample.snapshot), &Store::snapshotChanged);
        publish(health_, std::move(sample.health), &Store::healthChanged);
        publish(processes_, std::move(sample.processes), &Store::processesChanged);
        publish(cpuHistory_, appended(std::move(cpuHistory_), cpu), &Store::cpuHistoryChanged);
        publish(memHistory_, appended(std::move(memHistory_), memory), &Store::memHistoryChanged);
        measuring_ = false;
      });
}

// Samples at once, so the first figures do not wait for a whole interval, then repeats on a timer.
void Store::startMonitoring() {
  refreshPerformance();
  // Never two timers: a new start replaces the running one.
  stopMonitoring();
  timer_ = new QTimer(this);
  timer_->setInterval(services_.clock.interval);
  // A tick while a sample runs does nothing; ticks never queue samples.
  connect(timer_, &QTimer::timeout, this, &Store::refreshPerformance);
  timer_->start();
}

// Stops the ticks only: a sample already on a worker still publishes when it is done. Calling it
// with no timer does nothing.
void Store::stopMonitoring() {
  if (!timer_) return;
  timer_->stop();
  delete timer_;
  // Cleared because startMonitoring and the next stop test this pointer, and the timer it named is
  // gone.
  timer_ = nullptr;
}

// Runs a maintenance command with administrator rights and reports the outcome. A returned text is
// an error and nothing returned means success. The start is logged before rights are asked for, so
// a refused task leaves its line too.
QFuture<void> Store::runMaintenance(monitor::MaintenanceTask task) {
  Journal::log("maintenance_start", {{"task", task.id}});
  auto admin = services_.runAsAdmin;
  return work::run<std::optional<std::string>>(pools_, work::Priority::plain,
                                           [admin, command = task.command]() -> std::optional<std::string> {
                                             // With no such service the task reports an error
                                             // instead of passing for done.
                                             if (!admin) return std::string("Erreur inconnue");
                                             return admin(command);
                                           })
      .then(this, [this, title = task.title](std::optional<std::string> error) {
        if (error) {
          show("« " + title + " » annulé : " + *error);
        } else {
          show("« " + title + " » terminé.");
        }
      });
}

// Reads the start-up items on a worker. With no list service an empty list is published.
void Store::loadStartup() {
  auto list = services_.listStartup;
  work::run<StartupList>(pools_, work::Priority::plain, [list] { return list ? list() : StartupList{}; })
      .then(this, [this](StartupList items) { publish(startup_, std::move(items), &Store::startupChanged); });
}

// Changes the item and reads the list again in the same piece of work, so the reading always
// follows the change.
void Store::toggleStartup(monitor::StartupItem item, bool enabled) {
  auto set = services_.setStartup;
  auto list = services_.listStartup;
  // Copied first, because the item itself is moved into the worker and the message still needs its
  // name.
  const std::string label = item.label;
  work::run<StartupList>(pools_, work::Priority::plain,
                     [set, list, item = std::move(item), enabled] {
                       if (set) set(item, enabled);
                       return list ? list() : StartupList{};
                     })
      .then(this, [this, label, enabled](StartupList items) {
        publish(startup_, std::move(items), &Store::startupChanged);
        // launchctl reports nothing back: the message follows the switch asked
        // for, the list shows the state reached.
        show("« " + label + (enabled ? " » réactivé." : " » ne se lancera plus au démarrage."));
      });
}

void Store::loadLoginApps() {
  auto list = services_.listLoginApps;
  work::run<LoginAppList>(pools_, work::Priority::plain, [list] { return list ? list() : LoginAppList{}; })
      .then(this, [this](LoginAppList apps) { publish(loginApps_, std::move(apps), &Store::loginAppsChanged); });
}

// Removes the login item, then reads the list again whether or not that worked, so the list shows
// the state reached even after a refusal.
void Store::removeLoginApp(LoginApp app) {
  struct Removed {
    bool ok = false;
    LoginAppList apps;
  };
  auto remove = services_.removeLoginApp;
  auto list = services_.listLoginApps;
  const std::string name = app.name;
  work::run<Removed>(pools_, work::Priority::plain,
                 [remove, list, app = std::move(app)] {
                   Removed done;
                   // With no removal service the result counts as refused.
                   done.ok = remove ? remove(app) : false;
                   if (list) done.apps = list();
                   return done;
                 })
      .then(this, [this, name](Removed done) {
        publish(loginApps_, std::move(done.apps), &Store::loginAppsChanged);
        show(done.ok ? "« " + name + " » ne s'ouvrira plus au démarrage." : std::string("Retrait refusé par macOS."));
      });
}
