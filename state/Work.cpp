#include "state/Work.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace work {

Pools::Pools() {
  user_.setThreadPriority(QThread::NormalPriority);
  plain_.setThreadPriority(QThread::NormalPriority);
  utility_.setThreadPriority(QThread::LowPriority);
  background_.setThreadPriority(QThread::LowestPriority);
  // Blocking work (a password prompt, a slow command) must never starve a scan.
  for (QThreadPool* p : {&user_, &utility_, &background_, &plain_}) p->setMaxThreadCount(std::max(p->maxThreadCount(), 8));
}

Pools::~Pools() { waitForDone(); }

QThreadPool& Pools::pool(Priority priority) {
  switch (priority) {
    case Priority::user: return user_;
    case Priority::utility: return utility_;
    case Priority::background: return background_;
    case Priority::plain: break;
  }
  return plain_;
}

void Pools::waitForDone() {
  for (QThreadPool* p : {&user_, &utility_, &background_, &plain_}) p->waitForDone();
}

Pools& shared() {
  static Pools pools;
  // As with Qt's own pool, no job outlives the application object: the
  // scans are cancelled and the others waited for when it goes.
  static const bool cleanup = [] {
    qAddPostRoutine([] {
      pools.cancel();
      pools.waitForDone();
    });
    return true;
  }();
  (void)cleanup;
  return pools;
}

void post(const QPointer<QObject>& context, std::function<void()> done) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [context, done = std::move(done)] {
        if (context) done();
      },
      Qt::QueuedConnection);
}

}  // namespace work
