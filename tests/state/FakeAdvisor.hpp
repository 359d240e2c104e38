#pragma once
// Fakes of the advisor's services: a scripted analysis and summary, process
// stop and restart that only record, and the real advisor memory in the
// test's home. The samplers, start-up and login items, the space map and the
// removal road are the fakes of their own concerns.
#include "FakePerformance.hpp"
#include "FakeServices.hpp"
#include "FakeSpace.hpp"

#include "assistant/AdvisorMemory.hpp"
#include "platform/Uuid.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace statetest {

// What the advisor's fakes answer and what they were handed.
struct AdvisorFakes {
  std::mutex mutex;
  AdvisorReport analysis;              // the analysis' report
  std::optional<std::string> summary;  // the model's summary, none without a model
  std::shared_ptr<Gate> analysisGate;  // holds the analysis when set

  // Seen by the fakes.
  std::int64_t junkSafe = -1;
  bool includeLoginItems = false;
  ProcessList processes;
  monitor::SystemSnapshot snapshot;
  std::vector<monitor::ProcInfo> stopped;
};

// Adds the advisor's fakes to `s`. The memory is the real file of the test's
// home, read and changed through the real functions (its lock included).
inline void addAdvisorFakes(StoreServices& s, const std::shared_ptr<Recorder>& rec,
                            const std::shared_ptr<AdvisorFakes>& f) {
  s.analyze = [rec, f](const ProcessList& processes, const monitor::MacHealth&, const monitor::SystemSnapshot& snapshot,
                       std::int64_t junkSafe, bool includeLoginItems) {
    rec->note("analyze");
    if (f->analysisGate) f->analysisGate->wait();
    std::lock_guard lock(f->mutex);
    f->processes = processes;
    f->snapshot = snapshot;
    f->junkSafe = junkSafe;
    f->includeLoginItems = includeLoginItems;
    return f->analysis;
  };
  s.writeSummary = [rec, f](const AdvisorReport&) {
    rec->note("writeSummary");
    std::lock_guard lock(f->mutex);
    return f->summary;
  };
  s.stopProcess = [rec, f](const monitor::ProcInfo& process) {
    rec->note("stopProcess");
    std::lock_guard lock(f->mutex);
    f->stopped.push_back(process);
  };
  s.restart = [rec] {
    rec->note("restart");
    return std::optional<std::string>();
  };
  s.loadMemory = [rec] {
    rec->note("loadMemory");
    return AdvisorMemory::load();
  };
  s.updateMemory = [rec](const std::function<void(AdvisorMemory&)>& change) {
    rec->note("updateMemory");
    return AdvisorMemory::update(change);
  };
}

// Moves the manual clock through the advisor's first wait (1.2 s) and then
// through the second (0.3 s), which the end of the first sets on this thread.
inline void passAdvisorWaits(ManualClock& clock) {
  clock.advance(1200);
  QCoreApplication::processEvents();
  clock.advance(300);
}

// An advice with a new id.
inline Advice makeAdvice(const std::string& title, Advice::Action action,
                         Advice::Impact impact = Advice::Impact::medium) {
  Advice a;
  a.id = platform::newUuidString();
  a.title = title;
  a.reason = "Parce que.";
  a.impact = impact;
  a.action = std::move(action);
  a.actionLabel = "Faire";
  return a;
}

// The titles, or the ids, of a report's advice in order.
inline std::vector<std::string> titles(const AdvisorReport& report) {
  std::vector<std::string> out;
  for (const Advice& a : report.advice) out.push_back(a.title);
  return out;
}
inline std::vector<std::string> ids(const AdvisorReport& report) {
  std::vector<std::string> out;
  for (const Advice& a : report.advice) out.push_back(a.id);
  return out;
}

// Services on every fake the advisor reaches: its own, the samplers, the
// start-up and login items, the space map, and a removal road that removes
// nothing and reports each item moved with its size.
inline StoreServices advisorServices(const std::shared_ptr<Recorder>& rec, const ManualClock& clock,
                                     const std::shared_ptr<AdvisorFakes>& advisor,
                                     const std::shared_ptr<perftest::FakePerformance>& perf,
                                     const std::shared_ptr<SpaceFakes>& space) {
  StoreServices s = fakeServices(rec, clock);
  perftest::addFakePerformance(s, perf);
  addSpaceFakes(s, rec, space);
  addAdvisorFakes(s, rec, advisor);
  s.trash = [rec](const std::vector<Safety::Item>& items) {
    rec->note("trash " + std::to_string(items.size()));
    Safety::Result result;
    for (const Safety::Item& item : items) {
      result.moved += 1;
      result.freed += item.size;
    }
    return result;
  };
  return s;
}

// Runs the advisor to its end on the manual clock, each of its two samples
// ending before the next step, so that the run takes exactly two.
inline void runAdvisor(Store& store, ManualClock& clock) {
  const std::size_t before = store.cpuHistory().size();
  QFuture<void> done = store.runAdvisor();
  EXPECT_TRUE(perftest::waitFor([&] { return store.cpuHistory().size() == before + 1; }));
  clock.advance(1200);
  EXPECT_TRUE(perftest::waitFor([&] { return store.cpuHistory().size() == before + 2; }));
  clock.advance(300);
  await(done);
}

// A test of the advisor on every fake, in a throw-away home.
class AdvisorStoreTest : public ::testing::Test {
 protected:
  StoreServices services() { return advisorServices(rec, clock, fakes, perf, space); }
  std::chrono::system_clock::time_point now() const { return clock.clock().now(); }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<AdvisorFakes> fakes = std::make_shared<AdvisorFakes>();
  std::shared_ptr<perftest::FakePerformance> perf = std::make_shared<perftest::FakePerformance>(rec);
  std::shared_ptr<SpaceFakes> space = std::make_shared<SpaceFakes>();
};

}  // namespace statetest
