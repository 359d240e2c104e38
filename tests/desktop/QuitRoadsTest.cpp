// Quitting the application: every removal road of the state object is
// awaited, a running scan is cancelled instead.
#include "shell/DesktopApp.hpp"
#include "shell/MainWindow.hpp"

#include "DesktopFixture.hpp"
#include "DesktopRun.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using desktoptest::noTray;

// Quits through the application menu once the loop runs.
int quitFromTheMenu(DesktopApp& app) {
  QTimer::singleShot(0, app.window(), [&] { app.window()->applicationMenu()->actions().last()->trigger(); });
  return desktoptest::execGuarded(app);
}

TEST(QuitRoads, APrivacyEraseAndAQuickCleanHeldAtQuitAreAwaited) {
  const struct {
    const char* name;
    std::function<void(Store&)> start;
  } roads[] = {
      {"privacy", [](Store& s) { s.cleanPrivacy({PrivacyItem{}}); }},
      {"quick clean", [](Store& s) { s.quickClean("menubar"); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    auto gate = std::make_shared<statetest::Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    desktoptest::StoreFixture f([gate, ended](StoreServices& s) {
      auto held = [gate, ended] {
        gate->wait();
        *ended = true;
        return Safety::Result{};
      };
      s.cleanPrivacy = [held](const std::vector<PrivacyItem>&) { return held(); };
      s.quickClean = [held](const std::string&) { return held(); };
    });
    DesktopApp app(*f.store, noTray());
    app.window()->setAttribute(Qt::WA_DontShowOnScreen);
    app.start();
    road.start(*f.store);
    bool waited = false;
    QObject::connect(&app, &DesktopApp::waitingForRemovals, [&] {
      waited = true;
      EXPECT_FALSE(ended->load());
      gate->open();
    });
    EXPECT_EQ(quitFromTheMenu(app), 0);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(ended->load());
  }
}

TEST(QuitRoads, QuittingDuringAJunkScanCancelsItAndEnds) {
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto sawCancel = std::make_shared<std::atomic<bool>>(false);
  desktoptest::StoreFixture f([started, sawCancel](StoreServices& s) {
    // Runs until cancelled; the deadline only turns a scan nobody cancels
    // into a failure instead of a hang.
    s.scanJunk = [started, sawCancel](const platform::Cancel& cancel) {
      *started = true;
      QDeadlineTimer guard(120'000);
      while (!cancel.cancelled() && !guard.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      *sawCancel = cancel.cancelled();
      return JunkList{JunkCategory{"caches", "Caches", "archivebox", "", {}}};
    };
  });
  auto app = std::make_unique<DesktopApp>(*f.store, noTray());
  app->window()->setAttribute(Qt::WA_DontShowOnScreen);
  app->start();
  f.store->scanJunk();
  ASSERT_TRUE(statetest::waitFor([&] { return started->load(); }));
  bool waited = false;
  QObject::connect(app.get(), &DesktopApp::waitingForRemovals, [&] { waited = true; });
  EXPECT_EQ(quitFromTheMenu(*app), 0);
  EXPECT_FALSE(waited);  // a scan is no removal
  // The program's end, in its order: the window, then the state object,
  // which returns once the scan has seen the cancel.
  app.reset();
  f.store.reset();
  EXPECT_TRUE(sawCancel->load());
  EXPECT_TRUE(testsupport::journalEvents("scan_junk").empty());
}

}  // namespace
