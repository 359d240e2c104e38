// The updates screen: its three forms, the tools card, the upgrades and
// their messages, and the look-up of a cask's application.
#include <nlohmann/json.hpp>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <QPushButton>

#include "AppsScreensFixture.hpp"
#include "ui/screens/UpdatesView.hpp"
#include "state/StoreServices.hpp"

namespace {

// Versions are fixed at 1.0 and 2.0, which is where the "1.0 → 2.0" of the expected rows comes
// from. The application path is left out unless a test needs one.
UpdateItem update(const std::string& name, UpdateItem::Source source, std::optional<std::string> app = {}) {
  UpdateItem u;
  u.name = name;
  u.installed = "1.0";
  u.latest = "2.0";
  u.source = source;
  u.appURL = std::move(app);
  return u;
}

// Replaces the upgrade, the Homebrew look-up, the tool runs and the question whether a link can be
// opened. The replacements capture `this` and read the members below when they are called, so a
// test can change an answer or a gate after the store exists. Work that blocks on a gate must run
// off the interface thread, or the test could not go on to open it.
class UpdatesViewTest : public appstest::ScreenTest {
 protected:
  UpdatesViewTest() {
    storeTable = [this](StoreServices& s) {
      s.upgrade = [this](const UpdateItem& item) {
        rec->note("upgrade " + item.name);
        // Noted before the wait, so a test can await the call and then look at the screen while
        // the upgrade is still held.
        if (upgradeGate) upgradeGate->wait();
        // The text claims success whatever upgradeOk says; the flag alone makes an upgrade fail.
        return std::pair<bool, std::string>{upgradeOk, "« " + item.name + " » mis à jour en 2.0."};
      };
      s.brew = [this] {
        if (brewGate) brewGate->wait();
        return brew;
      };
      s.runTool = [this](const std::string& exe, const std::vector<std::string>& args) {
        // Program and arguments are joined with spaces into one string, such as "run
        // /opt/homebrew/bin/brew upgrade --formula", which tests count by its full text.
        std::string call = "run " + exe;
        for (const auto& a : args) call += " " + a;
        rec->note(call);
        return tool;
      };
    };
    // No application is found by default, so casks do not depend on what the machine running the
    // tests has installed.
    table.applicationEntries = [] { return std::vector<std::string>{}; };
    table.canOpenURL = [this](const std::string& url, const platform::Cancel&) {
      // The desktop is asked by programs it runs: never on the interface thread.
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) askedOnInterfaceThread = true;
      // The list is filled from a worker and read by the test, hence the lock; the thread flag is
      // atomic for the same reason.
      std::lock_guard lock(askedLock);
      asked.push_back(url);
      return storeHere;
    };
  }

  // The list is set before a view exists, so the screen is built from it directly and no check for
  // updates is needed.
  Store& holding(UpdateList updates) {
    Store& s = makeStore();
    s.setUpdates(std::move(updates));
    return s;
  }

  std::shared_ptr<statetest::Gate> upgradeGate;
  std::shared_ptr<statetest::Gate> brewGate;
  bool upgradeOk = true;
  std::optional<std::string> brew;
  ToolActions::PerformResult tool;
  bool storeHere = true;  // an App Store on this machine
  std::vector<std::string> asked;
  std::mutex askedLock;
  std::atomic<bool> askedOnInterfaceThread{false};
};

// Takes one view through its three forms in turn: searching, up to date, and a list. The App Store
// card is absent during the search and comes back with the result.
TEST_F(UpdatesViewTest, TheThreeForms) {
  // Searching an empty list.
  auto gate = statetest::hold(fakes, "feedUpdates");
  Store& s = makeStore();
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  view->appeared();
  statetest::awaitCalls(rec, "feedUpdates");
  EXPECT_TRUE(appstest::shows(view, "Recherche des nouvelles versions…"));
  EXPECT_FALSE(appstest::shows(view, "Applis de l'App Store"));
  EXPECT_TRUE(view->checkButton()->busy());
  EXPECT_TRUE(uitest::pictures(window.get(), "updates", "searching").empty());
  gate->open();
  statetest::waitFor([&] { return !s.checkingUpdates(); });

  // Up to date.
  EXPECT_TRUE(appstest::shows(view, "Tout est à jour."));
  EXPECT_TRUE(appstest::shows(view, "Applis de l'App Store"));
  appstest::drain();  // whether the store can be opened is asked by a worker
  EXPECT_TRUE(uitest::pictures(window.get(), "updates", "up-to-date").empty());
  appstest::button(view, QStringLiteral("Ouvrir l'App Store"))->click();
  EXPECT_EQ(opened, std::vector<std::string>{"macappstore://showUpdatesPage"});

  // A list.
  s.setUpdates({update("Firefox", UpdateItem::Source::cask),
                update("Notes", UpdateItem::Source::sparkle, "/x/Notes.app"),
                update("wget", UpdateItem::Source::formula)});
  EXPECT_FALSE(appstest::shows(view, "Tout est à jour."));
  EXPECT_TRUE(appstest::shows(view, "Firefox"));
  EXPECT_TRUE(appstest::shows(view, "1.0 → 2.0 · Appli Homebrew"));
  EXPECT_TRUE(appstest::shows(view, "1.0 → 2.0 · Mise à jour intégrée"));
  EXPECT_TRUE(appstest::shows(view, "1 outil Homebrew en retard"));
  // Two buttons for three updates: the formula has none of its own and is counted in the tools
  // card.
  EXPECT_EQ(appstest::buttons(view, QStringLiteral("Mettre à jour")).size(), 2u);
}

// The App Store card keeps its words everywhere; its button only where the
// store can be opened.
TEST_F(UpdatesViewTest, TheAppStoreButtonOnlyWhereTheStoreExists) {
  // The card's words are checked before the worker has answered, its button after drain(), because
  // the button depends on that answer.
  for (bool here : {true, false}) {
    SCOPED_TRACE(here);
    // Must be set before the view is built, since the question may be asked from then on.
    storeHere = here;
    asked.clear();
    Store& s = holding({});
    auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
    EXPECT_TRUE(appstest::shows(view, "Applis de l'App Store"));
    appstest::drain();
    EXPECT_EQ(appstest::buttons(view, QStringLiteral("Ouvrir l'App Store")).size(), here ? 1u : 0u);
    std::lock_guard lock(askedLock);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "macappstore://showUpdatesPage");
    EXPECT_FALSE(askedOnInterfaceThread);
    if (!here) EXPECT_TRUE(uitest::pictures(window.get(), "updates", "no-store").empty());
  }
}

// With formulae alone there are updates but no rows with a button, so the screen must not claim
// that everything is up to date. The tools start folded: the names exist as widgets only while the
// card is open.
TEST_F(UpdatesViewTest, FormulaeOnlyShowTheFoldedToolsCardAndTheAppStoreCard) {
  Store& s = holding({update("git", UpdateItem::Source::formula), update("jq", UpdateItem::Source::formula),
                      update("node", UpdateItem::Source::formula)});
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  EXPECT_FALSE(appstest::shows(view, "Tout est à jour."));
  EXPECT_TRUE(appstest::buttons(view, QStringLiteral("Mettre à jour")).empty());
  EXPECT_TRUE(appstest::shows(view, "3 outils Homebrew en retard"));
  EXPECT_TRUE(appstest::shows(view, "Applis de l'App Store"));
  EXPECT_TRUE(view->findChildren<QLabel*>(QStringLiteral("toolName")).isEmpty());

  // The button rebuilds the list that holds it.
  QAbstractButton* show = appstest::button(view, QStringLiteral("Voir"));
  // Deleting the button while its own click is being delivered would leave Qt working on a dead
  // object. The helper checks that it survives its signals; afterwards `show` is not used again,
  // and buttons are looked up afresh.
  EXPECT_TRUE(appstest::outlivesItsSignals(show, [show] { appstest::clickWithTheMouse(show); }));
  EXPECT_TRUE(view->showTools());
  auto names = view->findChildren<QLabel*>(QStringLiteral("toolName"));
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0]->text(), QStringLiteral("git"));
  EXPECT_NE(appstest::button(view, QStringLiteral("Masquer")), nullptr);
  EXPECT_TRUE(uitest::pictures(window.get(), "updates", "tools-open").empty());
  appstest::button(view, QStringLiteral("Masquer"))->click();
  EXPECT_TRUE(view->findChildren<QLabel*>(QStringLiteral("toolName")).isEmpty());
}

// One upgrade at a time: while Firefox is held at the gate, the other upgrade buttons are
// disabled, but unfolding the tools and checking again remain possible. After success the cask
// leaves the list, while an in-app update stays.
TEST_F(UpdatesViewTest, AnyUpgradeDisablesEveryUpgradeButtonAndASuccessfulCaskLeaves) {
  upgradeGate = std::make_shared<statetest::Gate>();
  Store& s =
      holding({update("Firefox", UpdateItem::Source::cask), update("Notes", UpdateItem::Source::sparkle, "/x/N.app"),
               update("wget", UpdateItem::Source::formula)});
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  QAbstractButton* firefox = appstest::buttons(view, QStringLiteral("Mettre à jour")).front();
  EXPECT_TRUE(appstest::outlivesItsSignals(firefox, [firefox] { appstest::clickWithTheMouse(firefox); }));
  statetest::awaitCalls(rec, "upgrade Firefox");
  // The key is the source's label followed directly by the name, "Appli Homebrew" + "Firefox", so
  // items of the same name from two sources stay apart.
  EXPECT_EQ(view->busy(), std::set<std::string>{"Appli HomebrewFirefox"});
  // The button of the running item changes its text to "…", so it is not among those found under
  // the usual label.
  auto running = appstest::buttons(view, QStringLiteral("…"));
  ASSERT_EQ(running.size(), 1u);
  EXPECT_FALSE(running[0]->isEnabled());
  for (auto* b : appstest::buttons(view, QStringLiteral("Mettre à jour"))) EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(appstest::button(view, QStringLiteral("Tout mettre à jour"))->isEnabled());
  EXPECT_TRUE(appstest::button(view, QStringLiteral("Voir"))->isEnabled());
  EXPECT_TRUE(view->checkButton()->isEnabled());
  EXPECT_TRUE(uitest::pictures(window.get(), "updates", "upgrading").empty());

  upgradeGate->open();
  statetest::waitFor([&] { return view->busy().empty(); });
  EXPECT_EQ(s.toast(), std::optional<std::string>("« Firefox » mis à jour en 2.0."));
  ASSERT_EQ(s.updates().size(), 2u);
  EXPECT_EQ(s.updates()[0].name, "Notes");

  // An in-app update stays after its button was used.
  upgradeGate.reset();
  // Firefox has left, so Notes now has the first button. With the gate gone, its upgrade runs
  // straight through.
  appstest::buttons(view, QStringLiteral("Mettre à jour")).front()->click();
  // An empty busy set alone could also describe the moment before the upgrade; the recorded call
  // proves that it ran.
  statetest::waitFor([&] { return view->busy().empty() && rec->count("upgrade Notes") == 1; });
  appstest::drain();
  EXPECT_EQ(s.updates().size(), 2u);
}

// The failure is given by the flag alone. Draining before the count lets a late removal from the
// list show up.
TEST_F(UpdatesViewTest, AFailedUpgradeKeepsTheItem) {
  upgradeOk = false;
  Store& s = holding({update("Firefox", UpdateItem::Source::cask)});
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  view->upgrade(s.updates().front());
  statetest::waitFor([&] { return view->busy().empty(); });
  appstest::drain();
  EXPECT_EQ(s.updates().size(), 1u);
}

// The toast and the journal differ on success: the user reads a fixed sentence, the journal keeps
// the raw output. On failure both carry the output, or the notice that Homebrew was not found. A
// long failure text keeps its last 160 characters: of 200 x and "Error", 205 in all, 155 x and
// "Error" remain.
TEST_F(UpdatesViewTest, UpgradingAllToolsSaysWhatHappenedJournalsAndChecksAgain) {
  struct Case {
    const char* name;
    std::optional<std::string> brew;
    ToolActions::PerformResult result;
    std::string message;
    std::string journaled;
  } cases[] = {
      {"no Homebrew", std::nullopt, {}, "Homebrew introuvable", "Homebrew introuvable"},
      {"error printed",
       "/opt/homebrew/bin/brew",
       {false, "==> Upgrading\nError: no bottle"},
       "==> Upgrading\nError: no bottle",
       "==> Upgrading\nError: no bottle"},
      {"success",
       "/opt/homebrew/bin/brew",
       {true, "==> Upgrading 2 outdated packages"},
       "Outils Homebrew mis à jour.",
       "==> Upgrading 2 outdated packages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brew = c.brew;
    tool = c.result;
    // The journal is not emptied between cases, so each one is measured as one entry more than
    // before.
    const std::size_t journaledBefore = testsupport::journalEvents("update").size();
    Store& s = holding({update("wget", UpdateItem::Source::formula)});
    auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
    // Held until the screen has shown the run as busy.
    brewGate = std::make_shared<statetest::Gate>();
    appstest::button(view, QStringLiteral("Tout mettre à jour"))->click();
    // Upgrading the tools is a single run for all formulae and has one key, "all", instead of one
    // per tool.
    EXPECT_TRUE(view->busy().contains("all"));
    brewGate->open();
    statetest::waitFor([&] { return view->busy().empty(); });
    // The run is followed by a new check for updates; it has to end before this turn's window and
    // store are replaced.
    statetest::waitFor([&] { return !s.checkingUpdates(); });
    EXPECT_EQ(s.toast(), std::optional<std::string>(c.message));
    const auto journaled = testsupport::journalEvents("update");
    ASSERT_EQ(journaled.size(), journaledBefore + 1);
    EXPECT_EQ(journaled.back()["name"], "all-formulae");
    EXPECT_EQ(journaled.back()["output"], c.journaled);
    if (c.brew) {
      EXPECT_EQ(rec->count("run /opt/homebrew/bin/brew upgrade --formula"), 1u);
    }
    // Without this, the command of the "error printed" case would still be counted in the
    // "success" case, which expects exactly one.
    rec->calls.clear();
    rec->threads.clear();
  }
  // The message keeps only the end of a long output.
  EXPECT_EQ(ui::toolsUpgradeMessage(true, false, std::string(200, 'x') + "Error"), std::string(155, 'x') + "Error");
}

// Names are compared without case, spaces or the .app ending, and hyphens are dropped from the
// cask alone. "my-app" becomes "myapp": it misses "My-App", which keeps its hyphen, and matches
// "My App" before "MyApp" is reached.
TEST_F(UpdatesViewTest, CaskApplicationLookUp) {
  const std::vector<std::string> entries = {
      "/A/.DS_Store", "/A/My-App.app", "/A/My App.app", "/A/MyApp.app", "/A/Visual Studio Code.app", "/A/Tools"};
  struct Case {
    const char* cask;
    std::optional<std::string> found;
  } cases[] = {
      {"my-app", "/A/My App.app"},  // hyphens removed from the cask only; first match wins
      {"visual-studio-code", "/A/Visual Studio Code.app"},
      {"MYAPP", "/A/My App.app"},
      {"tools", "/A/Tools"},  // names only: the kind is not tested
      {"other", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::caskApplication(c.cask, entries), c.found) << c.cask;

  // A cask whose application lies in a sub-folder shows the shipping box.
  QDir().mkpath(QString::fromStdString(env.inRoot("/Applications/Tools/Helper.app")));
  QDir().mkpath(QString::fromStdString(env.inRoot("/Applications/Direct.app")));
  // Puts the real listing back in place of the empty one, so that the two folders created under
  // the test root are looked up for real. Only the direct entries count: Direct.app gets its icon,
  // while Helper.app, one level down, gets the shipping box.
  table.applicationEntries = ui::Services::real().applicationEntries;
  Store& s = holding({update("helper", UpdateItem::Source::cask), update("direct", UpdateItem::Source::cask)});
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  EXPECT_EQ(view->findChildren<QLabel*>(QStringLiteral("shippingBox")).size(), 1);
  EXPECT_EQ(view->findChildren<QLabel*>(QStringLiteral("appIcon")).size(), 1);
}

// A list already filled must not be searched again on each visit. The same view then gets an empty
// list, and appearing once more starts exactly one check.
TEST_F(UpdatesViewTest, AppearingChecksOnlyAnEmptyList) {
  Store& s = holding({update("Firefox", UpdateItem::Source::cask)});
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  view->appeared();
  // Lets pending events run first, so that a check started late would still be counted.
  uitest::settle();
  EXPECT_EQ(rec->count("feedUpdates"), 0u);
  s.setUpdates({});
  view->appeared();
  statetest::waitFor([&] { return !s.checkingUpdates(); });
  EXPECT_EQ(rec->count("feedUpdates"), 1u);
}

TEST_F(UpdatesViewTest, PictureOfALongList) {
  UpdateList list;
  // The last name is long and holds an ampersand, which Qt can take as a shortcut mark instead of
  // a character to draw.
  for (const char* name : {"Firefox", "Visual Studio Code", "Un nom d'application vraiment très long & compliqué"}) {
    list.push_back(update(name, UpdateItem::Source::cask));
  }
  list.push_back(update("Notes", UpdateItem::Source::sparkle, "/x/Notes.app"));
  for (const char* name : {"git", "openssl@3", "python@3.12"})
    list.push_back(update(name, UpdateItem::Source::formula));
  Store& s = holding(list);
  auto [window, view] = appstest::inWindow<ui::UpdatesView>(s);
  EXPECT_TRUE(uitest::pictures(window.get(), "updates", "list").empty());
}

}  // namespace
