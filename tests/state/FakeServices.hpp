#pragma once
// Fakes for the state object: a manual clock, a gate that holds an engine
// call, and services that record their calls and the threads they ran on.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace statetest {

// A clock that moves only when the test says so.
class ManualClock {
 public:
  ManualClock() : state_(std::make_shared<State>()) {}

  StoreClock clock() const {
    StoreClock c;
    auto state = state_;
    c.now = [state] { return state->start + std::chrono::milliseconds(state->nowMs); };
    c.after = [state](QObject* context, int ms, std::function<void()> work) {
      state->pending.push_back({state->nowMs + ms, state->nextOrder++, QPointer<QObject>(context), std::move(work)});
    };
    c.interval = 2000;
    return c;
  }

  // Moves the clock forward, running every delayed call that falls due, in
  // order of time, then of scheduling.
  void advance(long long ms) {
    const long long target = state_->nowMs + ms;
    for (;;) {
      auto next = state_->pending.end();
      for (auto it = state_->pending.begin(); it != state_->pending.end(); ++it) {
        if (it->due > target) continue;
        if (next == state_->pending.end() || it->due < next->due ||
            (it->due == next->due && it->order < next->order)) {
          next = it;
        }
      }
      if (next == state_->pending.end()) break;
      Pending p = std::move(*next);
      state_->pending.erase(next);
      state_->nowMs = p.due;
      if (p.context) p.work();
    }
    state_->nowMs = target;
  }

  std::size_t pendingCount() const { return state_->pending.size(); }

 private:
  struct Pending {
    long long due;
    long long order;
    QPointer<QObject> context;
    std::function<void()> work;
  };
  struct State {
    std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    long long nowMs = 0;
    long long nextOrder = 0;
    std::vector<Pending> pending;
  };
  std::shared_ptr<State> state_;
};

// Holds an engine call until the test opens it.
class Gate {
 public:
  void wait() const { opened_.wait(); }
  void open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
};

// What the fakes saw: the calls by name and the threads they ran on.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;

  void note(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
  }
  std::size_t count(const std::string& call) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

// Services that answer with fixed values and record every call.
inline StoreServices fakeServices(const std::shared_ptr<Recorder>& rec, const ManualClock& clock) {
  StoreServices s;
  s.physicalMemory = [rec] { rec->note("physicalMemory"); return std::uint64_t{16} << 30; };
  s.uptime = [rec] { rec->note("uptime"); return 3600.5; };
  s.diskAccessGranted = [rec] { rec->note("diskAccessGranted"); return true; };
  s.permanentDelete = [rec] { rec->note("permanentDelete"); return false; };
  s.loadMemory = [rec] { rec->note("loadMemory"); return AdvisorMemory{}; };
  s.scanJunk = [rec] { rec->note("scanJunk"); return JunkList{}; };
  s.fileSize = [rec](const std::string& path) { rec->note("fileSize " + path); return std::int64_t{0}; };
  s.clock = clock.clock();
  return s;
}

// Processes the state object's events until the future has finished.
// Processes the state object's events until `done` holds. The deadline only
// turns a broken behaviour into a failure instead of a hang.
inline bool waitFor(const std::function<bool()>& done) {
  QDeadlineTimer guard(120'000);
  while (!done()) {
    if (guard.hasExpired()) {
      ADD_FAILURE() << "waited two minutes for the state object";
      return false;
    }
    QCoreApplication::processEvents();
    QThread::yieldCurrentThread();
  }
  QCoreApplication::processEvents();
  return true;
}

// Records which notifications of the state object came, in order, and the
// thread each arrived on.
struct SignalLog {
  std::vector<std::string> names;
  std::vector<QThread*> threads;

  template <typename Signal>
  void watch(Store& store, Signal signal, const char* name) {
    QObject::connect(&store, signal, &store, [this, name] {
      names.push_back(name);
      threads.push_back(QThread::currentThread());
    }, Qt::DirectConnection);
  }
};

inline void await(const QFuture<void>& future) {
  waitFor([&future] { return future.isFinished(); });
}

}  // namespace statetest
