#pragma once
// The one way background work starts, in the state object and the screens:
// a job runs on a named pool of a priority, its value comes back through a
// future, and `then` continues on the interface thread for as long as its
// context object lives. A job that takes a platform::Cancel gets the token of
// its pools; scans look at it between folders.
#include "platform/Cancel.hpp"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace work {

enum class Priority {
  user,        // what the user waits for
  utility,     // samples and previews
  background,  // cache writes nobody waits for
  plain,       // work with no priority of its own
};

// One pool per priority and the token their jobs share. Destroying the pools
// waits for the jobs that run; cancel() first to have the scans end early.
class Pools {
 public:
  Pools();
  ~Pools();
  Pools(const Pools&) = delete;
  Pools& operator=(const Pools&) = delete;

  QThreadPool& pool(Priority priority);
  const platform::Cancel& token() const { return token_; }
  // The scans running or to come see the token cancelled.
  void cancel() { token_.cancel(); }
  // Returns once no job runs.
  void waitForDone();

 private:
  QThreadPool user_;
  QThreadPool utility_;
  QThreadPool background_;
  QThreadPool plain_;
  platform::Cancel token_ = platform::Cancel::make();
};

// The pools of the screens and the tray (read-only and visual work); the
// state object keeps its own.
Pools& shared();

// Runs `job` on the pool of `priority` and hands its value back. `job` takes
// no argument or the pools' token.
template <typename T, typename Job>
QFuture<T> run(Pools& pools, Priority priority, Job job) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pools.pool(priority).start([promise, token = pools.token(), job = std::move(job)]() mutable {
    auto call = [&] {
      if constexpr (std::invocable<Job&, const platform::Cancel&>) {
        return job(token);
      } else {
        return job();
      }
    };
    if constexpr (std::is_void_v<T>) {
      call();
    } else {
      promise->addResult(call());
    }
    promise->finish();
  });
  return future;
}

// Runs `done` on the interface thread soon, unless `context` is gone by then.
// Callable from any thread (an observer called on another library's thread);
// `context` must have been taken on the interface thread.
void post(const QPointer<QObject>& context, std::function<void()> done);

// Runs `job` as above, then `done` with its value on the interface thread,
// unless `context` (an interface object) is gone by then. `done` always runs
// from the event loop, never inside this call even when the job is already
// over: a control whose signal started the job may be replaced by what
// `done` does. Whether `context` still lives is only ever looked at on the
// interface thread, so a screen closed while its job ends is never touched.
template <typename T, typename Job, typename Done>
void then(Pools& pools, Priority priority, QObject* context, Job job, Done done) {
  const QPointer<QObject> guard(context);
  auto finish = std::make_shared<Done>(std::move(done));
  if constexpr (std::is_void_v<T>) {
    run<T>(pools, priority, std::move(job)).then([guard, finish] { post(guard, [finish] { (*finish)(); }); });
  } else {
    run<T>(pools, priority, std::move(job)).then([guard, finish](T value) {
      post(guard, [finish, value = std::move(value)]() mutable { (*finish)(std::move(value)); });
    });
  }
}

}  // namespace work
