#pragma once
// How the state object hands engine work to a pool and gets its value back.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace storework {

// Runs `work` on `pool` and hands its value back through a future.
template <typename T, typename Work>
QFuture<T> runOn(QThreadPool& pool, Work work) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pool.start([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<T>) {
      work();
    } else {
      promise->addResult(work());
    }
    promise->finish();
  });
  return future;
}

}  // namespace storework
