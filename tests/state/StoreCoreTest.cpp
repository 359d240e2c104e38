/*
 * Tests what a Store keeps by itself: the values it reads on creation, the changes it signals and
 * journals, how long a toast lasts and how the stored lifetime total is read. Nearly every Store
 * here is built from services(), so its calls to the system are noted in rec and its delays run on
 * clock, which the tests advance by hand. Defaults and journal lines outlive a single Store, so a
 * loop that builds several sees what earlier rounds wrote. The last test swaps in the real
 * services.
 */
#include "FakeServices.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using statetest::ManualClock;
using statetest::Recorder;

class StoreCore : public ::testing::Test {
 protected:
  StoreServices services() { return statetest::fakeServices(rec, clock); }

  // Declared first, so it is built before the clock and the recorder and torn down after them.
  testsupport::TestEnv env;
  ManualClock clock;
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(StoreCore, CreationReadsTheSystemInOrderAndStartsNothing) {
  // Does not fit in 32 bits, so a total narrowed on its way to totalFreed() would fail the check
  // below.
  platform::defaults::set("totalFreed", std::int64_t{123456789012});
  int afterCreation = 0;
  StoreServices s = services();
  s.afterCreation = [&] { ++afterCreation; };
  Store store(s);

  // The whole list is compared, so an extra, missing or reordered call at creation fails, not just
  // a wrong value.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"physicalMemory", "uptime", "diskAccessGranted",
                                                  "permanentDelete", "loadMemory"}));
  EXPECT_EQ(store.section(), Section::smart);
  EXPECT_TRUE(store.junk().empty());
  EXPECT_EQ(store.trashSize(), 0);
  EXPECT_FALSE(store.scanningJunk());
  // The cast comes before the shift because 16 << 30, that is 17179869184 bytes, overflows an int.
  EXPECT_EQ(store.snapshot().memTotal, std::uint64_t{16} << 30);
  EXPECT_EQ(store.snapshot().uptime, 3600.5);
  EXPECT_EQ(store.snapshot().memUsed, 0u);
  EXPECT_EQ(store.snapshot().diskTotal, 0);
  EXPECT_TRUE(store.hasDiskAccess());
  EXPECT_FALSE(store.permanentDelete());
  EXPECT_FALSE(store.toast().has_value());
  EXPECT_TRUE(store.lastErrors().empty());
  EXPECT_EQ(store.totalFreed(), 123456789012);

  // The step queued at creation runs once the creator has returned to the loop.
  EXPECT_EQ(afterCreation, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(afterCreation, 1);
  // A second pass over the event loop shows that the queued step runs once and does not queue
  // itself again.
  QCoreApplication::processEvents();
  EXPECT_EQ(afterCreation, 1);

  EXPECT_EQ(clock.pendingCount(), 0u);
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

TEST_F(StoreCore, TotalFreedThatIsNotAnIntegerReadsAsZero) {
  // None of these is converted: the text is not parsed to 12345, true does not become 1 and 12.5
  // is not cut to 12.
  const std::pair<const char*, platform::defaults::Value> cases[] = {
      {"text", std::string("12345")}, {"bool", true}, {"real", 12.5}};
  for (const auto& [name, value] : cases) {
    platform::defaults::set("totalFreed", value);
    Store store(services());
    EXPECT_EQ(store.totalFreed(), 0) << name;
  }
  platform::defaults::remove("totalFreed");
  Store store(services());
  EXPECT_EQ(store.totalFreed(), 0);
}

TEST_F(StoreCore, SectionJournalsOnlyChanges) {
  Store store(services());
  QSignalSpy changed(&store, &Store::sectionChanged);
  // The store already starts on smart, so this assignment signals but journals nothing, like the
  // second cleanup. That leaves two journal lines for four signals.
  store.setSection(Section::smart);
  store.setSection(Section::cleanup);
  store.setSection(Section::cleanup);
  store.setSection(Section::updates);
  EXPECT_EQ(changed.count(), 4);  // every assignment notifies
  const auto lines = testsupport::journalEvents("open_section");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["section"], "cleanup");
  EXPECT_EQ(lines[1]["section"], "updates");
  EXPECT_EQ(store.section(), Section::updates);
}

TEST_F(StoreCore, PermanentDeleteIsStoredAndJournaledOnEveryAssignment) {
  Store store(services());  // starts off
  QSignalSpy changed(&store, &Store::permanentDeleteChanged);
  // Includes a first value equal to the starting one and a repeated true: unlike the section, this
  // setting journals assignments that change nothing.
  for (bool value : {false, true, true, false}) {
    store.setPermanentDelete(value);
    EXPECT_EQ(platform::defaults::getBool("permanentDelete"), value);
    EXPECT_EQ(store.permanentDelete(), value);
  }
  EXPECT_EQ(changed.count(), 4);
  const auto lines = testsupport::journalEvents("setting_permanent_delete");
  ASSERT_EQ(lines.size(), 4u);
  const bool expected[] = {false, true, true, false};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i]["on"], expected[i]) << i;
}

TEST_F(StoreCore, ToastGoesAwaySixSecondsAfterTheShowThatSetIt) {
  struct Case {
    const char* second;
    std::optional<std::string> at6s;  // after the first show's delay
    std::optional<std::string> at8s;  // after the second show's delay
  };
  // A is shown at 0 ms and the second text at 2000. With B, the clearing due at 6000 finds another
  // text and leaves it, and B goes at 8000. With A again, the clearing at 6000 finds its own text
  // and removes it, so the one at 8000 has nothing left to do.
  const Case cases[] = {
      {"B", "B", std::nullopt},
      {"A", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Store store(services());
    QSignalSpy changed(&store, &Store::toastChanged);
    store.show("A");
    EXPECT_EQ(store.toast(), std::optional<std::string>("A"));
    clock.advance(2000);
    store.show(c.second);
    EXPECT_EQ(store.toast(), std::optional<std::string>(c.second));
    // Brings the clock to 5999 ms, the last moment before the first clearing is due.
    clock.advance(3999);
    EXPECT_EQ(store.toast(), std::optional<std::string>(c.second)) << c.second;
    clock.advance(1);
    EXPECT_EQ(store.toast(), c.at6s) << c.second;
    clock.advance(2000);
    EXPECT_EQ(store.toast(), c.at8s) << c.second;
    EXPECT_EQ(changed.count(), 3) << c.second;  // two shows and one clearing
    EXPECT_EQ(clock.pendingCount(), 0u);
  }
  // Both rounds write to the same journal: two lines each, the repeated A included, and none for a
  // clearing.
  const auto lines = testsupport::journalEvents("message");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["text"], "A");
  EXPECT_EQ(lines[1]["text"], "B");
  EXPECT_EQ(lines[2]["text"], "A");
  EXPECT_EQ(lines[3]["text"], "A");
}

TEST_F(StoreCore, ToastOfAGoneStoreIsLeftAlone) {
  {
    Store store(services());
    store.show("Fini");
  }
  clock.advance(6000);  // the delayed clearing finds no store and does nothing
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(StoreCore, RefreshTotalFreedPublishesWhatAnotherWriterStored) {
  platform::defaults::set("totalFreed", std::int64_t{1000});
  Store store(services());
  platform::defaults::addInt("totalFreed", 500);
  // Attached after the outside write, so the single signal counted can only come from the refresh.
  QSignalSpy changed(&store, &Store::totalFreedChanged);
  store.refreshTotalFreed();
  EXPECT_EQ(store.totalFreed(), 1500);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(StoreCore, RealServicesCreateAStoreEvenWithAFifoForTheMemory) {
  std::filesystem::create_directories(Journal::dir());
  // mkfifo does not create missing parent folders. Opening a FIFO for reading normally blocks
  // until a writer opens it, and none ever does here.
  ASSERT_EQ(::mkfifo(AdvisorMemory::file().c_str(), 0600), 0);
  StoreServices s = StoreServices::real();
  Store store(s);  // a FIFO must neither block nor fail the creation
  EXPECT_TRUE(store.memory().questions.empty());
  EXPECT_TRUE(store.memory().snapshots.empty());
  EXPECT_TRUE(store.permanentDelete());  // the deletion mode is on when the default is absent
  EXPECT_EQ(store.totalFreed(), 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

}  // namespace
