// The state tests need an event loop for the state object's thread.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Process.hpp"

int main(int argc, char** argv) {
  // The state object lives on the interface thread: it never waits there on
  // a program (runProcess aborts when it is asked to).
  setenv("ZELVAN_REFUSE_INTERFACE_WAITS", "1", 1);
  platform::markInterfaceThread();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
