// The settings screen: the stored tab, the tab bar, the two switches on the
// shell's services, the journal's export and the version line.
#include "ui/screens/SettingsView.hpp"

#include "FakeServices.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/MainBundle.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/screens/AISettingsPane.hpp"
#include "ui/screens/GeneralSettings.hpp"
#include "ui/screens/HelpSettings.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QAbstractButton>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

// Drives the settings screen and its panes in a throw-away home and checks what they show, store
// and write. Where a test replaces interface services, it installs them before it builds the state
// object and the widgets, because a pane may read its values while it is being built. The shell is
// faked from two sides: what the switches read comes from the interface services, what they change
// goes through the state object's services. Defaults and journal files are real ones inside the
// test's home, so a choice or an export is checked by reading it back.
struct Screen {
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  // Declared last on purpose: its initialiser calls services(), which uses rec and clock, and
  // members are built in the order they are declared.
  Store store;

  // `adjust` completes the state object's services.
  explicit Screen(const std::function<void(StoreServices&)>& adjust = {}) : store(services(adjust)) {}
  // Runs while store is still being constructed, so it may touch only rec and clock. `adjust`
  // comes after the fakes and can therefore replace any of them; an empty function is skipped.
  StoreServices services(const std::function<void(StoreServices&)>& adjust) {
    StoreServices s = statetest::fakeServices(rec, clock);
    if (adjust) adjust(s);
    return s;
  }
};

// Each layout problem found in the pictures becomes one non-fatal failure, so the calling test
// goes on and reports the rest. An empty list means the pictures passed.
void expectGoodPictures(QWidget* window, const std::string& state) {
  for (const std::string& p : uitest::pictures(window, "settings", state)) ADD_FAILURE() << p;
}

TEST(SettingsView, OpensOnTheStoredTabAndKeepsTheChoice) {
  testsupport::TestEnv env;
  ui::ScopedServices scoped(ui::Services{});
  // Only the exact lower-case words select a tab. An absent value, "Help" with a capital or a word
  // that names no tab all fall back to general.
  const std::vector<std::pair<std::optional<std::string>, ui::SettingsTab>> stored = {
      {std::nullopt, ui::SettingsTab::general}, {"general", ui::SettingsTab::general},
      {"ai", ui::SettingsTab::ai},              {"help", ui::SettingsTab::help},
      {"Help", ui::SettingsTab::general},       {"réglages", ui::SettingsTab::general},
      {"", ui::SettingsTab::general},
  };
  Screen s;
  for (const auto& [value, tab] : stored) {
    SCOPED_TRACE(value.value_or("<absent>"));
    if (value) {
      platform::defaults::set(ui::settingstab::kDefaultsKey, *value);
    } else {
      // An absent value is a case of its own, so the key is really removed rather than set to some
      // neutral word.
      platform::defaults::remove(ui::settingstab::kDefaultsKey);
    }
    // Built anew in each round, after the key is written: the stored tab is looked up when the
    // screen is built.
    ui::SettingsView view(s.store);
    EXPECT_EQ(view.tab(), tab);
    EXPECT_EQ(view.tabBar()->current(), tab);
  }

  // Choosing "Aide" is stored and the next screen opens on it.
  platform::defaults::remove(ui::settingstab::kDefaultsKey);
  {
    ui::SettingsView view(s.store);
    view.tabBar()->button(ui::SettingsTab::help)->click();
    EXPECT_EQ(view.tab(), ui::SettingsTab::help);
  }
  // The value written by the click is the same word that the table above reads back as the help
  // tab.
  EXPECT_EQ(platform::defaults::getString(ui::settingstab::kDefaultsKey), "help");
  ui::SettingsView reopened(s.store);
  EXPECT_EQ(reopened.tab(), ui::SettingsTab::help);
  EXPECT_NE(qobject_cast<ui::HelpSettings*>(reopened.pane()), nullptr);
}

TEST(SettingsView, EachTabBuildsItsPaneAfreshUnderTheHighlight) {
  testsupport::TestEnv env;
  ui::Services fake;
  // Set before the table is installed, because the general pane asks for it when it is built,
  // without waiting to be shown.
  fake.autoCleanEnabled = [] { return true; };
  ui::ScopedServices scoped(fake);
  const std::string bundle = env.inRoot("/Applications/Zelvan Clean.app");
  fixtures::makeBundle(bundle, {{"CFBundleShortVersionString", "1.4"}});
  // Gives the help pane a bundle to take its version from, so its picture does not depend on the
  // program running the tests.
  platform::setMainBundleForTests(bundle);
  Screen s;
  // Created with new because the window takes ownership of it; a screen on the stack would be
  // deleted twice.
  auto* view = new ui::SettingsView(s.store);
  auto window = uitest::screenWindow(view);
  const std::vector<std::pair<ui::SettingsTab, std::string>> tabs = {
      {ui::SettingsTab::general, "general"}, {ui::SettingsTab::ai, "ai"}, {ui::SettingsTab::help, "help"}};
  for (const auto& [tab, name] : tabs) {
    SCOPED_TRACE(name);
    view->tabBar()->button(tab)->click();
    uitest::settle();
    QWidget* pane = view->pane();
    switch (tab) {
      case ui::SettingsTab::general: EXPECT_NE(qobject_cast<ui::GeneralSettings*>(pane), nullptr); break;
      case ui::SettingsTab::ai: EXPECT_NE(qobject_cast<ui::AISettingsPane*>(pane), nullptr); break;
      case ui::SettingsTab::help: EXPECT_NE(qobject_cast<ui::HelpSettings*>(pane), nullptr); break;
    }
    expectGoodPictures(window.get(), name);
    // The highlight must cover the chosen button exactly. It is compared after the events have
    // settled, once the layout has given the button its final place.
    EXPECT_EQ(view->tabBar()->highlight(), QRectF(view->tabBar()->button(tab)->geometry()));
    // Choosing the tab already shown changes nothing.
    QPointer<QWidget> same = pane;
    view->tabBar()->button(tab)->click();
    uitest::settle();
    EXPECT_EQ(view->pane(), pane);
    // The address check alone could be fooled by a new pane allocated where the old one stood. The
    // guarded pointer turns null when its widget is destroyed, so it proves that this very pane
    // survived.
    EXPECT_TRUE(same);
  }
  // Each change builds a new pane.
  QPointer<QWidget> help = view->pane();
  // The loop ended on the help tab, and choosing that again would keep its pane. Going through
  // general is what forces a second help pane.
  view->setTab(ui::SettingsTab::general);
  view->setTab(ui::SettingsTab::help);
  uitest::settle();
  // Null means the old pane was destroyed, not merely hidden behind the new one.
  EXPECT_TRUE(help.isNull());
  // No guard object undoes this override, so the test drops it by hand before its throw-away home
  // goes. The checks above that could fail are non-fatal, so this line is still reached.
  platform::setMainBundleForTests(std::nullopt);
}

// The shell's services as the switches see them.
struct FakeShell {
  // The log-in state is read on a worker while the test looks at the counter, hence the atomics.
  std::atomic<bool> loginOn{true};
  std::atomic<int> loginReads{0};
  // Guards the two lists of writes, which workers append to while the test polls their length.
  std::mutex lock;
  std::vector<std::pair<bool, bool>> loginWrites;  // value, on the GUI thread
  std::vector<std::pair<bool, bool>> autoWrites;
  bool autoOn = false;

  // What the switches read.
  ui::Services services() {
    ui::Services s;
    // Counts each question, so a test can tell "not asked" from "asked and answered off".
    s.launchAtLoginEnabled = [this] {
      ++loginReads;
      return loginOn.load();
    };
    s.autoCleanEnabled = [this] { return autoOn; };
    return s;
  }
  // What they change, through the state object.
  void writes(StoreServices& s) {
    // Records the value and the thread but leaves loginOn as it was. A switch that shows the new
    // value after a click therefore got it from the click, not from a second read.
    s.setLaunchAtLogin = [this](bool on) {
      std::lock_guard<std::mutex> g(lock);
      loginWrites.emplace_back(on, QThread::currentThread() == qApp->thread());
    };
    s.setAutoClean = [this](bool on) {
      std::lock_guard<std::mutex> g(lock);
      autoWrites.emplace_back(on, QThread::currentThread() == qApp->thread());
    };
  }
  // Takes the lock because it is polled from the test's thread while a worker may be appending.
  std::size_t autoWriteCount() {
    std::lock_guard<std::mutex> g(lock);
    return autoWrites.size();
  }
  std::size_t loginWriteCount() {
    std::lock_guard<std::mutex> g(lock);
    return loginWrites.size();
  }
};

TEST(GeneralSettings, SwitchesShowAndChangeTheShellsSettings) {
  testsupport::TestEnv env;
  FakeShell shell;
  // Must be set before the screen is built, since this switch shows its value from the start.
  shell.autoOn = true;
  ui::ScopedServices scoped(shell.services());
  platform::defaults::set(ui::settingstab::kDefaultsKey, std::string("general"));
  Screen s([&shell](StoreServices& services) { shell.writes(services); });
  auto* view = new ui::SettingsView(s.store);
  auto window = uitest::screenWindow(view);
  auto* general = qobject_cast<ui::GeneralSettings*>(view->pane());
  ASSERT_NE(general, nullptr);

  // Drawn for a picture: the log-in switch shows off and nothing was asked.
  expectGoodPictures(window.get(), "general-switches");
  // The fake answers true, so an unchecked switch here shows that the value has not been fetched
  // yet. The other switch already shows its true value, because it is read while the pane is
  // built.
  EXPECT_FALSE(general->loginSwitch()->isChecked());
  EXPECT_TRUE(general->autoCleanSwitch()->isChecked());
  EXPECT_EQ(shell.loginReads, 0);

  // Shown: the log-in item is asked for on a worker, the answer shows.
  view->appeared();
  // The answer comes back from a worker, so the test has to wait for it. Without it the next step
  // would click a switch still showing off.
  ASSERT_TRUE(statetest::waitFor([&] { return general->loginSwitch()->isChecked(); }));
  EXPECT_EQ(shell.loginReads, 1);

  // Flipping either switch writes on a worker.
  general->loginSwitch()->click();
  ASSERT_TRUE(statetest::waitFor([&] { return shell.loginWriteCount() == 1; }));
  // The switch was on, so the click writes false; the second false says that the write did not run
  // on the GUI thread.
  EXPECT_EQ(shell.loginWrites[0], std::pair(false, false));
  EXPECT_FALSE(general->loginSwitch()->isChecked());
  general->autoCleanSwitch()->click();
  ASSERT_TRUE(statetest::waitFor([&] { return shell.autoWriteCount() == 1; }));
  EXPECT_EQ(shell.autoWrites[0], std::pair(false, false));
  EXPECT_FALSE(general->autoCleanSwitch()->isChecked());

  // A new pane on the tab reads both again.
  shell.autoOn = false;
  // Choosing the tab already shown keeps its pane, so the test leaves for help and comes back to
  // get a new one.
  view->setTab(ui::SettingsTab::help);
  view->setTab(ui::SettingsTab::general);
  // The earlier pointer belongs to the pane that was replaced and must not be used any more.
  general = qobject_cast<ui::GeneralSettings*>(view->pane());
  ASSERT_NE(general, nullptr);
  EXPECT_FALSE(general->autoCleanSwitch()->isChecked());
  // The screen is still live from appeared(), so the new pane asks by itself and the count goes
  // from 1 to 2.
  ASSERT_TRUE(statetest::waitFor([&] { return shell.loginReads == 2; }));
  // Ends what appeared() began while the shell, which the service functions point to, still
  // exists.
  view->disappeared();
}

// The journal's export through the save panel: proposed in the home
// folder, its outcome said in the toast.
TEST(HelpSettings, ExportsTheJournalWithoutEverLosingIt) {
  testsupport::TestEnv env;
  Journal::log("scan_junk", {{"categories", 3}});
  Journal::flush();
  const std::string journal = fixtures::readFile(Journal::file());
  ASSERT_FALSE(journal.empty());
  // Known content in the older generation lets every round check that an export leaves it alone.
  fixtures::writeFile(Journal::oldFile(), "ancienne génération\n");

  std::string suggested;
  // What the next save panel answers; no value stands for a cancelled panel. The fake holds a
  // reference to it, so each round sets it before the click.
  std::optional<std::string> answer;
  int asked = 0;
  ui::Services fake;
  fake.journalFile = [] { return Journal::file(); };
  // Answers at once, inside the click. That is why the checks can follow click() directly, with no
  // waiting.
  fake.chooseSaveFile = [&](QWidget*, const std::string& name, ui::Services::Chosen chosen) {
    ++asked;
    suggested = name;
    chosen(answer);
  };
  ui::ScopedServices scoped(fake);
  Screen screen;
  std::vector<std::string> toasts;
  QObject::connect(&screen.store, &Store::toastChanged, &screen.store, [&] {
    // The signal also fires when a toast goes away, so only a toast that is present is kept.
    if (screen.store.toast()) toasts.push_back(*screen.store.toast());
  });
  ui::HelpSettings help(screen.store);
  auto* button = help.findChild<QPushButton*>(QStringLiteral("export"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Exporter…"));

  const std::string folder = env.inHome("Desktop");
  fixtures::makeDir(folder + "/Dossier");
  fixtures::writeFile(folder + "/existant.jsonl", "autre chose");
  const std::string failed = "Le journal n'a pas pu être exporté : ";
  struct Case {
    std::string name;
    std::optional<std::string> target;
    bool written;
    std::optional<std::string> toast;  // none: no message
  };
  // The path through ".." spells the journal differently from Journal::file(), so comparing the
  // texts would miss it; the files themselves have to be compared. Toasts are matched to the
  // letter, apostrophes included: the missing folder's message has a curly one, the others
  // straight ones.
  const std::vector<Case> cases = {
      {"normal", folder + "/Zelvan Clean - journal.jsonl", true, "Journal exporté : « Zelvan Clean - journal.jsonl »."},
      {"existing file", folder + "/existant.jsonl", true, "Journal exporté : « existant.jsonl »."},
      {"the journal itself", Journal::file(), false, failed + "c'est le journal lui-même."},
      {"the journal through ..", Journal::dir() + "/../Zelvan Clean/journal.jsonl", false,
       failed + "c'est le journal lui-même."},
      {"the older generation", Journal::oldFile(), false, failed + "c'est le journal lui-même."},
      {"a folder", folder + "/Dossier", false, failed + "« Dossier » est un dossier."},
      {"a missing folder", folder + "/Absent/j.jsonl", false, failed + "Le fichier n’existe pas."},
      {"cancelled", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.target;
    toasts.clear();
    // The toasts are journaled too: the copy is the journal as it stood.
    Journal::flush();
    const std::string now = fixtures::readFile(Journal::file());
    // Read again in each round, because the "existing file" case replaces the first content with a
    // copy of the journal.
    const std::string existing = fixtures::readFile(folder + "/existant.jsonl");
    button->click();
    EXPECT_EQ(suggested, env.home() + "/Zelvan Clean - journal.jsonl");
    EXPECT_EQ(toasts, c.toast ? std::vector<std::string>{*c.toast} : std::vector<std::string>{});
    Journal::flush();
    // A prefix check and not equality: the toast of this very click may already have added its own
    // entry at the end.
    EXPECT_TRUE(fixtures::readFile(Journal::file()).starts_with(now));
    EXPECT_EQ(fixtures::readFile(Journal::oldFile()), "ancienne génération\n");
    if (c.written) {
      // Here equality holds, because the copy is taken before the toast is announced and
      // journaled.
      EXPECT_EQ(fixtures::readFile(*c.target), now);
    } else {
      EXPECT_EQ(fixtures::readFile(folder + "/existant.jsonl"), existing);
    }
  }
  // The panel was asked once in each of the eight cases, the cancelled one included; refusals come
  // after the choice.
  EXPECT_EQ(asked, int(cases.size()));
  EXPECT_TRUE(fixtures::exists(folder + "/Dossier"));

  // A journal link is refused too.
  fixtures::makeLink(Journal::file(), folder + "/lien.jsonl");
  // Called directly, without panel or toast. Copying onto the link would write into the journal
  // while reading from it, so the link has to be followed before comparing.
  EXPECT_EQ(ui::HelpSettings::copyJournal(folder + "/lien.jsonl"), ui::HelpSettings::Copy::refused);
  EXPECT_TRUE(fixtures::readFile(Journal::file()).starts_with(journal));
  // No journal yet: nothing is written, what stood there stays, and the
  // toast says why.
  Journal::flush();
  const std::string existing = fixtures::readFile(folder + "/existant.jsonl");
  // Entries still waiting were flushed just before; a late write could otherwise bring the file
  // back before the click.
  std::remove(Journal::file().c_str());
  answer = folder + "/existant.jsonl";
  toasts.clear();
  button->click();
  EXPECT_EQ(toasts, std::vector<std::string>{failed + "il n'existe pas encore."});
  // The source must be found missing before the target is opened for writing, or the file standing
  // there would be emptied.
  EXPECT_EQ(fixtures::readFile(folder + "/existant.jsonl"), existing);
}

TEST(HelpSettings, VersionLineFromTheBundle) {
  testsupport::TestEnv env;
  const std::string bundle = env.inRoot("/Applications/Zelvan Clean.app");
  // The two values differ so that the line can be seen to use the short version, 2.4, and not the
  // build number 240.
  fixtures::makeBundle(bundle, {{"CFBundleShortVersionString", "2.4"}, {"CFBundleVersion", "240"}});
  platform::setMainBundleForTests(bundle);
  EXPECT_EQ(ui::HelpSettings::versionLine(), QStringLiteral("Zelvan Clean 2.4 · Créé et développé par Tovarek"));
  Screen screen;
  ui::HelpSettings help(screen.store);
  auto* line = help.findChild<ui::ElidedLabel*>(QStringLiteral("version"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), ui::HelpSettings::versionLine());
  platform::setMainBundleForTests(std::string());
  // With no version found the text around it stays as it is, which leaves two spaces before the
  // dot.
  EXPECT_EQ(ui::HelpSettings::versionLine(), QStringLiteral("Zelvan Clean  · Créé et développé par Tovarek"));
  platform::setMainBundleForTests(std::nullopt);
}

}  // namespace
