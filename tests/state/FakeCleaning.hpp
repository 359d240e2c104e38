#pragma once
// Fakes for the cleaning road and the history: tool commands, removal
// batches, the rebuilt sessions and the putting back of items, each answering
// from a script the test fills and noting its call and thread.
#include "FakeServices.hpp"

#include "engine/Files.hpp"
#include "engine/History.hpp"
#include "engine/Safety.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace statetest {

// A junk item as the scanner builds it: checked when recommended.
inline CleanItem junkItem(const std::string& url, std::int64_t size, bool checked) {
  CleanItem i;
  i.url = url;
  i.name = url.substr(url.rfind('/') + 1);
  i.size = size;
  i.checked = checked;
  i.recommended = checked;
  return i;
}

// What the cleaning fakes answer. The test may change it between calls.
struct CleaningScript {
  JunkList junk;                                             // what each junk scan finds
  std::map<std::string, ToolActions::PerformResult> tools;   // by address; others succeed
  std::map<std::string, std::shared_ptr<Gate>> toolGates;    // tool calls held until opened
  std::vector<Safety::Result> batches;                       // one answer per batch, in order
  std::vector<std::shared_ptr<Gate>> batchGates;             // batch n held until opened
  std::vector<std::vector<CleanSession>> histories;          // answer n of the history, then the last
  std::vector<std::shared_ptr<Gate>> historyGates;           // history read n held until opened
  std::map<std::string, std::string> restoreFailures;        // reason by item path
  std::int64_t trashSize = 0;                                // what a Trash measure finds
  std::optional<std::string> emptyFailure;                   // emptying the Trash fails with this
  std::int64_t emptyUncounted = 0;                           // … or frees this much not counted before

  std::mutex mutex;
  std::size_t batchCalls = 0;
  std::size_t historyCalls = 0;
  std::atomic<int> toolsInFlight{0};
  std::atomic<int> mostToolsInFlight{0};
};

// Waits at the gate of call `index`, when the test set one.
inline void waitAt(const std::vector<std::shared_ptr<Gate>>& gates, std::size_t index) {
  if (index < gates.size() && gates[index]) gates[index]->wait();
}

// Fills the cleaning services of `s` with fakes that follow `script`; every
// call is noted in `rec` with the thread it ran on.
inline void addCleaningFakes(StoreServices& s, const std::shared_ptr<Recorder>& rec,
                             const std::shared_ptr<CleaningScript>& script) {
  s.scanJunk = [rec, script] {
    rec->note("scanJunk");
    std::lock_guard lock(script->mutex);
    return script->junk;
  };
  s.fileSize = [rec, script](const std::string& path) {
    rec->note("fileSize " + Files::tilde(path));
    std::lock_guard lock(script->mutex);
    return script->trashSize;
  };
  s.performTool = [rec, script](const std::string& url) {
    rec->note("begin " + url);
    const int now = ++script->toolsInFlight;
    int most = script->mostToolsInFlight.load();
    while (now > most && !script->mostToolsInFlight.compare_exchange_weak(most, now)) {
    }
    std::shared_ptr<Gate> gate;
    ToolActions::PerformResult result{true, "ok"};
    {
      std::lock_guard lock(script->mutex);
      if (auto it = script->toolGates.find(url); it != script->toolGates.end()) gate = it->second;
      if (auto it = script->tools.find(url); it != script->tools.end()) result = it->second;
    }
    if (gate) gate->wait();
    --script->toolsInFlight;
    rec->note("end " + url);
    return result;
  };
  s.trash = [rec, script](const std::vector<Safety::Item>& items) {
    std::size_t call = 0;
    std::vector<std::shared_ptr<Gate>> gates;
    Safety::Result result;
    {
      std::lock_guard lock(script->mutex);
      call = script->batchCalls++;
      gates = script->batchGates;
      if (!script->batches.empty()) result = script->batches[std::min(call, script->batches.size() - 1)];
    }
    std::string paths;
    for (const Safety::Item& item : items) paths += " " + Files::tilde(item.path);
    rec->note("trash" + paths);
    waitAt(gates, call);
    return result;
  };
  s.sessions = [rec, script] {
    std::size_t call = 0;
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<CleanSession> answer;
    {
      std::lock_guard lock(script->mutex);
      call = script->historyCalls++;
      gates = script->historyGates;
      if (!script->histories.empty()) answer = script->histories[std::min(call, script->histories.size() - 1)];
    }
    rec->note("sessions");
    waitAt(gates, call);
    return answer;
  };
  s.restoreItem = [rec, script](const CleanedItem& item) -> std::optional<std::string> {
    rec->note("restore " + item.path);
    std::lock_guard lock(script->mutex);
    if (auto it = script->restoreFailures.find(item.path); it != script->restoreFailures.end()) return it->second;
    return std::nullopt;
  };
  s.emptyTrash = [rec, script] {
    rec->note("emptyTrash");
    std::lock_guard lock(script->mutex);
    return Safety::Emptied{script->emptyFailure, script->emptyUncounted};
  };
}

// Processes the state object's events until `done` holds.
// Puts the real removal road, history and Trash of the throw-away home in
// place of the cleaning fakes.
inline void useRealRoad(StoreServices& s) {
  s.scanJunk = [] { return JunkList{}; };
  s.permanentDelete = [] { return Safety::permanentDelete(); };
  s.trash = [](const std::vector<Safety::Item>& items) { return Safety::trash(items); };
  s.sessions = [] { return History::sessions(); };
  s.restoreItem = [](const CleanedItem& item) { return History::restore(item); };
  s.fileSize = [](const std::string& path) { return Files::size(path); };
  s.emptyTrash = [] { return Safety::emptyTrash([](const std::string& dir) { return Files::size(dir); }); };
  s.recordRestores = [](std::vector<CleanSession>& sessions) { return History::recordRestoresElsewhere(sessions); };
}

// A state object over the cleaning fakes, or over the real removal road of
// the throw-away home.
class CleaningFixture : public ::testing::Test {
 protected:
  std::unique_ptr<Store> makeStore() {
    StoreServices s = fakeServices(rec, clock);
    addCleaningFakes(s, rec, script);
    return std::make_unique<Store>(s);
  }

  std::unique_ptr<Store> makeRealRoadStore() {
    StoreServices s = fakeServices(rec, clock);
    useRealRoad(s);
    return std::make_unique<Store>(s);
  }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<CleaningScript> script = std::make_shared<CleaningScript>();
};

inline void awaitUntil(const std::function<bool()>& done) {
  waitFor(done);
}

// Runs the events of the state object's thread a few rounds, giving held
// work every chance to go wrong before the test looks.
inline void spinEvents(int rounds = 200) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QThread::yieldCurrentThread();
  }
}

}  // namespace statetest
