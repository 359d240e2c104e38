/*
 * Runs the store's junk scan against fake services and checks what comes out: the signals and
 * their thread, the published list and trash size, and the journal line. The fakes note their
 * calls in a shared recorder, and a gate holds a scan in the engine when a test needs to look at
 * the store meanwhile. The tests also cover a second call during a scan and the destruction of the
 * store while one runs. Results come back through the event loop, so a test awaits the future
 * before it reads them.
 */
#include "FakeCleaning.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using statetest::Gate;
using statetest::ManualClock;
using statetest::Recorder;

class ScanJunk : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(ScanJunk, PublishesInOrderOnTheStoreThreadAndJournalsTheResult) {
  JunkCategory caches;
  caches.id = "caches";
  // Twelve items, two more than the journal's top list holds, with sizes falling from 100 to 89
  // and the even ones checked.
  for (int i = 0; i < 12; ++i) {
    caches.items.push_back(statetest::junkItem(env.inHome("Library/Caches/app" + std::to_string(i)), 100 - i, i % 2 == 0));
  }
  JunkCategory tools;
  tools.id = "tools";
  tools.items.push_back(statetest::junkItem("zelvan-action://brew", 7, false));

  StoreServices s = statetest::fakeServices(rec, clock);
  s.scanJunk = [rec = rec, caches, tools] {
    rec->note("scanJunk");
    return JunkList{caches, tools};
  };
  s.fileSize = [rec = rec](const std::string& path) {
    rec->note("fileSize " + path);
    return std::int64_t{4096};
  };
  Store store(s);
  // Creating the store may record calls of its own, so the checks below start from this index.
  const auto creationCalls = rec->calls.size();

  std::vector<std::string> order;
  std::vector<QThread*> threads;
  // The direct connection runs the slot on the thread that emits. A queued one would move it to
  // the store's thread and hide a signal sent from a worker.
  auto watch = [&](auto signal, const char* name) {
    QObject::connect(&store, signal, &store, [&, name] {
      order.push_back(name);
      threads.push_back(QThread::currentThread());
    }, Qt::DirectConnection);
  };
  watch(&Store::junkChanged, "junk");
  watch(&Store::trashSizeChanged, "trashSize");
  watch(&Store::scanningJunkChanged, "scanningJunk");

  statetest::await(store.scanJunk());

  // The flag changes twice, and the results are published before it drops, so whoever reacts to
  // the end of the scan finds them in place.
  EXPECT_EQ(order, (std::vector<std::string>{"scanningJunk", "junk", "trashSize", "scanningJunk"}));
  for (QThread* t : threads) EXPECT_EQ(t, store.thread());
  ASSERT_EQ(rec->calls.size(), creationCalls + 2);
  EXPECT_EQ(rec->calls[creationCalls], "scanJunk");
  EXPECT_EQ(rec->calls[creationCalls + 1], "fileSize " + env.inHome(".local/share/Trash/files"));
  // The test thread owns the store, so none of the engine calls may carry its id.
  for (std::size_t i = creationCalls; i < rec->threads.size(); ++i) {
    EXPECT_NE(rec->threads[i], std::this_thread::get_id());
  }
  EXPECT_FALSE(store.scanningJunk());
  EXPECT_EQ(store.trashSize(), 4096);
  ASSERT_EQ(store.junk().size(), 2u);

  const auto lines = testsupport::journalEvents("scan_junk");
  ASSERT_EQ(lines.size(), 1u);
  const auto& line = lines[0];
  EXPECT_EQ(line["trash_size"], 4096);
  ASSERT_EQ(line["categories"].size(), 2u);
  const auto& first = line["categories"][0];
  EXPECT_EQ(first["id"], "caches");
  EXPECT_EQ(first["items"], 12);
  EXPECT_EQ(first["total"], 1134);                                  // 100 + 99 + … + 89
  EXPECT_EQ(first["selected"], 100 + 98 + 96 + 94 + 92 + 90);       // the even ones are checked
  // The list stops at ten while the count and total above cover all twelve, so app10 and app11 are
  // only in the sums.
  ASSERT_EQ(first["top"].size(), 10u);
  EXPECT_EQ(first["top"][0]["path"], "~/Library/Caches/app0");
  EXPECT_EQ(first["top"][0]["size"], 100);
  EXPECT_EQ(first["top"][0]["checked"], true);
  EXPECT_EQ(first["top"][9]["path"], "~/Library/Caches/app9");
  EXPECT_EQ(first["top"][9]["checked"], false);
  const auto& second = line["categories"][1];
  EXPECT_EQ(second["id"], "tools");
  EXPECT_EQ(second["selected"], 0);
  // A path outside the home folder is journaled as it is, without the tilde.
  EXPECT_EQ(second["top"][0]["path"], "zelvan-action://brew");
}

// The gate keeps the first scan in the engine while the second is asked for; the second must
// neither reach the engine nor write a journal line.
TEST_F(ScanJunk, ASecondCallWhileScanningEndsAtOnce) {
  auto gate = std::make_shared<Gate>();
  StoreServices s = statetest::fakeServices(rec, clock);
  s.scanJunk = [rec = rec, gate] {
    rec->note("scanJunk");
    gate->wait();
    return JunkList{};
  };
  Store store(s);
  QFuture<void> first = store.scanJunk();
  // Raised before scanJunk returns, with no turn of the event loop, which is what lets the very
  // next call see it.
  EXPECT_TRUE(store.scanningJunk());
  QFuture<void> second = store.scanJunk();
  EXPECT_TRUE(second.isFinished());
  EXPECT_TRUE(store.scanningJunk());
  gate->open();
  statetest::await(first);
  EXPECT_FALSE(store.scanningJunk());
  EXPECT_EQ(rec->count("scanJunk"), 1u);
  EXPECT_EQ(testsupport::journalEvents("scan_junk").size(), 1u);

  // Once finished, a new scan runs again.
  statetest::await(store.scanJunk());
  EXPECT_EQ(rec->count("scanJunk"), 2u);
  EXPECT_EQ(testsupport::journalEvents("scan_junk").size(), 2u);
}

TEST_F(ScanJunk, TheStoreWaitsForRunningWorkWhenDestroyed) {
  auto gate = std::make_shared<Gate>();
  StoreServices s = statetest::fakeServices(rec, clock);
  s.scanJunk = [rec = rec, gate] {
    // The wait comes before the note here, so a count of 1 after the block proves the destructor
    // stayed until the work had ended.
    gate->wait();
    rec->note("scanJunk");
    return JunkList{};
  };
  // Declared outside the block because the store's destructor blocks this thread: another thread
  // has to open the gate, and it is joined once the store is gone.
  std::thread opener;
  {
    Store store(s);
    store.scanJunk();
    opener = std::thread([gate] { gate->open(); });
  }
  opener.join();
  EXPECT_EQ(rec->count("scanJunk"), 1u);
  QCoreApplication::processEvents();  // the continuation of a gone store does nothing
  EXPECT_TRUE(testsupport::journalEvents("scan_junk").empty());
}

}  // namespace
