// The automation card: its switches start from the services' answers, the
// weekly switch writes through the state object before its handler returns,
// the log-in switch writes through it from a worker, and a log-in change that
// did not take shows off on the next card.
#include "state/FakeServices.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/AutomationCard.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"

#include <QCoreApplication>
#include "state/Work.hpp"
#include "state/StoreServices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The shell's two services, faked: the weekly agent is a file in the home,
// the log-in item a flag that a failing desktop leaves as it was.
struct FakeAutomation {
  std::string agent;
  std::atomic<bool> loginItem{false};
  std::atomic<bool> loginWorks{true};
  std::atomic<int> reads{0};
  std::mutex mutex;
  std::vector<std::pair<bool, std::thread::id>> autoCalls;
  std::vector<std::pair<bool, std::thread::id>> loginCalls;
  std::vector<std::thread::id> readThreads;

  // The reads, through the interface's table.
  ui::Services services() {
    ui::Services s = ui::Services::real();
    s.autoCleanEnabled = [this] { return fs::exists(agent); };
    s.launchAtLoginEnabled = [this] {
      {
        std::lock_guard lock(mutex);
        readThreads.push_back(std::this_thread::get_id());
      }
      ++reads;
      return loginItem.load();
    };
    return s;
  }

  // The writes, through the state object's table.
  std::unique_ptr<Store> store() {
    StoreServices s = statetest::fakeServices(rec, clock);
    s.setAutoClean = [this](bool on) {
      {
        std::lock_guard lock(mutex);
        autoCalls.emplace_back(on, std::this_thread::get_id());
      }
      if (on) {
        fs::create_directories(fs::path(agent).parent_path());
        std::ofstream(agent) << "<plist/>";
      } else {
        fs::remove(agent);
      }
    };
    s.setLaunchAtLogin = [this](bool on) {
      if (loginWorks) loginItem = on;
      std::lock_guard lock(mutex);
      loginCalls.emplace_back(on, std::this_thread::get_id());
    };
    return std::make_unique<Store>(s);
  }

  // Returns once `count` log-in writes have been made.
  void awaitLoginWrites(std::size_t count) {
    statetest::waitFor([&] {
      std::lock_guard lock(mutex);
      return loginCalls.size() >= count;
    });
  }

  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
};

// Lets the workers end and their answers reach the card.
void drain() {
  work::shared().waitForDone();
  uitest::settle();
}

TEST(AutomationCard, SwitchesStartFromTheAgentFileAndTheLogInItem) {
  const struct {
    bool agent, loginItem;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.agent) + " " + std::to_string(c.loginItem));
    testsupport::TestEnv env;
    FakeAutomation fake;
    fake.agent = env.inHome("Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist");
    if (c.agent) {
      fs::create_directories(fs::path(fake.agent).parent_path());
      std::ofstream(fake.agent) << "<plist/>";
    }
    fake.loginItem = c.loginItem;
    ui::ScopedServices scoped(fake.services());
    auto store = fake.store();

    ui::AutomationCard card(*store);
    EXPECT_EQ(card.autoCleanSwitch()->isChecked(), c.agent);
    EXPECT_FALSE(card.launchAtLoginSwitch()->isChecked());  // until the answer
    card.appeared();
    drain();
    EXPECT_EQ(card.launchAtLoginSwitch()->isChecked(), c.loginItem);
    card.appeared();  // once per card
    drain();
    EXPECT_EQ(fake.reads.load(), 1);
    ASSERT_EQ(fake.readThreads.size(), 1u);
    EXPECT_NE(fake.readThreads[0], std::this_thread::get_id());
    // The answer moves the switch without writing anything.
    EXPECT_TRUE(fake.loginCalls.empty());
    EXPECT_TRUE(fake.autoCalls.empty());
  }
}

// Registering the weekly job runs the service manager: a worker does it,
// the changes in the order the user made them, and a card made meanwhile
// shows the last one asked for.
TEST(AutomationCard, TheWeeklySwitchWritesOnAWorkerInOrder) {
  testsupport::TestEnv env;
  FakeAutomation fake;
  fake.agent = env.inHome("Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist");
  ui::ScopedServices scoped(fake.services());
  auto store = fake.store();
  ui::AutomationCard card(*store);

  card.autoCleanSwitch()->click();
  EXPECT_TRUE(card.autoCleanSwitch()->isChecked());
  card.autoCleanSwitch()->click();
  EXPECT_FALSE(card.autoCleanSwitch()->isChecked());
  card.autoCleanSwitch()->click();
  EXPECT_TRUE(ui::AutomationCard(*store).autoCleanSwitch()->isChecked());
  ASSERT_TRUE(statetest::waitFor([&] { return !store->autoCleanPending().has_value(); }));
  EXPECT_TRUE(fs::exists(fake.agent));
  EXPECT_TRUE(ui::AutomationCard(*store).autoCleanSwitch()->isChecked());
  std::lock_guard lock(fake.mutex);
  ASSERT_EQ(fake.autoCalls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fake.autoCalls[i].first, i != 1);
    EXPECT_NE(fake.autoCalls[i].second, std::this_thread::get_id());
  }
}

TEST(AutomationCard, AFailingLogInSwitchStaysOnAndTheNextCardShowsItOff) {
  testsupport::TestEnv env;
  FakeAutomation fake;
  fake.agent = env.inHome("Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist");
  fake.loginWorks = false;  // the desktop refuses
  ui::ScopedServices scoped(fake.services());
  auto store = fake.store();
  {
    ui::AutomationCard card(*store);
    card.appeared();
    drain();
    card.launchAtLoginSwitch()->click();
    EXPECT_TRUE(card.launchAtLoginSwitch()->isChecked());
    fake.awaitLoginWrites(1);
    drain();
    EXPECT_TRUE(card.launchAtLoginSwitch()->isChecked());
    ASSERT_EQ(fake.loginCalls.size(), 1u);
    EXPECT_TRUE(fake.loginCalls[0].first);
    EXPECT_NE(fake.loginCalls[0].second, std::this_thread::get_id());
  }
  ui::AutomationCard next(*store);
  next.appeared();
  drain();
  EXPECT_FALSE(next.launchAtLoginSwitch()->isChecked());

  // A desktop that takes it: the next card shows it on.
  fake.loginWorks = true;
  next.launchAtLoginSwitch()->click();
  fake.awaitLoginWrites(2);
  drain();
  ui::AutomationCard third(*store);
  third.appeared();
  drain();
  EXPECT_TRUE(third.launchAtLoginSwitch()->isChecked());
}

TEST(AutomationCard, APictureAsksNothing) {
  testsupport::TestEnv env;
  FakeAutomation fake;
  fake.agent = env.inHome("Library/LaunchAgents/com.tovarek.zelvanclean.autoclean.plist");
  fake.loginItem = true;
  ui::ScopedServices scoped(fake.services());
  auto store = fake.store();
  auto* card = new ui::AutomationCard(*store);
  auto window = uitest::window(card);
  EXPECT_TRUE(uitest::pictures(window.get(), "automation", "off").empty());
  drain();
  EXPECT_EQ(fake.reads.load(), 0);
  card->appeared();
  drain();
  card->autoCleanSwitch()->click();
  EXPECT_TRUE(uitest::pictures(window.get(), "automation", "on").empty());
}

}  // namespace
