// The graphical application's life: start with or without a tray, the
// hidden start, the one orderly quit, and one instance per user.
#include "shell/DesktopApp.hpp"
#include "shell/MainWindow.hpp"
#include "shell/SingleInstance.hpp"

#include "DesktopFixture.hpp"
#include "DesktopRun.hpp"
#include "state/Store.hpp"
#include "support/RunProgram.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"
#include "platform/Defaults.hpp"
#include "ui/foundation/OnboardingView.hpp"
#include "ui/foundation/RootView.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using testsupport::TestEnv;

// A state object on fake services; removals are held at `gate` when set.
struct Fixture {
  // Must stay declared before base: members are initialised in declaration order, and the lambda
  // given to base copies this pointer.
  std::shared_ptr<statetest::Gate> gate;
  desktoptest::StoreFixture base;
  TestEnv& env = base.env;
  std::unique_ptr<Store>& store = base.store;

  explicit Fixture(bool holdRemovals = false)
      : gate(holdRemovals ? std::make_shared<statetest::Gate>() : nullptr),
        base([g = gate](StoreServices& services) {
          // Without a gate the fake trash service stays in place, so removals aren't held.
          if (!g) return;
          services.trash = [g](const std::vector<Safety::Item>& items) {
            // Blocks the removal until the test opens the gate, then reports all items as moved
            // without touching a file.
            g->wait();
            Safety::Result result;
            result.moved = static_cast<int>(items.size());
            return result;
          };
        }) {}
};

using desktoptest::execGuarded;
using desktoptest::noTray;

// With this attribute Qt treats the window as shown, so isVisible works, but nothing appears on
// screen. It has to be set before start, which may show the window.
void hideOnScreen(DesktopApp& app) { app.window()->setAttribute(Qt::WA_DontShowOnScreen); }

TEST(DesktopApp, WithoutATrayClosingTheWindowEndsTheApplication) {
  Fixture f;
  DesktopApp app(*f.store, noTray());
  hideOnScreen(app);
  app.start();
  EXPECT_TRUE(app.window()->isVisible());
  EXPECT_EQ(app.extra(), nullptr);
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  // Queued so that the close happens once the loop is running; closing earlier would come before
  // there was a loop to end.
  QTimer::singleShot(0, app.window(), [&] { app.window()->close(); });
  EXPECT_EQ(execGuarded(app), 0);
  EXPECT_FALSE(app.window()->isVisible());
  EXPECT_EQ(testsupport::journalEvents("app_launch").size(), 1u);
}

TEST(DesktopApp, AHiddenStartWithoutATrayShowsTheWindowAfterTheGrace) {
  Fixture f;
  DesktopApp::Options options = noTray(true);
  options.trayGraceMs = 50;
  options.trayPollMs = 10;
  DesktopApp app(*f.store, options);
  hideOnScreen(app);
  app.start();
  EXPECT_FALSE(app.window()->isVisible());
  ASSERT_TRUE(statetest::waitFor([&] { return app.window()->isVisible(); }));
  EXPECT_EQ(testsupport::journalEvents("app_launch").size(), 1u);
}

TEST(DesktopApp, AHiddenStartTakesATrayThatAppearsAndShowsNoWindow) {
  Fixture f;
  int looks = 0;
  DesktopApp::Options options;
  options.hidden = true;
  // An hour of grace can't run out during the test, so the tray found on the third look is what
  // ends the waiting.
  options.trayGraceMs = 3'600'000;
  options.trayPollMs = 10;
  options.trayAvailable = [&looks] { return ++looks >= 3; };
  DesktopApp app(*f.store, options);
  hideOnScreen(app);
  app.start();
  ASSERT_TRUE(statetest::waitFor([&] { return app.extra() != nullptr; }));
  EXPECT_FALSE(app.window()->isVisible());
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  EXPECT_TRUE(testsupport::journalEvents("app_launch").empty());
  // This flag belongs to the whole process and the tray start cleared it. It is set again for the
  // tests that follow.
  QApplication::setQuitOnLastWindowClosed(true);
}

TEST(DesktopApp, QuitWaitsForARunningRemovalToReachItsLastLine) {
  // Through the menu and through a stop signal (posted from another thread).
  for (bool bySignal : {false, true}) {
    Fixture f(true);
    DesktopApp app(*f.store, noTray());
    hideOnScreen(app);
    app.start();
    Safety::Item item;
    item.path = f.env.inHome("cache/file");
    item.size = 10;
    // The removal starts and then stays blocked at the gate, so it is still running when the quit
    // is asked for.
    f.store->clean({item}, "test");
    bool waited = false;
    // The gate opens from this signal and nowhere else. The removal therefore can't finish before
    // the application has begun to wait for it, which is what the missing "clean_done" line
    // confirms.
    QObject::connect(&app, &DesktopApp::waitingForRemovals, [&] {
      waited = true;
      EXPECT_TRUE(testsupport::journalEvents("clean_done").empty());
      f.gate->open();
    });
    std::thread stopper;
    QTimer::singleShot(0, [&] {
      if (bySignal) {
        stopper = std::thread([] { DesktopApp::stopRequested(SIGTERM); });
      } else {
        app.window()->applicationMenu()->actions().last()->trigger();
      }
    });
    EXPECT_EQ(execGuarded(app), 0);
    // Only the signal pass starts this thread. Destroying a std::thread that is still joinable
    // would end the whole program.
    if (stopper.joinable()) stopper.join();
    EXPECT_TRUE(waited) << bySignal;
    // The batch is whole: its start line, then its end line.
    const auto names = testsupport::eventNames(testsupport::journalRecords());
    const auto started = std::find(names.begin(), names.end(), "clean_start");
    ASSERT_NE(started, names.end()) << bySignal;
    // Searching from the start line onward checks the order of the two lines as well as their
    // presence.
    EXPECT_NE(std::find(started, names.end(), "clean_done"), names.end()) << bySignal;
    EXPECT_FALSE(app.window()->isVisible());
  }
}

TEST(DesktopApp, OnAFreshHomeTheSheetComesOverTheShownWindowAndCtrlQQuitsFromIt) {
  Fixture f;
  DesktopApp app(*f.store, noTray());
  // The window is really shown in this test, without hideOnScreen, because it checks exposure and
  // which window is active.
  app.start();
  ui::RootView* root = app.window()->rootView();
  bool sawSheet = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ui::OnboardingView* sheet = root->onboarding();
    if (sheet == nullptr || QApplication::activeWindow() != sheet || sawSheet) return;
    // Set before processEvents below, which can fire this same timer again; the flag makes that
    // nested call return at once.
    sawSheet = true;
    EXPECT_TRUE(app.window()->windowHandle()->isExposed());
    // Asked to show the window again (a second start): the sheet stays in front.
    app.openMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), sheet);
    // The key goes to the widget with focus inside the sheet, to show that the shortcut works
    // while the sheet covers the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  });
  poll.start(20);
  EXPECT_EQ(execGuarded(app), 0);
  EXPECT_TRUE(sawSheet);
  // Quitting from the sheet must not record it as completed, so the setting stays absent rather
  // than false.
  EXPECT_EQ(platform::defaults::getBool("onboarded"), std::nullopt);
}

TEST(DesktopApp, ASecondStartShowsTheFirstWindowAndLeaves) {
  Fixture f;
  // The server name is built from this folder, so it must be set before claim and be the same for
  // the started program.
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", f.env.base());
  // Meant for the started program, since this process already has its QApplication.
  testsupport::ScopedEnv platformName("QT_QPA_PLATFORM", std::string("offscreen"));
  SingleInstance first;
  ASSERT_TRUE(first.claim());
  DesktopApp::Options options = noTray(true);
  // With an hour of grace and no tray, the window can't appear by itself in time; the second
  // start's request has to bring it up.
  options.trayGraceMs = 3'600'000;
  DesktopApp app(*f.store, options);
  hideOnScreen(app);
  QObject::connect(&first, &SingleInstance::showRequested, &app, &DesktopApp::openMainWindow);
  app.start();
  ASSERT_FALSE(app.window()->isVisible());

  std::atomic<bool> done{false};
  testsupport::RunResult second;
  // Runs the second program on another thread, leaving this one free to answer its request.
  std::thread child([&] {
    second = testsupport::runProgram(ZELVAN_EXE, "", f.env.base(), 60);
    done = true;
  });
  const bool ended = statetest::waitFor([&] { return done.load(); });
  // Joined before the assertion, which would otherwise leave the test with a joinable thread. The
  // join also makes it correct to read second afterwards.
  child.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "");
  ASSERT_TRUE(statetest::waitFor([&] { return app.window()->isVisible(); }));
  EXPECT_EQ(testsupport::journalEvents("app_launch").size(), 1u);
}

TEST(DesktopApp, TheServerNameIsTheUsersOwn) {
  TestEnv env;
  {
    // The inner block ends this setting before the fallback below is tried. For user 1000 the name
    // here ends in "/zelvanclean-1000"; the fallback repeats it, as folder and then as file.
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", env.base());
    EXPECT_EQ(SingleInstance::serverName(), QString::fromStdString(env.base()) + "/zelvanclean-" +
                                                QString::number(::getuid()));
  }
  // Without one: a private folder of the user's in the temporary folder.
  testsupport::ScopedEnv tmp("TMPDIR", env.base());
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  const QString name = "zelvanclean-" + QString::number(::getuid());
  EXPECT_EQ(SingleInstance::serverName(), QString::fromStdString(env.base()) + "/" + name + "/" + name);
}

TEST(DesktopApp, TheActivationSourceCallsOnActivationOnly) {
  QObject context;
  int calls = 0;
  DesktopApp::activationSource()(&context, [&calls] { ++calls; });
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The signals are emitted by hand, so no real window has to gain focus. Becoming inactive must
  // leave the count at zero for the total of one to hold.
  emit app->applicationStateChanged(Qt::ApplicationInactive);
  emit app->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(calls, 1);
}

}  // namespace
