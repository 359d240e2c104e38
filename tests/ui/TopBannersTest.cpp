// The update banner: what it shows for each state of the updater, the
// updater's changes arriving from its own thread, the buttons, and the
// release page that opens only as an https address with a host.
#include "ui/foundation/TopBanners.hpp"

#include "state/FakeServices.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The shared updater as the banner sees it: a state, observers called from
// another thread, and records of the banner's calls.
struct FakeUpdater {
  // Guards the state, the observers and the unobserved tokens, which are reached from several
  // threads. It is not recursive, so no function here may call another that takes it while holding
  // it.
  std::mutex lock;
  Updater::State state;
  std::map<int, ui::Services::UpdateObserver> observers;
  std::vector<int> unobserved;
  std::vector<std::string> opened;
  // Atomic, because the installation is started away from the GUI thread while the test waits on
  // the count.
  std::atomic<int> installs{0};
  std::atomic<bool> installOnGuiThread{false};
  // Starts at 7 so that finding 7 among the unobserved tokens shows the banner gave back the very
  // token it received.
  int nextToken = 7;

  // The functions keep a pointer to this object, so it has to outlive the table and the banners
  // using it. The tests declare it first for that reason.
  ui::Services services() {
    ui::Services s;
    s.updateState = [this] {
      std::lock_guard<std::mutex> g(lock);
      return state;
    };
    s.observeUpdates = [this](ui::Services::UpdateObserver o) {
      std::lock_guard<std::mutex> g(lock);
      observers[nextToken] = std::move(o);
      return nextToken++;
    };
    s.unobserveUpdates = [this](int token) {
      std::lock_guard<std::mutex> g(lock);
      observers.erase(token);
      unobserved.push_back(token);
    };
    s.openURL = [this](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    return s;
  }

  // The state object whose table installs and writes `dismissed`.
  std::unique_ptr<Store> store() {
    StoreServices s = statetest::fakeServices(rec, clock);
    // Changes one flag and publishes the whole state again. The lock is released by current()
    // before publish() takes it.
    s.setUpdateDismissed = [this](bool dismissed) {
      Updater::State next = current();
      next.dismissed = dismissed;
      publish(next, false);
    };
    s.installUpdate = [this] {
      // Recorded before the count goes up: the test waits for the count and then reads this flag,
      // which in the other order might not be written yet.
      installOnGuiThread = QThread::currentThread() == qApp->thread();
      ++installs;
    };
    return std::make_unique<Store>(s);
  }

  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;

  Updater::State current() {
    std::lock_guard<std::mutex> g(lock);
    return state;
  }

  // Publishes a new state to every observer, from a thread of its own as
  // the updater's scheduler does (or from the caller's, as a write does).
  void publish(const Updater::State& next, bool otherThread = true) {
    // Observers are copied under the lock and called after it is released. One that reads the
    // state or unsubscribes during its call would otherwise wait for a lock its own thread holds.
    std::vector<ui::Services::UpdateObserver> calls;
    {
      std::lock_guard<std::mutex> g(lock);
      // Stored before anyone is told, so an observer that asks for the state gets the new one.
      state = next;
      for (auto& [token, o] : observers) calls.push_back(o);
    }
    auto run = [&] {
      for (auto& o : calls) o(next);
    };
    if (otherThread) {
      std::thread t(run);
      // Joined first, so each observer has been called; settling then lets the GUI thread take in
      // the change before the test looks at the banner.
      t.join();
      uitest::settle();
    } else {
      run();
    }
  }
};

// The build stays 200 whatever the version, so releases 2.1 and 2.2 in these tests differ in
// version and notes only.
Updater::Release release(std::string version, std::vector<std::string> notes, std::string page = "https://zelvan.example/2.0") {
  Updater::Release r;
  r.version = std::move(version);
  r.build = 200;
  r.notes = std::move(notes);
  r.page = std::move(page);
  return r;
}

// A missing label gives a text of its own, so it fails the comparison instead of crashing and is
// not mistaken for an empty label. The banner itself must not be null.
QString text(QWidget* banner, const char* name) {
  auto* label = banner->findChild<ui::ElidedLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text() : QStringLiteral("<none>");
}

void expectGoodBannerPictures(QWidget* window, const std::string& state) {
  // Each string returned is one complaint about a picture; they are reported without ending the
  // test.
  for (const std::string& p : uitest::pictures(window, "banner", state)) ADD_FAILURE() << p;
}

const std::string kLongNote =
    "Le nettoyage des caches des navigateurs est deux fois plus rapide, la carte de l'espace se met à jour en direct "
    "et l'assistant répond aussi hors ligne grâce au modèle local";

TEST(TopBanners, ShowsEachStateOfTheUpdater) {
  testsupport::TestEnv env;
  struct Case {
    std::string name;
    Updater::State state;
    bool shown;
    QString title, detail, install;
    bool installEnabled;
  };
  Updater::State none;
  // In order: the release, whether it is being installed, the error message, and whether the
  // banner was dismissed.
  Updater::State noNotes{release("2.0", {}), false, std::nullopt, false};
  Updater::State notes{release("2.0", {kLongNote, "Deuxième note"}), false, std::nullopt, false};
  // Has both a note and an error: the error must take the note's place on the detail line.
  Updater::State failed{release("2.0", {"Première note"}), false,
                        std::string("La mise à jour n'a pas pu être téléchargée."), false};
  Updater::State installing{release("2.0", {"Première note"}), true, std::nullopt, false};
  // With no version the title keeps the spaces on both sides of it, hence the two in a row
  // expected below. The ampersand in the note must come through as written.
  Updater::State emptyVersion{release("", {"Note & détails"}), false, std::nullopt, false};
  // Same release and note as the shown case, so the dismissed flag alone accounts for the hidden
  // banner.
  Updater::State closed = notes;
  closed.dismissed = true;
  const std::vector<Case> cases = {
      {"none", none, false, {}, {}, {}, false},
      {"closed", closed, false, {}, {}, {}, false},
      {"no-notes", noNotes, true, "Zelvan Clean 2.0 est disponible", "", "Mettre à jour", true},
      {"notes", notes, true, "Zelvan Clean 2.0 est disponible", QString::fromStdString(kLongNote), "Mettre à jour",
       true},
      {"error", failed, true, "Zelvan Clean 2.0 est disponible", "La mise à jour n'a pas pu être téléchargée.",
       "Mettre à jour", true},
      {"installing", installing, true, "Zelvan Clean 2.0 est disponible", "Première note", "Installation…", false},
      {"empty-version", emptyVersion, true, "Zelvan Clean  est disponible", "Note & détails", "Mettre à jour", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of declaration matters: the window goes first, then the store and the services,
    // and the updater last, so the banner can still unsubscribe when it is destroyed.
    FakeUpdater fake;
    fake.state = c.state;
    ui::ScopedServices scoped(fake.services());
    auto store = fake.store();
    auto* banners = new ui::TopBanners(*store);
    auto window = uitest::window(banners);
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    EXPECT_EQ(banners->isVisible(), c.shown);
    EXPECT_EQ(banners->updateBanner() != nullptr, c.shown);
    if (!c.shown) {
      // Hidden, it takes no room in the column.
      EXPECT_TRUE(banners->isHidden());
      continue;
    }
    QWidget* banner = banners->updateBanner();
    EXPECT_EQ(text(banner, "title"), c.title);
    EXPECT_EQ(text(banner, "detail"), c.detail);
    auto* install = banner->findChild<QPushButton*>(QStringLiteral("install"));
    auto* news = banner->findChild<QPushButton*>(QStringLiteral("news"));
    auto* close = banner->findChild<QToolButton*>(QStringLiteral("close"));
    // Stops here if a button is missing, since the pointers are used just below.
    ASSERT_TRUE(install && news && close);
    EXPECT_EQ(install->text(), c.install);
    EXPECT_EQ(install->isEnabled(), c.installEnabled);
    // Only the install button is disabled during an installation; the news and the closing stay
    // available in each shown state.
    EXPECT_TRUE(news->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(news->text(), QStringLiteral("Nouveautés"));
    // One line: a long note is cut with "…".
    auto* detail = banner->findChild<ui::ElidedLabel*>(QStringLiteral("detail"));
    // Only the long note is too wide for the line; the other details, the error included, must fit
    // uncut.
    EXPECT_EQ(detail->isElided(), c.name == "notes");
    expectGoodBannerPictures(window.get(), c.name);
  }
}

TEST(TopBanners, FollowsTheUpdaterFromItsThreadUntilClosed) {
  testsupport::TestEnv env;
  FakeUpdater fake;
  ui::ScopedServices scoped(fake.services());
  auto store = fake.store();
  auto* banners = new ui::TopBanners(*store);
  auto window = uitest::window(banners);
  uitest::render(window.get(), uitest::kWindowSizes[0]);
  EXPECT_FALSE(banners->isVisible());

  // A check finds a release.
  fake.publish({release("2.1", {"Plus rapide"}), false, std::nullopt, false});
  ASSERT_NE(banners->updateBanner(), nullptr);
  EXPECT_TRUE(banners->isVisible());
  EXPECT_EQ(text(banners->updateBanner(), "detail"), QStringLiteral("Plus rapide"));

  // The installation fails: the message shows; trying again brings the note back.
  fake.publish({release("2.1", {"Plus rapide"}), false, std::string("Signature refusée."), false});
  EXPECT_EQ(text(banners->updateBanner(), "detail"), QStringLiteral("Signature refusée."));
  auto* install = banners->updateBanner()->findChild<QPushButton*>(QStringLiteral("install"));
  ASSERT_NE(install, nullptr);
  install->click();
  // The call comes from another thread, so its arrival is waited for. The wait ends at the first
  // installation; the minute is only the limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.installs == 1; }, 60000));
  EXPECT_FALSE(fake.installOnGuiThread);
  // The fake installation changes no state by itself, so the test publishes what the updater
  // would: installing, with the error cleared.
  fake.publish({release("2.1", {"Plus rapide"}), true, std::nullopt, false});
  EXPECT_EQ(text(banners->updateBanner(), "detail"), QStringLiteral("Plus rapide"));
  // Looked up again instead of reusing the earlier pointer, since a new state may have replaced
  // the banner's buttons.
  install = banners->updateBanner()->findChild<QPushButton*>(QStringLiteral("install"));
  EXPECT_EQ(install->text(), QStringLiteral("Installation…"));
  EXPECT_FALSE(install->isEnabled());

  // Closing writes dismissed; the banner stays hidden whatever later checks publish.
  banners->updateBanner()->findChild<QToolButton*>(QStringLiteral("close"))->click();
  uitest::settle();
  // The click travels through the store to setUpdateDismissed, which publishes the flag back to
  // the banner on the same thread.
  EXPECT_TRUE(fake.current().dismissed);
  EXPECT_EQ(banners->updateBanner(), nullptr);
  EXPECT_FALSE(banners->isVisible());
  // Publishing replaces the whole state, so the later release carries the dismissed flag with it.
  // A newer version alone must not bring the banner back.
  fake.publish({release("2.2", {"Encore plus rapide"}), false, std::nullopt, true});
  EXPECT_EQ(banners->updateBanner(), nullptr);
  EXPECT_EQ(fake.installs, 1);
}

TEST(TopBanners, EndsItsSubscriptionAndDropsLateChanges) {
  testsupport::TestEnv env;
  FakeUpdater fake;
  ui::ScopedServices scoped(fake.services());
  ui::Services::UpdateObserver late;
  auto store = fake.store();
  {
    // On the stack, so the end of this block destroys it and with it the subscription.
    ui::TopBanners banners(*store);
    ASSERT_EQ(fake.observers.size(), 1u);
    // This copy survives the unsubscription, as a call already under way in the updater's thread
    // would.
    late = fake.observers.begin()->second;
  }
  EXPECT_TRUE(fake.observers.empty());
  // Exactly one entry: the token is given back once, not twice.
  EXPECT_EQ(fake.unobserved, std::vector<int>{7});
  // A change already on its way when the banner went: dropped on arrival.
  std::thread t([&] { late({release("3.0", {}), false, std::nullopt, false}); });
  t.join();
  uitest::settle();
  // Reaching this point is the check: the late call and the events after it went by without
  // touching the destroyed banner.
  SUCCEED();
}

TEST(TopBanners, OpensOnlyHttpsPagesWithAHost) {
  testsupport::TestEnv env;
  const std::vector<std::pair<std::string, bool>> pages = {
      {"https://zelvan.example/releases/2.0", true},
      {"https://zelvan.example/notes?v=2&lang=fr", true},
      {"HTTPS://zelvan.example/notes", false},
      {"https://:443/notes", false},
      {"https://@/notes", false},
      {"http://zelvan.example/releases/2.0", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zelvan-action://dns", false},
      {"https://", false},
      {"https:///chemin", false},
      {"https//zelvan.example", false},
      {"", false},
      {"pas une adresse", false},
  };
  for (const auto& [page, opens] : pages) {
    SCOPED_TRACE(page);
    FakeUpdater fake;
    fake.state = {release("2.0", {"Note"}, page), false, std::nullopt, false};
    ui::ScopedServices scoped(fake.services());
    auto store = fake.store();
    ui::TopBanners banners(*store);
    // The banner appears whatever the page's address is; the address matters only when the news
    // button is clicked.
    ASSERT_NE(banners.updateBanner(), nullptr);
    banners.updateBanner()->findChild<QPushButton*>(QStringLiteral("news"))->click();
    // Must hold before going on, as the next line reads the first opened address.
    ASSERT_EQ(fake.opened.size(), opens ? 1u : 0u);
    if (opens) EXPECT_EQ(QUrl(QString::fromStdString(fake.opened[0])).host(), QStringLiteral("zelvan.example"));
  }
}

}  // namespace

namespace {

TEST(TopBanners, TheRealTableReachesTheSharedUpdater) {
  testsupport::TestEnv env;
  const ui::Services real = ui::Services::real();
  const StoreServices writes = StoreServices::real();
  ASSERT_TRUE(real.observeUpdates && real.unobserveUpdates && writes.setUpdateDismissed);
  std::vector<bool> seen;
  // The observer writes into a local vector, so it has to be removed before the test ends; the
  // updater it is registered with is shared and outlives the test.
  const int token = real.observeUpdates([&](const Updater::State& s) { seen.push_back(s.dismissed); });
  writes.setUpdateDismissed(true);
  writes.setUpdateDismissed(false);
  real.unobserveUpdates(token);
  // Written after unsubscribing, so it must add nothing to the list.
  writes.setUpdateDismissed(false);
  // Compared without waiting: each write has to reach the observer before it returns. Two entries
  // also mean that subscribing made no call of its own.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  // The updater is shared by the whole process, so the flag must be left cleared for the tests
  // that follow.
  EXPECT_FALSE(Updater::shared().state().dismissed);
}

}  // namespace
