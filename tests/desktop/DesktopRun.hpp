#pragma once
// Running the graphical application inside a test: without a tray, and with a
// guard so that a broken quit fails the test instead of hanging it.
#include "shell/DesktopApp.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace desktoptest {

inline DesktopApp::Options noTray(bool hidden = false) {
  DesktopApp::Options options;
  options.hidden = hidden;
  options.trayAvailable = [] { return false; };
  return options;
}

// Runs the application's loop; a loop still running after a minute is ended
// and the test fails.
inline int execGuarded(DesktopApp& app) {
  bool expired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    expired = true;
    QCoreApplication::quit();
  });
  guard.start(60'000);
  const int status = app.exec();
  EXPECT_FALSE(expired) << "the application did not end";
  return status;
}

}  // namespace desktoptest
