// Background work handing its value back to the interface thread: always
// from the event loop, never to an object already gone.
#include "state/Work.hpp"

#include "FakeServices.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

TEST(Work, ThenHandsTheValueBackFromTheEventLoopOfTheInterfaceThread) {
  work::Pools pools;
  QObject context;
  std::optional<int> got;
  QThread* ranOn = nullptr;
  bool insideCall = true;
  bool ranInsideCall = false;
  work::then<int>(pools, work::Priority::plain, &context, [] { return 42; }, [&](int value) {
    got = value;
    ranOn = QThread::currentThread();
    ranInsideCall = insideCall;
  });
  insideCall = false;
  // The job is over and its value waits in the event queue.
  pools.waitForDone();
  EXPECT_FALSE(got.has_value());
  statetest::waitFor([&] { return got.has_value(); });
  EXPECT_EQ(got, 42);
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_FALSE(ranInsideCall);

  // Without a value as well.
  bool done = false;
  work::then<void>(pools, work::Priority::utility, &context, [] {}, [&] { done = true; });
  pools.waitForDone();
  EXPECT_FALSE(done);
  statetest::waitFor([&] { return done; });
}

TEST(Work, ThenNeverReachesAContextGoneBeforeTheJobEnds) {
  work::Pools pools;
  auto gate = std::make_shared<statetest::Gate>();
  auto context = std::make_unique<QObject>();
  std::atomic<int> jobs{0};
  int landed = 0;
  for (int i = 0; i < 8; ++i) {
    work::then<int>(
        pools, work::Priority::plain, context.get(),
        [gate, &jobs] {
          gate->wait();
          return ++jobs;
        },
        [&landed](int) { ++landed; });
  }
  context.reset();
  gate->open();
  pools.waitForDone();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(jobs.load(), 8);
  EXPECT_EQ(landed, 0);
}

}  // namespace
