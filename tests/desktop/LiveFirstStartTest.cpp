// The first start of the real program on a real X server (Xvfb), with the
// openbox window manager and with none: on a fresh home the first-run sheet
// comes up above the main window with the keyboard, and it draws; Escape
// closes it for good, the window then takes clicks and keys; Ctrl+Q quits,
// also while the sheet is open. Skipped where Xvfb is not installed.
#include "LiveProgram.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"

#include <gtest/gtest.h>

namespace {

using desktoptest::ChildProcess;
using desktoptest::journal;
using desktoptest::journaledSection;
using desktoptest::pollFor;
using desktoptest::startProgram;
using desktoptest::VirtualDisplay;

// The sheet's own fill.
constexpr QRgb kSheetFill = qRgb(30, 30, 37);

struct Windows {
  unsigned long main = 0;
  unsigned long sheet = 0;
};

// The program's mapped windows: the main window, and the sheet that is
// transient for it.
Windows windowsOf(const VirtualDisplay& display, pid_t pid) {
  Windows found;
  const auto ids = display.windowsOf(pid);
  for (unsigned long id : ids) {
    if (!display.transientFor(id)) found.main = id;
  }
  for (unsigned long id : ids) {
    if (found.main != 0 && display.transientFor(id) == found.main) found.sheet = id;
  }
  return found;
}

// Whether the screen shows the sheet where it lies: its fill over most of
// it, and its light texts.
bool sheetDrawn(const VirtualDisplay& display, const QRect& where) {
  const QImage screen = display.screen();
  const QRect inside = where.intersected(screen.rect());
  if (inside.width() < 100 || inside.height() < 100) return false;
  long fill = 0, light = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = screen.pixel(x, y);
      if (c == kSheetFill) ++fill;
      if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) ++light;
    }
  }
  const long all = long(inside.width()) * inside.height();
  return fill * 2 > all && light > 200;
}

class LiveFirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "xdotool, xprop and xwininfo are needed with Xvfb";
  }
  void TearDown() override {
    program_.reset();
    display_.reset();
  }

  // Starts a display, with or without a window manager, then the program,
  // and waits for the sheet above its window, with the keyboard, drawn on
  // the screen.
  void startToTheSheet(bool windowManager) {
    display_ = std::make_unique<VirtualDisplay>(env_.base() + "/display", windowManager);
    ASSERT_TRUE(display_->ready()) << display_->problem();
    program_ = startProgram(*display_, env_);
    ASSERT_TRUE(program_->started());
    bool focused = false, above = false, drawn = false;
    const bool up = pollFor([&] {
      windows_ = windowsOf(*display_, program_->pid());
      if (windows_.sheet == 0) return false;
      const auto where = display_->geometry(windows_.sheet);
      focused = display_->focused() == windows_.sheet;
      above = display_->stackedAbove(windows_.sheet, windows_.main);
      drawn = where && sheetDrawn(*display_, *where);
      return focused && above && drawn;
    });
    ASSERT_TRUE(up) << "main window " << windows_.main << ", sheet " << windows_.sheet << ", focused " << focused
                    << ", above " << above << ", drawn " << drawn << "\n"
                    << fixtures::readFile(env_.base() + "/program.log");
    if (display_->managed()) {
      EXPECT_EQ(display_->run("xdotool getactivewindow"), std::to_string(windows_.sheet) + "\n");
    }
    EXPECT_EQ(platform::defaults::getBool("onboarded"), std::nullopt);
  }

  // Escape closes the sheet for good; the window then takes a click and
  // the keyboard.
  void escapeThenUseTheWindow() {
    display_->key("Escape");
    ASSERT_TRUE(pollFor([&] { return windowsOf(*display_, program_->pid()).sheet == 0; }));
    EXPECT_TRUE(pollFor([&] { return platform::defaults::getBool("onboarded") == std::optional<bool>(true); }));
    EXPECT_TRUE(pollFor([&] { return display_->focused() == windows_.main; }));

    // The window takes a click: a row of the sidebar opens its section.
    const auto where = display_->geometry(windows_.main);
    ASSERT_TRUE(where);
    display_->click(where->topLeft() + desktoptest::sectionRow(Section::storage, where->size()).center());
    EXPECT_TRUE(pollFor([&] { return journaledSection(env_, "storage"); })) << journal(env_);
    // And keys: Ctrl+, opens the settings, Ctrl+Q quits.
    display_->key("ctrl+comma");
    EXPECT_TRUE(pollFor([&] { return journaledSection(env_, "settings"); })) << journal(env_);
    display_->key("ctrl+q");
    EXPECT_EQ(program_->waitForExit(30), 0);
  }

  testsupport::TestEnv env_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> program_;
  Windows windows_;
};

TEST_F(LiveFirstStart, UnderOpenbox) {
  startToTheSheet(true);
  if (HasFatalFailure()) return;
  escapeThenUseTheWindow();
}

TEST_F(LiveFirstStart, WithoutAWindowManager) {
  startToTheSheet(false);
  if (HasFatalFailure()) return;
  escapeThenUseTheWindow();
}

TEST_F(LiveFirstStart, CtrlQQuitsWhileTheSheetIsOpen) {
  startToTheSheet(true);
  if (HasFatalFailure()) return;
  display_->key("ctrl+q");
  EXPECT_EQ(program_->waitForExit(30), 0);
  // Quitting is not finishing the first run: the sheet comes back next time.
  EXPECT_EQ(platform::defaults::getBool("onboarded"), std::nullopt);
}

}  // namespace
