#include "ui/foundation/Services.hpp"

#include "fixtures/Fixtures.hpp"
#include "state/Work.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"
#include "ui/support/Dialogs.hpp"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(Services, DefaultsReachTheEngineAndLeaveTheShellMembersEmpty) {
  const ui::Services real = ui::Services::real();
  const std::vector<std::pair<const char*, bool>> engine = {
      {"diskAccessGranted", bool(real.diskAccessGranted)},
      {"requestDiskAccess", bool(real.requestDiskAccess)},
      {"revealApp", bool(real.revealApp)},
      {"revealJournal", bool(real.revealJournal)},
      {"journalFile", bool(real.journalFile)},
      {"log", bool(real.log)},
      {"now", bool(real.now)},
      {"reducedMotion", bool(real.reducedMotion)},
      {"openURL", bool(real.openURL)},
      {"canOpenURL", bool(real.canOpenURL)},
      {"canRequestDiskAccess", bool(real.canRequestDiskAccess)},
      {"canOpenLoginItemsSettings", bool(real.canOpenLoginItemsSettings)},
      {"revealFiles", bool(real.revealFiles)},
      {"startUpdater", bool(real.startUpdater)},
      {"updateState", bool(real.updateState)},
      {"chooseSaveFile", bool(real.chooseSaveFile)},
  };
  for (const auto& [name, set] : engine) EXPECT_TRUE(set) << name;
  EXPECT_FALSE(real.autoCleanEnabled);
  EXPECT_FALSE(real.launchAtLoginEnabled);

  // Harmless defaults answer for real (inside the throw-away home).
  testsupport::TestEnv env;
  EXPECT_EQ(real.journalFile(), Journal::file());
  const auto before = std::chrono::system_clock::now();
  EXPECT_GE(real.now(), before);
  // The macOS panes and the App Store do not exist here.
  EXPECT_FALSE(real.canRequestDiskAccess());
  EXPECT_FALSE(real.canOpenLoginItemsSettings());
  EXPECT_FALSE(real.canOpenURL("x-apple.systempreferences:com.apple.preference.security", {}));
}

// Revealing a file waits for the file manager's answer (dbus-send): the
// window's table does it on a worker, so the interface thread, which refuses
// to wait on a program in these tests, goes on at once.
TEST(Services, RevealingAFileNeverWaitsOnTheInterfaceThread) {
  testsupport::TestEnv env;
  const std::string bin = env.base() + "/bin";
  const std::string called = env.base() + "/dbus-send.args";
  fixtures::writeFile(bin + "/dbus-send", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + called + ".part'\nmv '" +
                                             called + ".part' '" + called + "'\n");
  std::filesystem::permissions(bin + "/dbus-send", std::filesystem::perms::owner_all);
  testsupport::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  const std::string target = env.inHome("Documents/rapport.pdf");
  ui::Services::real().revealFiles({target});
  work::shared().waitForDone();
  EXPECT_NE(fixtures::readFile(called).find("file://" + env.home() + "/Documents/rapport.pdf"), std::string::npos);
}

TEST(Services, ScopedServicesPutsATableInUseAndBringsThePreviousBack) {
  int outerCalls = 0;
  int innerCalls = 0;
  ui::Services outer = ui::Services::real();
  outer.revealApp = [&] { ++outerCalls; };
  {
    ui::ScopedServices a(outer);
    ui::services().revealApp();
    {
      ui::Services inner;
      inner.revealApp = [&] { ++innerCalls; };
      ui::ScopedServices b(std::move(inner));
      ui::services().revealApp();
      EXPECT_FALSE(ui::services().diskAccessGranted);
    }
    ui::services().revealApp();
    EXPECT_TRUE(ui::services().diskAccessGranted);
  }
  EXPECT_EQ(outerCalls, 2);
  EXPECT_EQ(innerCalls, 1);
  // The table of the program is back: its own entries, not the test's.
  EXPECT_TRUE(ui::services().revealApp);
  EXPECT_TRUE(ui::services().chooseSaveFile);
  EXPECT_EQ(ui::services().revealApp.target<void (*)()>(), nullptr);
}

struct SaveCase {
  const char* name;
  bool accept;
};

class SavePanel : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavePanel, OpensWindowModalAndNonNativeAndAnswersOnce) {
  testsupport::TestEnv env;
  QWidget window;
  window.resize(400, 300);
  // The screen asking has a style sheet for its own buttons.
  auto* screen = new QWidget(&window);
  screen->setStyleSheet(QStringLiteral("QPushButton, QToolButton { padding: 3px 12px; }"));
  window.show();
  const std::string suggested = env.inHome("Rapport Zelvan.txt");

  int answers = 0;
  std::optional<std::string> chosen = "untouched";
  ui::Services::real().chooseSaveFile(screen, suggested, [&](std::optional<std::string> path) {
    ++answers;
    chosen = std::move(path);
  });
  uitest::settle();
  auto* panel = qobject_cast<QFileDialog*>(uitest::openDialog());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  // Over the window, out of reach of the screen's style sheet.
  EXPECT_EQ(panel->parentWidget(), &window);
  for (QWidget* w = panel; w != nullptr; w = w->parentWidget()) EXPECT_TRUE(w->styleSheet().isEmpty());
  // Opened in the suggested file's folder, whatever the working folder.
  EXPECT_EQ(QDir::cleanPath(panel->directory().absolutePath()), QDir::cleanPath(QString::fromStdString(env.home())));
  EXPECT_EQ(answers, 0);  // nothing until the user answers

  if (GetParam().accept) {
    static_cast<QDialog*>(panel)->done(QDialog::Accepted);
  } else {
    uitest::pressEscape(panel);
  }
  uitest::settle();
  EXPECT_EQ(answers, 1);
  if (GetParam().accept) {
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(*chosen)), QDir::cleanPath(QString::fromStdString(suggested)));
  } else {
    EXPECT_EQ(chosen, std::nullopt);
  }
  EXPECT_EQ(uitest::openDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, SavePanel,
                         ::testing::Values(SaveCase{"Chosen", true}, SaveCase{"Cancelled", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
