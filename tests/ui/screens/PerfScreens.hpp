#pragma once
// Support of the performance and advisor screen tests: the window with the
// sidebar's room, the interface services those screens call, and a state
// object whose samplers answer what the test sets.
#include "FakeServices.hpp"
#include "assistant/AdvisorTestSupport.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"

#include "apps/AppScanner.hpp"
#include "state/StoreServices.hpp"

#include <QHBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace perfui {

// The picture window with the room the sidebar takes in the main window.
inline std::unique_ptr<QWidget> screenWindow(QWidget* screen) { return uitest::screenWindow(screen); }

inline void expectGoodPictures(QWidget* window, const std::string& screen, const std::string& state) {
  for (const std::string& p : uitest::pictures(window, screen, state)) ADD_FAILURE() << p;
}

// What the interface services of these screens (and the state object's
// process stop) saw.
struct UiCalls {
  std::vector<monitor::ProcInfo> stopped;
  int loginSettings = 0;
  bool loginPane = false;  // a Login Items pane on this machine
  AIEngineKind engine = AIEngineKind::apple;
  std::string iconFile = IconCache::kGenericIcon;
};

inline ui::Services uiServices(const std::shared_ptr<UiCalls>& calls) {
  ui::Services s = ui::Services::real();
  s.openURL = [](const std::string&) { return false; };
  s.revealFiles = [](const std::vector<std::string>&) {};
  s.openLoginItemsSettings = [calls] { ++calls->loginSettings; };
  s.canOpenLoginItemsSettings = [calls] { return calls->loginPane; };
  s.maintenanceTasks = [] { return monitor::MaintenanceTask::all(); };
  s.processorCount = [] { return 8; };
  s.bundleIcon = [calls](const std::string&) { return calls->iconFile; };
  s.assistantEngine = [calls] { return calls->engine; };
  return s;
}

// The figures the samplers hand out (read at each sample).
struct Live {
  std::mutex mutex;
  monitor::SystemSnapshot snapshot;
  monitor::MacHealth health;
  std::vector<monitor::ProcInfo> processes;
  std::vector<monitor::StartupItem> startup;
  std::vector<LoginApp> loginApps;
};

inline void addLive(StoreServices& s, const std::shared_ptr<statetest::Recorder>& rec, const std::shared_ptr<Live>& live) {
  s.systemSnapshot = [rec, live] {
    rec->note("snapshot");
    std::lock_guard lock(live->mutex);
    return live->snapshot;
  };
  s.readHealth = [live] {
    std::lock_guard lock(live->mutex);
    return live->health;
  };
  s.sampleProcesses = [live] {
    std::lock_guard lock(live->mutex);
    return live->processes;
  };
  s.listStartup = [rec, live] {
    rec->note("listStartup");
    std::lock_guard lock(live->mutex);
    return live->startup;
  };
  s.setStartup = [rec](const monitor::StartupItem& item, bool on) {
    rec->note("setStartup " + item.label + (on ? " on" : " off"));
  };
  s.listLoginApps = [rec, live] {
    rec->note("listLoginApps");
    std::lock_guard lock(live->mutex);
    return live->loginApps;
  };
  s.removeLoginApp = [rec](const LoginApp& app) {
    rec->note("removeLoginApp " + app.name);
    return true;
  };
}

// Takes one sample and waits until it is published.
inline void sample(Store& store) {
  QSignalSpy published(&store, &Store::processesChanged);
  store.refreshPerformance();
  statetest::waitFor([&] { return published.count() > 0; });
}

// A process of the user (or not), an application's when `app`, with a start
// time of its own.
inline monitor::ProcInfo process(std::int32_t id, const std::string& name, double cpu, std::uint64_t memory,
                                 bool mine = true, bool app = false) {
  monitor::ProcInfo p = advisortest::process(
      id, name, cpu, memory, mine, false, app ? std::optional<std::string>("/Applications/" + name + ".app") : std::nullopt);
  p.startTime = 1000u + static_cast<std::uint64_t>(id);
  return p;
}

}  // namespace perfui
