// The first-run sheet: its two steps, the buttons between them, and the
// disk-access row that follows the grant while the sheet is open.
#include "ui/foundation/OnboardingView.hpp"

#include "support/TestEnv.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Stands in for disk access and counts how often it is read and requested. The callbacks capture
// this, so a FakeDisk must outlive the services made from it; each test declares it before
// ScopedServices, which is therefore destroyed first.
struct FakeDisk {
  bool granted = false;
  int reads = 0;
  int requests = 0;
  ui::Services services() {
    ui::Services s;
    // Reads granted at call time, so a test can flip the field while the sheet is open and the
    // next read sees it.
    s.diskAccessGranted = [this] {
      ++reads;
      return granted;
    };
    s.requestDiskAccess = [this] { ++requests; };
    return s;
  }
};

// Each string that pictures returns becomes its own non-fatal failure, so a bad picture does not
// stop the rest of the test.
void expectGoodPictures(QWidget* window, const std::string& state) {
  for (const std::string& p : uitest::pictures(window, "onboarding", state)) ADD_FAILURE() << p;
}

// The main window stand-in with the sheet open over it.
struct Sheet {
  std::unique_ptr<QWidget> window = uitest::window(new QWidget);
  ui::OnboardingView* view = nullptr;
  Sheet() {
    uitest::render(window.get(), uitest::kWindowSizes[0]);
    view = new ui::OnboardingView(window.get());
    view->show();
    uitest::settle();
  }
};

TEST(Onboarding, TwoStepsWithDotsCounterAndButtons) {
  testsupport::TestEnv env;
  FakeDisk disk;
  ui::ScopedServices scoped(disk.services());
  Sheet sheet;
  ui::OnboardingView* view = sheet.view;
  EXPECT_EQ(view->width(), 520);
  // Not modal: the window's menus stay usable while it is open.
  EXPECT_EQ(view->windowModality(), Qt::NonModal);
  QSignalSpy finished(view, &QDialog::finished);

  struct Expect {
    int step;
    QString counter;
    bool back;
    QString forward;
    double dot0, dot1;
    bool filled1;
  };
  auto check = [&](const Expect& e) {
    SCOPED_TRACE(e.step);
    EXPECT_EQ(view->step(), e.step);
    EXPECT_EQ(view->counterText(), e.counter);
    EXPECT_EQ(view->backButton()->isVisible(), e.back);
    EXPECT_EQ(view->forwardButton()->text(), e.forward);
    EXPECT_TRUE(view->forwardButton()->isEnabled());
    EXPECT_DOUBLE_EQ(view->dotWidth(0), e.dot0);
    EXPECT_DOUBLE_EQ(view->dotWidth(1), e.dot1);
    EXPECT_TRUE(view->dotFilled(0));
    EXPECT_EQ(view->dotFilled(1), e.filled1);
  };
  // The current step's dot is 26 wide and the other 10. Dots fill up to the current step, so dot 0
  // stays filled on the second step while dot 1 fills only there.
  const Expect first{0, QStringLiteral("1 sur 2"), false, QStringLiteral("Continuer"), 26, 10, false};
  const Expect second{1, QStringLiteral("2 sur 2"), true, QStringLiteral("Commencer"), 10, 26, true};

  check(first);
  expectGoodPictures(sheet.window.get(), "disk");
  view->forwardButton()->click();
  check(second);
  expectGoodPictures(sheet.window.get(), "assistant");
  view->backButton()->click();
  check(first);
  // Forward again from the first step: moving back and forth must not emit finished, which is left
  // to the click after this one.
  view->forwardButton()->click();
  EXPECT_EQ(finished.count(), 0);

  // "Commencer" without access granted still ends the onboarding.
  view->forwardButton()->click();
  uitest::settle();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(disk.requests, 0);
}

TEST(Onboarding, EscapeAlsoEndsIt) {
  testsupport::TestEnv env;
  FakeDisk disk;
  ui::ScopedServices scoped(disk.services());
  Sheet sheet;
  QSignalSpy finished(sheet.view, &QDialog::finished);
  uitest::pressEscape(sheet.view);
  EXPECT_EQ(finished.count(), 1);
  // Escape must stop the polling as well, or the closed sheet would go on reading disk access.
  EXPECT_FALSE(sheet.view->diskTimer().isActive());
}

TEST(Onboarding, TheDiskRowFollowsTheGrantWhileOpen) {
  testsupport::TestEnv env;
  FakeDisk disk;
  ui::ScopedServices scoped(disk.services());
  Sheet sheet;
  ui::OnboardingView* view = sheet.view;
  // First the granted label, then the button; one of the two should show. isVisible() is false
  // under a hidden parent, so the pair is read only on the first step.
  auto shows = [&] { return std::pair{view->grantedLabel()->isVisible(), view->openSettingButton()->isVisible()}; };

  // Polling runs while the sheet is open.
  EXPECT_TRUE(view->diskTimer().isActive());
  EXPECT_EQ(view->diskTimer().interval(), 1500);
  EXPECT_EQ(shows(), std::pair(false, true));
  view->openSettingButton()->click();
  EXPECT_EQ(disk.requests, 1);

  // Granted in the system settings: the next tick shows "Autorisé", the step stays.
  disk.granted = true;
  // Compared as a difference because opening the sheet or a timer tick may already have read the
  // state. Calling refreshDiskAccess() directly stands for a tick without the 1500 ms wait.
  const int before = disk.reads;
  view->refreshDiskAccess();
  EXPECT_EQ(disk.reads, before + 1);
  EXPECT_EQ(shows(), std::pair(true, false));
  EXPECT_EQ(view->step(), 0);
  expectGoodPictures(sheet.window.get(), "disk-granted");

  // Read on the second step too; withdrawn, the button comes back.
  view->forwardButton()->click();
  // Withdrawn while the second step is showing, so the refresh must update a row that belongs to
  // the other step.
  disk.granted = false;
  view->refreshDiskAccess();
  view->backButton()->click();
  EXPECT_EQ(shows(), std::pair(false, true));
  EXPECT_EQ(disk.requests, 1);

  view->reject();
  EXPECT_FALSE(view->diskTimer().isActive());
}

TEST(Onboarding, AccessAlreadyGrantedShowsFromTheStart) {
  testsupport::TestEnv env;
  FakeDisk disk;
  // Set before the sheet is built, so the label must show without waiting for a tick.
  disk.granted = true;
  ui::ScopedServices scoped(disk.services());
  Sheet sheet;
  EXPECT_TRUE(sheet.view->diskGranted());
  EXPECT_TRUE(sheet.view->grantedLabel()->isVisible());
  EXPECT_FALSE(sheet.view->openSettingButton()->isVisible());
}

}  // namespace
