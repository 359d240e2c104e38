#pragma once
// Fake samplers, administrator road, start-up items and login items for the
// state object. Every call is noted in the shared Recorder with its thread.
#include "FakeServices.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace perftest {

using statetest::Gate;
using statetest::Recorder;

struct FakePerformance {
  explicit FakePerformance(std::shared_ptr<Recorder> recorder) : rec(std::move(recorder)) {}

  std::shared_ptr<Recorder> rec;
  std::mutex mutex;

  // Sample n (from 1): processor load n/100, n bytes used of 100.
  std::function<monitor::SystemSnapshot(int n)> snapshotFor = [](int n) {
    monitor::SystemSnapshot s;
    s.cpu = n / 100.0;
    s.memUsed = static_cast<std::uint64_t>(n);
    s.memTotal = 100;
    s.uptime = n;
    return s;
  };
  int samples = 0;
  // Holds each snapshot until opened (a gate opens for good).
  std::shared_ptr<Gate> sampleGate;
  // The priority of the thread of each snapshot.
  std::vector<QThread::Priority> priorities;

  // What the administrator road answers, and a gate that holds it.
  std::optional<std::string> adminError;
  std::shared_ptr<Gate> adminGate;
  std::vector<std::string> adminCommands;

  // The launch agents launchctl knows; `launchctlWorks` false: switches do nothing.
  StartupList startup;
  bool launchctlWorks = true;

  // The login items; `removalWorks` false: every removal is refused.
  LoginAppList loginApps;
  bool removalWorks = true;
};

// Replaces the performance, start-up and login-item services of `s` by fakes.
inline void addFakePerformance(StoreServices& s, const std::shared_ptr<FakePerformance>& fake) {
  s.systemSnapshot = [fake] {
    fake->rec->note("snapshot");
    if (fake->sampleGate) fake->sampleGate->wait();
    std::lock_guard lock(fake->mutex);
    fake->priorities.push_back(QThread::currentThread()->priority());
    return fake->snapshotFor(++fake->samples);
  };
  s.readHealth = [fake] {
    fake->rec->note("health");
    monitor::MacHealth h;
    h.swapUsed = 4096;
    h.pressure = 2;
    h.thermal = 1;
    h.uptime = 77;
    return h;
  };
  s.sampleProcesses = [fake] {
    fake->rec->note("processes");
    monitor::ProcInfo late, early;
    late.id = 900;
    late.name = "zeta";
    early.id = 12;
    early.name = "alpha";
    return ProcessList{late, early};
  };
  s.runAsAdmin = [fake](const std::string& command) {
    fake->rec->note("runAsAdmin");
    if (fake->adminGate) fake->adminGate->wait();
    std::lock_guard lock(fake->mutex);
    fake->adminCommands.push_back(command);
    return fake->adminError;
  };
  s.listStartup = [fake] {
    fake->rec->note("listStartup");
    std::lock_guard lock(fake->mutex);
    return fake->startup;
  };
  s.setStartup = [fake](const monitor::StartupItem& item, bool enabled) {
    fake->rec->note("setStartup " + item.label + (enabled ? " on" : " off"));
    std::lock_guard lock(fake->mutex);
    if (!fake->launchctlWorks) return;
    for (monitor::StartupItem& known : fake->startup) {
      if (known.label == item.label) known.enabled = enabled;
    }
  };
  s.listLoginApps = [fake] {
    fake->rec->note("listLoginApps");
    std::lock_guard lock(fake->mutex);
    return fake->loginApps;
  };
  s.removeLoginApp = [fake](const LoginApp& app) {
    fake->rec->note("removeLoginApp " + app.name);
    std::lock_guard lock(fake->mutex);
    if (!fake->removalWorks) return false;
    std::erase(fake->loginApps, app);
    return true;
  };
}

// Processes the state object's events until `done` holds. The deadline only
// turns a broken behaviour into a failure instead of a hang.
inline bool waitFor(const std::function<bool()>& done) {
  return statetest::waitFor(done);
}

}  // namespace perftest
