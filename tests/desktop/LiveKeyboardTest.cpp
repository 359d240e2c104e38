// The keyboard in the real program on a real X server (Xvfb), with the
// openbox window manager and with none, through real key events: Return
// presses a sidebar row and a large button but never flips the deletion
// mode's switch (Space does); after Ctrl+2 one ring is drawn, around the
// open section's row, and Tab goes on from it; after an uninstall confirmed
// with the keyboard the ring is in the applications screen, not sent back
// to the sidebar, also without a window manager to hand the keyboard back
// once the confirmation closes. Skipped where Xvfb is not installed.
#include "LiveProgram.hpp"

#include "platform/Defaults.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/Theme.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>

namespace {

using desktoptest::ChildProcess;
using desktoptest::journal;
using desktoptest::journaledOpenings;
using desktoptest::pollFor;
using desktoptest::VirtualDisplay;

// The sidebar column: its width and its margins.
constexpr int kSidebarColumn = 260;

// The box around the focus ring's pixels inside `area` of the screen, or
// nothing when no ring is drawn there.
std::optional<QRect> ringIn(const QImage& screen, const QRect& area) {
  const QColor ring = ui::focusring::color();
  const QRect inside = area.intersected(screen.rect());
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN, count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = screen.pixel(x, y);
      if (std::abs(qRed(c) - ring.red()) > 10 || std::abs(qGreen(c) - ring.green()) > 10 ||
          std::abs(qBlue(c) - ring.blue()) > 10) {
        continue;
      }
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      ++count;
    }
  }
  if (count < 30) return std::nullopt;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether a ring drawn in `box` circles `control` (its outline, or a part
// of it such as a switch's track) and nothing larger.
bool circles(const std::optional<QRect>& box, const QRect& control) {
  return box && control.adjusted(-9, -9, 9, 9).contains(*box) && box->adjusted(-4, -4, 4, 4).contains(control.center()) &&
         box->width() >= control.width() - 8 && box->height() >= control.height() - 8;
}

std::string describe(const std::optional<QRect>& box) {
  if (!box) return "no ring";
  return std::to_string(box->x()) + "," + std::to_string(box->y()) + " " + std::to_string(box->width()) + "x" +
         std::to_string(box->height());
}

class LiveKeyboard : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "xdotool, xprop and xwininfo are needed with Xvfb";
  }
  void TearDown() override {
    program_.reset();
    display_.reset();
  }

  // The program past its first run, its main window up with the keyboard.
  void start() {
    platform::defaults::set("onboarded", true);
    fixtures::makeBundle(env_.inHome("Applications/Carnet.app"),
                         {{"CFBundleIdentifier", "com.exemple.carnet"}, {"CFBundleName", "Carnet"}});
    display_ = std::make_unique<VirtualDisplay>(env_.base() + "/display", GetParam());
    ASSERT_TRUE(display_->ready()) << display_->problem();
    program_ = desktoptest::startProgram(*display_, env_);
    ASSERT_TRUE(program_->started());
    const bool up = pollFor([&] {
      const auto ids = display_->windowsOf(program_->pid());
      if (ids.size() != 1u) return false;
      main_ = ids.front();
      const auto where = display_->geometry(main_);
      if (!where) return false;
      window_ = *where;
      return display_->focused() == main_ && ringIn(display_->screen(), window_) == std::nullopt &&
             display_->screen().pixel(window_.center()) != qRgb(0, 0, 0);
    });
    ASSERT_TRUE(up) << fixtures::readFile(env_.base() + "/program.log");
  }

  // A part of the window on the screen.
  QRect onScreen(const QRect& inWindow) const { return inWindow.translated(window_.topLeft()); }
  QRect row(Section section) const { return onScreen(desktoptest::sectionRow(section, window_.size())); }
  std::optional<QRect> ring() const { return ringIn(display_->screen(), window_); }

  // Presses `keys`, then waits until the ring is drawn elsewhere.
  std::optional<QRect> step(const std::string& keys) {
    const std::optional<QRect> before = ring();
    display_->key(keys);
    std::optional<QRect> now;
    pollFor([&] {
      now = ring();
      return now && now != before;
    });
    return now;
  }

  // Presses Tab until `reached` holds for the ring.
  bool tabUntil(const std::function<bool(const std::optional<QRect>&)>& reached) {
    for (int i = 0; i < 40; ++i) {
      if (reached(step("Tab"))) return true;
    }
    return false;
  }

  testsupport::TestEnv env_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> program_;
  unsigned long main_ = 0;
  QRect window_;
};

TEST_P(LiveKeyboard, ReturnSpaceTabAndCtrl2InTheRealWindow) {
  start();
  if (HasFatalFailure()) return;
  const QRect sidebar(window_.topLeft(), QSize(kSidebarColumn, window_.height()));

  // 1. Return never flips the deletion mode's switch; Space does. (The mode
  //    is on when nothing is stored: Return then Space leaves it off.)
  display_->key("ctrl+4");
  ASSERT_TRUE(pollFor([&] { return journaledOpenings(env_, "cleanup") == 1; })) << journal(env_);
  const QRect modeSwitch = onScreen(desktoptest::partOfWindow(Section::cleanup, window_.size(), [](ui::RootView& root) {
    return root.findChild<QWidget*>(QStringLiteral("permanentDelete"));
  }));
  ASSERT_FALSE(modeSwitch.isEmpty());
  ASSERT_TRUE(tabUntil([&](const std::optional<QRect>& box) { return circles(box, modeSwitch); }))
      << "the switch at " << describe(modeSwitch) << ", the ring at " << describe(ring());
  display_->key("Return");
  display_->key("space");
  EXPECT_TRUE(pollFor([] { return platform::defaults::getBool("permanentDelete") == std::optional<bool>(false); }))
      << "Return flipped the switch too";

  // 2. Ctrl+2 from the screen: one ring, around the open section's row.
  display_->key("ctrl+2");
  std::optional<QRect> box;
  EXPECT_TRUE(pollFor([&] {
    box = ring();
    return circles(box, row(Section::advisor));
  })) << "the row at " << describe(row(Section::advisor)) << ", the ring at " << describe(box);
  ASSERT_TRUE(pollFor([&] { return journaledOpenings(env_, "advisor") == 1; }));

  // 3. Tab goes on from the open row; Return opens the section of a row.
  EXPECT_TRUE(circles(step("Tab"), row(Section::storage))) << describe(ring());
  display_->key("Return");
  EXPECT_TRUE(pollFor([&] { return journaledOpenings(env_, "storage") == 1; })) << journal(env_);

  // 4. Uninstall with the keyboard alone: Tab to the list, Space picks the
  //    application, Tab to "Désinstaller", Return asks, Shift+Tab and
  //    Return confirm.
  display_->key("ctrl+7");
  ASSERT_TRUE(pollFor([&] { return journaledOpenings(env_, "apps") == 1; }));
  auto inScreen = [&](const std::optional<QRect>& b) { return b && !sidebar.intersects(*b); };
  ASSERT_TRUE(tabUntil([&](const std::optional<QRect>& b) { return inScreen(b) && b->height() > 150; }))
      << "no ring on the list: " << describe(ring());
  const QRect list = *ring();
  display_->key("space");
  ui::BigButton uninstallShape(QStringLiteral("Désinstaller"), ui::theme::named(ui::Named::blue), false, true, {});
  const QSize uninstallSize = uninstallShape.sizeHint();
  ASSERT_TRUE(tabUntil([&](const std::optional<QRect>& b) {
    return inScreen(b) && !list.intersects(*b) && std::abs(b->width() - uninstallSize.width() - 8) <= 6 &&
           std::abs(b->height() - uninstallSize.height() - 8) <= 6;
  })) << "no ring on \"Désinstaller\": " << describe(ring());
  display_->key("Return");
  ASSERT_TRUE(pollFor([&] { return display_->windowsOf(program_->pid()).size() == 2u; }))
      << "Return did not ask for the uninstall";
  ASSERT_TRUE(pollFor([&] { return display_->focused() != main_; }));
  display_->key("shift+Tab");
  display_->key("Return");
  EXPECT_TRUE(pollFor([&] { return !std::filesystem::exists(env_.inHome("Applications/Carnet.app")); }))
      << fixtures::readFile(env_.base() + "/program.log");
  ASSERT_TRUE(pollFor([&] { return display_->windowsOf(program_->pid()).size() == 1u; }));

  // 5. Back in the window, the keyboard is still in the applications
  //    screen, ringed there (its list), not on a row of the sidebar.
  EXPECT_TRUE(pollFor([&] {
    box = ring();
    return inScreen(box) && box->width() < window_.width() / 2;
  })) << "the ring at " << describe(box);
}

INSTANTIATE_TEST_SUITE_P(Desktops, LiveKeyboard, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "UnderOpenbox" : "WithoutAWindowManager";
                         });

}  // namespace
