/*
 * Drives a Store through sampling, the monitoring timer, maintenance commands, startup agents and
 * login items, and checks what it publishes, in which order and on which thread. The fixture
 * builds the store on fake services that share one recorder and one fake, so engine calls made off
 * the store's thread can be read back by the test. Where a test must look at the store in the
 * middle of a call, a gate holds that call until the test opens it. The last test runs the real
 * samplers on a made-up system instead.
 */
#include "FakePerformance.hpp"
#include "FakeServices.hpp"
#include "fixtures/FakeSystem.hpp"
#include "platform/ProcFs.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

namespace {

using perftest::FakePerformance;
using perftest::waitFor;
using statetest::Gate;
using statetest::ManualClock;
using statetest::Recorder;

using statetest::SignalLog;

// The recorder and the fake belong to the fixture, not to a store, so a test that builds one store
// per case keeps adding to the same lists. Expectations there count from creationCalls, look at
// the last entry or add up over the cases.
class Performance : public ::testing::Test {
 protected:
  // Builds the services in layers: the general fakes, the performance fakes, the timer interval,
  // then adjust, which comes last so that a test can replace any of them.
  std::unique_ptr<Store> makeStore(int interval = 2000, const std::function<void(StoreServices&)>& adjust = {}) {
    StoreServices s = statetest::fakeServices(rec, clock);
    perftest::addFakePerformance(s, fake);
    s.clock.interval = interval;
    if (adjust) adjust(s);
    auto store = std::make_unique<Store>(s);
    // Taken once the constructor has returned, so calls made while building stay out of the
    // checks. Each new store moves the mark past the calls of the one before.
    creationCalls = rec->calls.size();
    return store;
  }

  // The thread of every engine call since creation is not the test's.
  void expectCallsOffTheStoreThread() {
    std::lock_guard lock(rec->mutex);
    // Entry i of threads belongs to entry i of calls. With no call since creation the loop checks
    // nothing, so a test has to prove by its own counts that calls took place.
    for (std::size_t i = creationCalls; i < rec->threads.size(); ++i) {
      EXPECT_NE(rec->threads[i], std::this_thread::get_id()) << rec->calls[i];
    }
  }

  std::vector<std::string> callsSinceCreation() {
    std::lock_guard lock(rec->mutex);
    return {rec->calls.begin() + static_cast<std::ptrdiff_t>(creationCalls), rec->calls.end()};
  }

  // findChildren searches the whole tree below the store, so a timer is counted just when the
  // store, or something it owns as a child, is its parent.
  static std::size_t timers(const Store& store) { return store.findChildren<QTimer*>().size(); }

  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  // Takes rec, so it has to stay declared after it: members are initialised in the order of
  // declaration.
  std::shared_ptr<FakePerformance> fake = std::make_shared<FakePerformance>(rec);
  std::size_t creationCalls = 0;
};

TEST_F(Performance, CreationSamplesNothingAndHealthIsNeutral) {
  auto store = makeStore();
  const monitor::MacHealth& h = store->health();
  EXPECT_EQ(h.swapUsed, 0u);
  EXPECT_EQ(h.pressure, 1);
  EXPECT_EQ(h.thermal, 0);
  EXPECT_EQ(h.uptime, 0);
  EXPECT_FALSE(h.battery.has_value());
  EXPECT_TRUE(store->cpuHistory().empty());
  EXPECT_TRUE(store->memHistory().empty());
  EXPECT_TRUE(store->processes().empty());
  EXPECT_EQ(timers(*store), 0u);
  // Gives work that the constructor might have posted a chance to run; otherwise the empty list
  // below would prove little.
  QCoreApplication::processEvents();
  EXPECT_TRUE(callsSinceCreation().empty());
}

TEST_F(Performance, ASamplePublishesInOrderOnTheStoreThread) {
  fake->sampleGate = std::make_shared<Gate>();
  auto store = makeStore();
  SignalLog log;
  log.watch(*store, &Store::snapshotChanged, "snapshot");
  log.watch(*store, &Store::healthChanged, "health");
  log.watch(*store, &Store::processesChanged, "processes");
  log.watch(*store, &Store::cpuHistoryChanged, "cpuHistory");
  log.watch(*store, &Store::memHistoryChanged, "memHistory");

  store->refreshPerformance();
  EXPECT_TRUE(log.names.empty()) << "the sample is not awaited";
  fake->sampleGate->open();
  ASSERT_TRUE(waitFor([&] { return log.names.size() == 5; }));

  EXPECT_EQ(log.names, (std::vector<std::string>{"snapshot", "health", "processes", "cpuHistory", "memHistory"}));
  for (QThread* t : log.threads) EXPECT_EQ(t, store->thread());
  // Three engine calls for five signals: both histories are worked out from the snapshot and need
  // no call of their own.
  EXPECT_EQ(callsSinceCreation(), (std::vector<std::string>{"snapshot", "health", "processes"}));
  expectCallsOffTheStoreThread();
  EXPECT_EQ(fake->priorities, std::vector<QThread::Priority>{QThread::LowPriority}) << "utility priority";

  // The fake's nth sample carries a processor load of n / 100, which the test of the history
  // length relies on.
  EXPECT_DOUBLE_EQ(store->snapshot().cpu, 0.01);
  EXPECT_EQ(store->snapshot().memUsed, 1u);
  EXPECT_EQ(store->health().pressure, 2);
  EXPECT_EQ(store->health().swapUsed, 4096u);
  ASSERT_EQ(store->processes().size(), 2u);
  EXPECT_EQ(store->processes()[0].name, "zeta") << "the sampler's order";
  EXPECT_EQ(store->cpuHistory(), Series{0.01});
  EXPECT_EQ(store->memHistory(), Series{0.01});
  EXPECT_TRUE(testsupport::journalRecords().empty()) << "a sample writes no journal line";
}

// Covers both moments in which a refresh must be dropped: right after the first one, and while the
// sample is inside the engine call.
TEST_F(Performance, ARefreshWhileASampleRunsStartsNone) {
  fake->sampleGate = std::make_shared<Gate>();
  auto store = makeStore();
  QSignalSpy published(store.get(), &Store::snapshotChanged);
  store->refreshPerformance();
  store->refreshPerformance();
  // From here the sample is known to be held inside the snapshot call, so the third refresh meets
  // a running one.
  ASSERT_TRUE(waitFor([&] { return rec->count("snapshot") == 1; }));
  store->refreshPerformance();
  fake->sampleGate->open();
  ASSERT_TRUE(waitFor([&] { return published.count() == 1; }));
  EXPECT_EQ(rec->count("snapshot"), 1u);
  EXPECT_EQ(store->cpuHistory().size(), 1u);

  // Once it has published, the next refresh samples again.
  store->refreshPerformance();
  ASSERT_TRUE(waitFor([&] { return published.count() == 2; }));
  EXPECT_EQ(rec->count("snapshot"), 2u);
}

TEST_F(Performance, HistoriesKeepTheLastSixtySamples) {
  auto store = makeStore();
  // memHistoryChanged is the last of a sample's five signals, so once it has come both histories
  // hold the new value.
  QSignalSpy published(store.get(), &Store::memHistoryChanged);
  for (int n = 1; n <= 61; ++n) {
    store->refreshPerformance();
    // One refresh at a time: a refresh that meets a running sample starts none, so 61 calls in a
    // row would not give 61 samples.
    ASSERT_TRUE(waitFor([&] { return published.count() == n; }));
    if (n == 60) {
      EXPECT_EQ(store->cpuHistory().size(), 60u);
      EXPECT_DOUBLE_EQ(store->cpuHistory().front(), 0.01);
    }
  }
  Series expected;
  // With 61 samples taken, the first is gone and the history runs from 0.02 to 0.61, oldest first.
  for (int n = 2; n <= 61; ++n) expected.push_back(n / 100.0);
  ASSERT_EQ(store->cpuHistory().size(), Store::kHistoryLength);
  ASSERT_EQ(store->memHistory().size(), Store::kHistoryLength);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(store->cpuHistory()[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(store->memHistory()[i], expected[i]) << i;
  }
}

// The fraction is the memory in use divided by the total, with a total of 0 counted as 1: 50 of
// 200 gives 0.25 and 7 of 0 gives 7. It is not capped at 1, as 3 of 1 shows.
TEST_F(Performance, MemoryFractionDividesByAtLeastOne) {
  struct Case {
    std::uint64_t used, total;
    double fraction;
  };
  const Case cases[] = {
      {50, 200, 0.25},
      {7, 0, 7.0},  // no total: the bytes in use themselves
      {0, 0, 0.0},
      {3, 1, 3.0},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 41, 0.5},
      {std::uint64_t{16} << 30, std::uint64_t{16} << 30, 1.0},
  };
  std::size_t next = 0;
  // Called for each sample, and reads next by reference. The loop moves next on after the sample
  // that read it has been published, so the two do not overlap.
  fake->snapshotFor = [&](int) {
    monitor::SystemSnapshot s;
    s.memUsed = cases[next].used;
    s.memTotal = cases[next].total;
    return s;
  };
  auto store = makeStore();
  QSignalSpy published(store.get(), &Store::memHistoryChanged);
  for (; next < std::size(cases); ++next) {
    store->refreshPerformance();
    ASSERT_TRUE(waitFor([&] { return published.count() == static_cast<int>(next + 1); }));
    EXPECT_DOUBLE_EQ(store->memHistory().back(), cases[next].fraction) << cases[next].used << "/" << cases[next].total;
  }
}

// With one millisecond between ticks, many fall into the time of a single held sample, and not one
// of them may start another.
TEST_F(Performance, MonitoringSamplesAtOnceAndTicksNeverQueue) {
  fake->sampleGate = std::make_shared<Gate>();
  auto store = makeStore(1);
  QSignalSpy published(store.get(), &Store::snapshotChanged);
  store->startMonitoring();
  ASSERT_EQ(timers(*store), 1u);
  QTimer* timer = store->findChild<QTimer*>();
  EXPECT_EQ(timer->interval(), 1) << "the clock's interval";
  EXPECT_TRUE(timer->isActive());
  QSignalSpy ticks(timer, &QTimer::timeout);

  // The first sample is held: ticks come and go without a second one.
  ASSERT_TRUE(waitFor([&] { return rec->count("snapshot") == 1; }));
  const int ticksBefore = ticks.count();
  ASSERT_TRUE(waitFor([&] { return ticks.count() >= ticksBefore + 5; }));
  EXPECT_EQ(rec->count("snapshot"), 1u);
  fake->sampleGate->open();
  // The start accounts for one sample, so a third one has to come from a tick.
  ASSERT_TRUE(waitFor([&] { return published.count() >= 3; })) << "ticks sample again";
  expectCallsOffTheStoreThread();
}

TEST_F(Performance, StartingTwiceLeavesOneTimer) {
  auto store = makeStore(1);
  store->startMonitoring();
  // A QPointer turns null when its object is deleted. It is checked right after the second start,
  // with no turn of the event loop between, so the old timer must be deleted on the spot; a
  // deleteLater would fail here.
  QPointer<QTimer> first = store->findChild<QTimer*>();
  ASSERT_TRUE(first);
  store->startMonitoring();
  EXPECT_TRUE(first.isNull()) << "the first timer is gone";
  ASSERT_EQ(timers(*store), 1u);
  EXPECT_TRUE(store->findChild<QTimer*>()->isActive());
}

TEST_F(Performance, StoppingEndsTheTicksAndAStartSamplesAgain) {
  // An hour between ticks: every sample below comes from a start.
  auto store = makeStore(3'600'000);
  QSignalSpy published(store.get(), &Store::snapshotChanged);
  store->stopMonitoring();  // nothing to stop
  store->startMonitoring();
  QPointer<QTimer> first = store->findChild<QTimer*>();
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitFor([&] { return published.count() == 1; })) << "a start samples at once";
  store->stopMonitoring();
  // The stop deletes the timer instead of pausing it, so a later start needs a new one.
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(timers(*store), 0u);

  // Showing the screen again samples at once and starts a new timer.
  store->startMonitoring();
  ASSERT_TRUE(waitFor([&] { return published.count() == 2; }));
  EXPECT_EQ(rec->count("snapshot"), 2u);
  QPointer<QTimer> second = store->findChild<QTimer*>();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isActive());

  // The timer goes with the state object: no tick can reach a gone one.
  store.reset();
  EXPECT_TRUE(second.isNull());
}

TEST_F(Performance, MaintenanceMessagesAndJournal) {
  const monitor::MaintenanceTask& dns = monitor::MaintenanceTask::all().at(0);
  ASSERT_EQ(dns.title, "Vider le cache DNS");
  struct Case {
    std::optional<std::string> error;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, "« Vider le cache DNS » terminé."},
      {"Requête refusée", "« Vider le cache DNS » annulé : Requête refusée"},
      {"Erreur inconnue", "« Vider le cache DNS » annulé : Erreur inconnue"},
  };
  for (const Case& c : cases) {
    fake->adminError = c.error;
    auto store = makeStore();
    statetest::await(store->runMaintenance(dns));
    EXPECT_EQ(store->toast(), std::optional<std::string>(c.message));
    expectCallsOffTheStoreThread();
  }
  // The fake is shared by the three stores, so it holds three copies of the command: the failing
  // runs reached it as well.
  EXPECT_EQ(fake->adminCommands, std::vector<std::string>(3, dns.command));

  const auto records = testsupport::journalRecords();
  ASSERT_EQ(testsupport::eventNames(records),
            (std::vector<std::string>{"maintenance_start", "message", "maintenance_start", "message",
                                      "maintenance_start", "message"}));
  // Each run leaves two records, the start at 2 * i and the message at 2 * i + 1, so the third
  // case is found at 4 and 5.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[2 * i]["task"], "dns");
    EXPECT_EQ(records[2 * i + 1]["text"], cases[i].message);
  }
}

// Neither command can return while the gate is shut, so a count of 2 shows both inside the engine
// at once.
TEST_F(Performance, MaintenanceTasksMayRunTogether) {
  fake->adminGate = std::make_shared<Gate>();
  auto store = makeStore();
  const auto& tasks = monitor::MaintenanceTask::all();
  QFuture<void> first = store->runMaintenance(tasks.at(1));
  QFuture<void> second = store->runMaintenance(tasks.at(2));
  ASSERT_TRUE(waitFor([&] { return rec->count("runAsAdmin") == 2; })) << "no busy flag";
  EXPECT_FALSE(first.isFinished());
  fake->adminGate->open();
  statetest::await(first);
  statetest::await(second);
  EXPECT_EQ(testsupport::journalEvents("message").size(), 2u);
}

monitor::StartupItem agent(const std::string& label, bool enabled) {
  monitor::StartupItem item;
  item.label = label;
  item.plist = "/home/u/Library/LaunchAgents/" + label + ".plist";
  item.program = "/opt/" + label;
  item.enabled = enabled;
  return item;
}

// A switch makes two engine calls, the change and then a fresh read, and the list shown comes from
// the read, not from the value asked for.
TEST_F(Performance, SwitchingAStartupItemRereadsAndTells) {
  struct Case {
    bool enabledBefore, enable, launchctlWorks;
    std::string message;
    bool enabledAfter;
  };
  const Case cases[] = {
      {true, false, true, "« com.example.sync » ne se lancera plus au démarrage.", false},
      {false, true, true, "« com.example.sync » réactivé.", true},
      // launchctl refused: the message follows the switch, the list the real state.
      {false, true, false, "« com.example.sync » réactivé.", false},
  };
  for (const Case& c : cases) {
    // Set anew for each case, because the fake outlives the store and an earlier switch may have
    // changed its list.
    fake->startup = {agent("com.example.alpha", true), agent("com.example.sync", c.enabledBefore)};
    fake->launchctlWorks = c.launchctlWorks;
    auto store = makeStore();
    SignalLog log;
    log.watch(*store, &Store::startupChanged, "startup");
    log.watch(*store, &Store::toastChanged, "toast");

    store->toggleStartup(agent("com.example.sync", c.enabledBefore), c.enable);
    ASSERT_TRUE(waitFor([&] { return store->toast().has_value(); }));

    EXPECT_EQ(*store->toast(), c.message);
    EXPECT_EQ(log.names, (std::vector<std::string>{"startup", "toast"}));
    for (QThread* t : log.threads) EXPECT_EQ(t, store->thread());
    ASSERT_EQ(store->startup().size(), 2u);
    EXPECT_EQ(store->startup()[1].enabled, c.enabledAfter);
    EXPECT_EQ(callsSinceCreation(),
              (std::vector<std::string>{std::string("setStartup com.example.sync ") + (c.enable ? "on" : "off"),
                                        "listStartup"}));
    expectCallsOffTheStoreThread();
    const auto messages = testsupport::journalEvents("message");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()["text"], c.message);
  }
}

// The first read is held while the second overtakes it. The late answer is not dropped: it
// replaces the newer one, and the list goes from second back to first.
TEST_F(Performance, TwoStartupReadsPublishInTheOrderTheyFinish) {
  auto gate = std::make_shared<Gate>();
  auto reads = std::make_shared<std::atomic<int>>(0);
  auto store = makeStore(2000, [&](StoreServices& s) {
    // The recorder is copied into the closure under its own name, so the closure shares ownership
    // of it and does not capture the fixture.
    s.listStartup = [rec = rec, gate, reads] {
      rec->note("listStartup");
      if (++*reads == 1) {
        gate->wait();
        return StartupList{agent("com.example.first", true)};
      }
      return StartupList{agent("com.example.second", true)};
    };
  });
  QSignalSpy published(store.get(), &Store::startupChanged);
  store->loadStartup();
  ASSERT_TRUE(waitFor([&] { return rec->count("listStartup") == 1; }));
  store->loadStartup();
  ASSERT_TRUE(waitFor([&] { return published.count() == 1; }));
  EXPECT_EQ(store->startup().at(0).label, "com.example.second");
  gate->open();
  ASSERT_TRUE(waitFor([&] { return published.count() == 2; }));
  EXPECT_EQ(store->startup().at(0).label, "com.example.first") << "the last to finish wins";
  EXPECT_EQ(rec->count("listStartup"), 2u);
  expectCallsOffTheStoreThread();
  EXPECT_FALSE(store->toast().has_value()) << "reading tells nothing";
}

TEST_F(Performance, LoginItemsAreListedAsRead) {
  struct Case {
    LoginAppList apps;
  };
  // The first case publishes an empty list over an empty one, so the signal must come even when
  // nothing has changed. In the second, Zed stays ahead of Notes: the list is not sorted.
  const Case cases[] = {
      {{}},  // System Events not allowed: an empty list is published too
      {{{"Zed", "/Applications/Zed.app"}, {"Notes", "/Applications/Notes.app"}}},
  };
  for (const Case& c : cases) {
    fake->loginApps = c.apps;
    auto store = makeStore();
    SignalLog log;
    log.watch(*store, &Store::loginAppsChanged, "loginApps");
    store->loadLoginApps();
    ASSERT_TRUE(waitFor([&] { return log.names.size() == 1; }));
    EXPECT_EQ(store->loginApps(), c.apps);
    EXPECT_EQ(log.threads.at(0), store->thread());
    expectCallsOffTheStoreThread();
    EXPECT_FALSE(store->toast().has_value());
  }
}

// The list is read again whether or not the removal worked. After a refusal both items are still
// there, and the message tells of the refusal.
TEST_F(Performance, RemovingALoginItemRereadsAndTells) {
  const LoginApp notes{"Notes", "/Applications/Notes.app"};
  const LoginApp zed{"Zed", "/Applications/Zed.app"};
  struct Case {
    bool works;
    std::string message;
    LoginAppList after;
  };
  const Case cases[] = {
      {true, "« Notes » ne s'ouvrira plus au démarrage.", {zed}},
      {false, "Retrait refusé par macOS.", {notes, zed}},
  };
  for (const Case& c : cases) {
    fake->loginApps = {notes, zed};
    fake->removalWorks = c.works;
    auto store = makeStore();
    SignalLog log;
    log.watch(*store, &Store::loginAppsChanged, "loginApps");
    log.watch(*store, &Store::toastChanged, "toast");
    store->removeLoginApp(notes);
    ASSERT_TRUE(waitFor([&] { return store->toast().has_value(); }));
    EXPECT_EQ(*store->toast(), c.message);
    EXPECT_EQ(store->loginApps(), c.after);
    EXPECT_EQ(log.names, (std::vector<std::string>{"loginApps", "toast"}));
    for (QThread* t : log.threads) EXPECT_EQ(t, store->thread());
    EXPECT_EQ(callsSinceCreation(), (std::vector<std::string>{"removeLoginApp Notes", "listLoginApps"}));
    expectCallsOffTheStoreThread();
    EXPECT_EQ(testsupport::journalEvents("message").back()["text"], c.message);
  }
}

// The samplers of the real services keep their previous call, so the
// state object's second sample measures since its first.
TEST(RealPerformanceServices, TheSamplersMeasureAcrossSamples) {
  testsupport::TestEnv env;
  fixtures::FakeSystem sys(env.base() + "/fake");
  const std::uint64_t tick = static_cast<std::uint64_t>(platform::procfs::ticksPerSecond());
  // 8000 in total with 2000 available leaves 6000 in use, the 0.75 expected at the end.
  sys.setMeminfo({{"MemTotal", 8000}, {"MemAvailable", 2000}});
  sys.setUptime(500);
  // 800 of these 1000 ticks are idle, so the load since boot is 200 / 1000 = 0.2.
  sys.setCpu(100, 0, 100, 800);
  fixtures::FakeTask task;
  task.pid = 4242;
  task.name = "worker";
  task.exe = "/opt/tool/worker";
  task.uid = ::getuid();
  task.rssKb = 1024;
  sys.addTask(task);

  StoreServices s = StoreServices::real();
  ManualClock clock;
  s.clock = clock.clock();
  Store store(s);
  QSignalSpy published(&store, &Store::memHistoryChanged);

  store.refreshPerformance();
  ASSERT_TRUE(waitFor([&] { return published.count() == 1; }));
  EXPECT_DOUBLE_EQ(store.snapshot().cpu, 0.2) << "since boot";
  ASSERT_EQ(store.processes().size(), 1u);
  // A process's load needs two readings of its ticks, so it starts at 0, unlike the total, which
  // has a figure since boot.
  EXPECT_EQ(store.processes()[0].cpu, 0.0) << "first seen";

  // Now 1200 ticks with 900 idle: 200 new ones, 100 of them idle, which gives 0.5. Measured since
  // boot again it would be 300 / 1200 = 0.25, so the test can tell whether the first reading was
  // kept.
  sys.setCpu(150, 0, 150, 900);
  task.userTicks = tick;
  sys.addTask(task);
  // One second in nanoseconds. The task used one second of ticks in that time, hence 100 percent
  // of a core.
  sys.advanceClock(1'000'000'000ull);
  store.refreshPerformance();
  ASSERT_TRUE(waitFor([&] { return published.count() == 2; }));
  EXPECT_DOUBLE_EQ(store.snapshot().cpu, 0.5) << "100 used of 200 new ticks";
  ASSERT_EQ(store.processes().size(), 1u);
  EXPECT_NEAR(store.processes()[0].cpu, 100.0, 1e-9) << "one core for one second";
  EXPECT_EQ(store.cpuHistory(), (Series{0.2, 0.5}));
  EXPECT_DOUBLE_EQ(store.memHistory().back(), 0.75);
}

}  // namespace
