// The interface tests: one QApplication on the offscreen platform (no
// display needed), the window's look, and no animation (every animation
// jumps to its end, so pictures and checks never depend on time).
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // No program is waited for on the interface thread: runProcess aborts
  // there, in these tests and in the program they start.
  setenv("ZELVAN_REFUSE_INTERFACE_WAITS", "1", 1);
  // CTest sets it too; listing the tests at build time runs without it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  ui::theme::applyApplicationLook(app);
  ui::motion::setReduced(true);
  return RUN_ALL_TESTS();
}
