// The main window: the "Rubriques" menu, the appearance journal line with
// the disk access watch, and the About window.
#include "shell/AboutDialog.hpp"
#include "shell/MainWindow.hpp"

#include "DesktopFixture.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/MainBundle.hpp"
#include "fixtures/Fixtures.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "platform/Defaults.hpp"
#include "ui/foundation/OnboardingView.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::TestEnv;

// Holds a main window on a test store, with counters in place of two outside effects: registering
// for activation and quitting. Declaration order matters: the counters exist before the lambdas
// that capture them can run, and the window comes last because it is built on the store inside
// `base`.
struct WindowFixture {
  int registrations = 0;
  // The replaced service only counts. It drops the callback it is given, so nothing in these tests
  // can set off a later disk access check through it.
  desktoptest::StoreFixture base{[this](StoreServices& services) {
    services.watchActivation = [this](QObject*, std::function<void()>) { ++registrations; };
  }};
  // Both are references into `base`, not copies, so they are valid only as long as `base` is.
  TestEnv& env = base.env;
  std::unique_ptr<Store>& store = base.store;
  int quits = 0;
  // Quitting only raises a number here, which lets a test trigger it and then go on inspecting the
  // same window.
  std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(*store, [this] { ++quits; });

  // The window is destroyed in the destructor's body, before any member goes, so the store and the
  // counters its callbacks use are still alive.
  ~WindowFixture() { window.reset(); }
};

TEST(MainWindow, RubriquesOffersTheFirstNineSectionsWithCtrlDigits) {
  WindowFixture f;
  EXPECT_EQ(f.window->windowTitle(), "Zelvan Clean");
  EXPECT_EQ(f.window->rootView()->minimumSize(), QSize(940, 620));
  EXPECT_TRUE(f.window->rootView()->live());
  EXPECT_EQ(f.window->sectionsMenu()->title(), "Rubriques");
  const QList<QAction*> actions = f.window->sectionsMenu()->actions();
  // An assertion rather than an expectation, because the loop below indexes up to 8 and the list
  // must really hold nine actions.
  ASSERT_EQ(actions.size(), 9);
  const struct {
    const char* title;
    Section section;
    const char* shortcut;
  } rows[] = {
      {"Analyse intelligente", Section::smart, "Ctrl+1"}, {"Conseiller IA", Section::advisor, "Ctrl+2"},
      {"Stockage", Section::storage, "Ctrl+3"},           {"Nettoyage", Section::cleanup, "Ctrl+4"},
      {"Protection", Section::protection, "Ctrl+5"},      {"Performances", Section::performance, "Ctrl+6"},
      {"Applications", Section::apps, "Ctrl+7"},          {"Mises à jour", Section::updates, "Ctrl+8"},
      {"Vie privée", Section::privacy, "Ctrl+9"},
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(actions[i]->text(), QString::fromUtf8(rows[i].title)) << i;
    EXPECT_EQ(actions[i]->shortcut().toString(QKeySequence::PortableText), rows[i].shortcut) << i;
    // Triggering the action checks its link to the section only. That the key combinations
    // themselves arrive is tested with the first run sheet and with Ctrl+comma.
    actions[i]->trigger();
    EXPECT_EQ(f.store->section(), rows[i].section) << i;
  }
  for (QAction* action : actions) {
    for (const char* absent : {"Encombrement", "Historique", "Réglages"}) {
      EXPECT_NE(action->text(), QString::fromUtf8(absent));
    }
  }
  // Eight changes journaled (the first row chose the section already shown).
  EXPECT_EQ(testsupport::journalEvents("open_section").size(), 8u);
}

// The journal follows changes of section, not clicks: the store starts on `smart`, so neither of
// the two triggers changes anything.
TEST(MainWindow, ChoosingTheShownSectionJournalsNothing) {
  WindowFixture f;
  f.window->sectionsMenu()->actions()[0]->trigger();
  f.window->sectionsMenu()->actions()[0]->trigger();
  EXPECT_EQ(f.store->section(), Section::smart);
  EXPECT_TRUE(testsupport::journalEvents("open_section").empty());
}

TEST(MainWindow, TheApplicationMenuHoldsAboutAndQuit) {
  WindowFixture f;
  EXPECT_EQ(f.window->applicationMenu()->title(), "Zelvan Clean");
  QStringList texts;
  for (QAction* action : f.window->applicationMenu()->actions()) {
    // Separators are actions too, with no text of their own here, and would otherwise add entries
    // to the compared list.
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, QStringList({"À propos de Zelvan Clean", "Quitter Zelvan Clean"}));
  // Quit has to stay the last action, and About the first: other tests reach them by position, not
  // by title.
  f.window->applicationMenu()->actions().last()->trigger();
  EXPECT_EQ(f.quits, 1);
}

TEST(MainWindow, EveryShowJournalsTheLaunchAndTheWatchRegistersOnce) {
  const struct {
    bool gate;
    bool granted;
  } cases[] = {{false, true}, {true, false}};
  // `granted` is the reverse of `gate`: with the gate set to true the journal must say
  // `disk_access` is false, and with false it must say true.
  for (const auto& c : cases) {
    platform::setDiskAccessGateForTests(c.gate);
    {
      // The inner block makes the fixture end before the override is lifted, so the window lives
      // its whole life under one gate value.
      WindowFixture f;
      f.window->setAttribute(Qt::WA_DontShowOnScreen);
      f.window->show();
      f.window->hide();
      f.window->show();
      const auto launches = testsupport::journalEvents("app_launch");
      // Show, hide, show gives two launch lines: one for each show and none for the hide.
      ASSERT_EQ(launches.size(), 2u) << c.gate;
      for (const auto& line : launches) {
        EXPECT_EQ(line["macos"], QSysInfo::prettyProductName().toStdString());
        EXPECT_EQ(line["disk_access"], c.granted);
      }
      // Two shows but one registration: registering in each show would make this 2.
      EXPECT_EQ(f.registrations, 1) << c.gate;
      EXPECT_TRUE(f.window->isVisible());
    }
    platform::setDiskAccessGateForTests(std::nullopt);
  }
}

// The window on the (offscreen) screen, as the application shows it.
void showOnScreen(MainWindow& window) {
  window.show();
  // Key presses reach menu shortcuts only in an active window, so being visible is not enough.
  window.activateWindow();
  // A failed assertion returns from this helper only, not from the test that called it. The
  // assertion is also why the helper returns void.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  uitest::settle();
}

TEST(MainWindow, WithTheFirstRunSheetOpenTheMenusAndTheirShortcutsWork) {
  WindowFixture f;
  showOnScreen(*f.window);
  ui::OnboardingView* sheet = f.window->rootView()->onboarding();
  ASSERT_NE(sheet, nullptr);
  // The sheet is a window of its own and takes the activation, so the keys below do not start in
  // the main window whose menus they must reach.
  ASSERT_EQ(QApplication::activeWindow(), sheet);
  QWidget* keys = QApplication::focusWidget();
  ASSERT_NE(keys, nullptr);

  // Ctrl+, and Ctrl+1 from the sheet change the section behind it.
  QTest::keyClick(keys, Qt::Key_Comma, Qt::ControlModifier);
  // Settings goes first on purpose: the store starts on `smart`, so Ctrl+1 alone would pass even
  // if the shortcut did nothing.
  EXPECT_EQ(f.store->section(), Section::settings);
  QTest::keyClick(keys, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(f.store->section(), Section::smart);
  // The menu bar takes clicks.
  QMenuBar* bar = f.window->menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(f.window->sectionsMenu()->menuAction()).center());
  uitest::settle();
  EXPECT_EQ(QApplication::activePopupWidget(), f.window->sectionsMenu());
  // An open popup takes the keyboard, so the menu is closed before Ctrl+Q is sent.
  f.window->sectionsMenu()->close();
  uitest::settle();
  // Ctrl+Q quits; the sheet is still open, its first run not done.
  EXPECT_EQ(f.quits, 0);
  QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(f.quits, 1);
  EXPECT_EQ(f.window->rootView()->onboarding(), sheet);
  // An empty optional means the key was never written, which is different from a stored false.
  EXPECT_EQ(platform::defaults::getBool("onboarded"), std::nullopt);
}

TEST(MainWindow, CtrlCommaOpensTheSettingsFromAnywhereInTheWindow) {
  WindowFixture f;
  // Written before the window is shown, so that the first run sheet does not open and take the
  // focus from the places tested.
  platform::defaults::set("onboarded", true);
  showOnScreen(*f.window);
  ASSERT_EQ(f.window->rootView()->onboarding(), nullptr);
  EXPECT_EQ(f.window->settingsAction()->shortcut().toString(QKeySequence::PortableText), "Ctrl+,");
  // Functions instead of pointers: the screen widget may be another one after a change of section,
  // so each place is looked up only once the section is set and settled.
  const std::pair<const char*, std::function<QWidget*()>> places[] = {
      {"the window", [&]() -> QWidget* { return f.window.get(); }},
      {"the sidebar", [&]() -> QWidget* { return f.window->rootView()->sidebar()->journalButton(); }},
      {"the screen", [&]() -> QWidget* { return f.window->rootView()->screen(); }},
  };
  // Starting from `settings` covers the repeated request, which must leave the section where it
  // is.
  const Section from[] = {Section::smart, Section::settings};
  for (const auto& [name, place] : places) {
    for (const Section section : from) {
      SCOPED_TRACE(std::string(name) + " in " + std::string(sections::rawValue(section)));
      f.store->setSection(section);
      uitest::settle();
      QWidget* target = place();
      target->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
      EXPECT_EQ(f.store->section(), Section::settings);
    }
  }
  // Ctrl+1 … Ctrl+9 are as they were.
  QTest::keyClick(f.window.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(f.store->section(), Section::smart);
}

TEST(MainWindow, AboutShowsTheIconTheVersionAndTheCredits) {
  WindowFixture f;
  const std::string bundle = f.env.inHome("Apps/Zelvan Clean.app");
  fixtures::writeFile(bundle + "/Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleShortVersionString</key><string>2.4</string>"
                      "<key>CFBundleVersion</key><string>240</string></dict></plist>\n");
  // The version line is read from this bundle, so the expected text follows from the two strings
  // above: 2.4 and 240 give "Version 2.4 (240)".
  platform::setMainBundleForTests(bundle);
  EXPECT_EQ(AboutDialog::versionLine(), "Version 2.4 (240)");
  f.window->setAttribute(Qt::WA_DontShowOnScreen);
  f.window->show();
  f.window->applicationMenu()->actions().first()->trigger();
  ASSERT_NE(f.window->about(), nullptr);
  AboutDialog* about = f.window->about();
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(about->isModal());
  const auto* icon = about->findChild<QLabel*>("aboutIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(256, 256));
  const auto* credits = about->findChild<QLabel*>("aboutCredits");
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->text(), "Créé et développé par Tovarek.");
  EXPECT_EQ(credits->font().pixelSize(), 12);
  EXPECT_EQ(credits->font().weight(), QFont::Medium);
  QStringList texts;
  // These two labels are found by their text among all the labels, so the test does not depend on
  // object names for them.
  for (const QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Zelvan Clean"));
  EXPECT_TRUE(texts.contains("Version 2.4 (240)"));
  // For review with the other pictures.
  about->adjustSize();
  EXPECT_TRUE(about->grab().save(uitest::picturesFolder() + "/about-open.png"));
  // A second request brings the same window forward.
  f.window->showAbout();
  // Comparing pointers proves that the open dialog was reused and no second one was made.
  EXPECT_EQ(f.window->about(), about);
  about->close();
  platform::setMainBundleForTests(std::nullopt);
}

}  // namespace
