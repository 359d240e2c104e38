#pragma once
// Fake engines of the applications, protection, update and removal calls:
// fixed answers, an optional gate per engine, every call recorded with the
// thread it ran on, and a count of the quit waits taken on the clock.
#include "FakeServices.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace statetest {

struct AppsFakes {
  // Answers. `apps` gives one list per listing, the last one repeated.
  std::vector<AppList> apps{AppList{}};
  AppTrustList trust;
  LaunchItemList launchItems;
  UpdateList feeds;
  UpdateList brew;
  Safety::Result clean;  // what the removal road answers
  Safety::Result admin;  // what the administrator removal answers

  // A running instance for the quit sequence: none when `runs` is false;
  // otherwise it has ended at the look numbered `endsAtLook` (0 = the first
  // look; negative: never).
  bool runs = false;
  int endsAtLook = 0;
  // The instance's executable; by default inside the application's bundle.
  std::optional<std::string> runningExecutable;

  // Engines held until the test opens their gate, by call name.
  std::map<std::string, std::shared_ptr<Gate>> gates;

  // Waits of half a second asked of the clock, and every wait asked.
  int quitWaits = 0;
  int quitWaitsDue = 0;  // asked and not yet over
  std::vector<int> waits;

  // Removal batches and administrator lists, in call order.
  std::vector<std::vector<Safety::Item>> batches;
  std::vector<std::vector<std::string>> adminLists;
  std::mutex mutex;
};

// Adds the fakes to `s`; every call is noted in `rec` under its name.
inline void addFakeApps(StoreServices& s, const std::shared_ptr<Recorder>& rec, const std::shared_ptr<AppsFakes>& f) {
  auto enter = [rec, f](const std::string& name) {
    rec->note(name);
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(f->mutex);
      auto it = f->gates.find(name);
      if (it != f->gates.end()) gate = it->second;
    }
    if (gate) gate->wait();
  };
  auto listings = std::make_shared<std::atomic<std::size_t>>(0);
  s.listApps = [enter, f, listings] {
    const std::size_t n = (*listings)++;
    enter("listApps " + std::to_string(n));
    return f->apps[std::min(n, f->apps.size() - 1)];
  };
  s.scanTrust = [enter, f] { enter("scanTrust"); return f->trust; };
  s.scanLaunchItems = [enter, f] { enter("scanLaunchItems"); return f->launchItems; };
  s.feedUpdates = [enter, f] { enter("feedUpdates"); return f->feeds; };
  s.brewUpdates = [enter, f] { enter("brewUpdates"); return f->brew; };

  auto looks = std::make_shared<std::atomic<int>>(0);
  s.runningApp = [enter, f](const InstalledApp& installed) -> std::optional<platform::RunningApp> {
    enter("runningApp");
    if (!f->runs) return std::nullopt;
    platform::RunningApp app;
    app.pid = 424242;  // never signalled: the handle is fake
    app.bundlePath = installed.url;
    app.executablePath = f->runningExecutable.value_or(installed.url + "/Contents/MacOS/main");
    return app;
  };
  s.terminateApp = [enter](const platform::RunningApp&) { enter("terminate"); return true; };
  s.forceTerminateApp = [enter](const platform::RunningApp&) { enter("forceTerminate"); return true; };
  s.appTerminated = [enter, f, looks](const platform::RunningApp&) {
    enter("isTerminated");
    const int look = (*looks)++;
    return f->endsAtLook >= 0 && look >= f->endsAtLook;
  };
  s.trash = [enter, f](const std::vector<Safety::Item>& items) {
    enter("trash");
    std::lock_guard lock(f->mutex);
    f->batches.push_back(items);
    return f->clean;
  };
  s.trashAsAdmin = [enter, f](const std::vector<std::string>& items) {
    enter("trashAsAdmin");
    std::lock_guard lock(f->mutex);
    f->adminLists.push_back(items);
    return f->admin;
  };

  // The quit waits are the half-second waits; the clock's fake runs them all.
  auto after = s.clock.after;
  s.clock.after = [after, f](QObject* context, int ms, std::function<void()> work) {
    f->waits.push_back(ms);
    if (ms != 500) return after(context, ms, std::move(work));
    ++f->quitWaits;
    ++f->quitWaitsDue;
    after(context, ms, [f, work = std::move(work)] {
      --f->quitWaitsDue;
      work();
    });
  };
}

// Opens a gate that holds the named call.
inline std::shared_ptr<Gate> hold(const std::shared_ptr<AppsFakes>& f, const std::string& name) {
  auto gate = std::make_shared<Gate>();
  std::lock_guard lock(f->mutex);
  f->gates[name] = gate;
  return gate;
}

// Processes events until the named call has been made `n` times.
inline void awaitCalls(const std::shared_ptr<Recorder>& rec, const std::string& name, std::size_t n = 1) {
  statetest::waitFor([&] { return rec->count(name) >= n; });
}

// Awaits the future, moving the clock on by half a second whenever a quit
// wait is due, after `beforeStep` (which may block until the step is due).
// Other delayed calls (the toast's) are left alone.
inline void awaitWithClock(const QFuture<void>& future, ManualClock& clock, const std::shared_ptr<AppsFakes>& f,
                           const std::function<void()>& beforeStep = {}) {
  while (!future.isFinished()) {
    QCoreApplication::processEvents();
    if (f->quitWaitsDue > 0) {
      if (beforeStep) beforeStep();
      clock.advance(500);
    }
    QThread::yieldCurrentThread();
  }
  QCoreApplication::processEvents();
}

// A throw-away home, the manual clock and the fakes, with a store made on them.
class AppsTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> makeStore(const std::function<void(StoreServices&)>& adjust = {}) {
    StoreServices s = fakeServices(rec, clock);
    addFakeApps(s, rec, fakes);
    if (adjust) adjust(s);
    auto store = std::make_unique<Store>(s);
    creationCalls = rec->calls.size();
    return store;
  }

  // The calls after creation, in order.
  std::vector<std::string> calls() {
    std::lock_guard lock(rec->mutex);
    return {rec->calls.begin() + static_cast<std::ptrdiff_t>(creationCalls), rec->calls.end()};
  }

  // Every engine call made after creation ran off the test's (the store's)
  // thread; the deletion mode is the removal road's own reading.
  void expectEngineCallsOffTheStoreThread() {
    std::lock_guard lock(rec->mutex);
    for (std::size_t i = creationCalls; i < rec->threads.size(); ++i) {
      if (rec->calls[i] == "permanentDelete") continue;
      EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
    }
  }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<AppsFakes> fakes = std::make_shared<AppsFakes>();
  std::size_t creationCalls = 0;
};

}  // namespace statetest
