#pragma once
// The real program on a virtual display, and where its window's parts lie:
// the live tests start it in their throw-away home and find its controls on
// the screen by laying out the same window here, with the same fonts, as a
// picture is.
#include "LiveDisplay.hpp"

#include "FakeServices.hpp"
#include "fixtures/Fixtures.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/screens/ScreenFactory.hpp"

#include <QMenuBar>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace desktoptest {

// The real program on `display`, in the test's throw-away home, with a
// private runtime folder and no desktop bus.
inline std::unique_ptr<ChildProcess> startProgram(const VirtualDisplay& display, const testsupport::TestEnv& env) {
  const std::string runtime = env.base() + "/run";
  ::mkdir(runtime.c_str(), 0700);
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{ZELVAN_EXE},
      std::vector<std::string>{"DISPLAY=" + display.name(), "HOME=" + env.home(), "XDG_RUNTIME_DIR=" + runtime,
                               "XDG_CONFIG_HOME=" + env.home() + "/.config", "OLLAMA_HOST=127.0.0.1:1"},
      std::vector<std::string>{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"},
      env.base() + "/program.log");
}

// The program's journal as it is now.
inline std::string journal(const testsupport::TestEnv& env) {
  return fixtures::readFile(env.inHome("Library/Application Support/Zelvan Clean/journal.jsonl"));
}

// How many times the journal says `section` was opened.
inline int journaledOpenings(const testsupport::TestEnv& env, const std::string& section) {
  std::stringstream lines(journal(env));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.find("\"event\":\"open_section\"") != std::string::npos &&
        line.find("\"section\":\"" + section + "\"") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

inline bool journaledSection(const testsupport::TestEnv& env, const std::string& section) {
  return journaledOpenings(env, section) > 0;
}

// Where `find` picks a widget in the main window whose inside is `size`,
// showing `section`, in the window's coordinates (menu bar included).
inline QRect partOfWindow(Section section, const QSize& size, const std::function<QWidget*(ui::RootView&)>& find) {
  statetest::ManualClock clock;
  Store store(statetest::fakeServices(std::make_shared<statetest::Recorder>(), clock));
  store.setSection(section);
  QMenuBar bar;
  bar.addMenu(QStringLiteral("Zelvan Clean"));
  const int menuHeight = bar.sizeHint().height();
  ui::RootView root(store, ui::screens::factory());
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(size.width(), size.height() - menuHeight);
  root.show();
  QCoreApplication::processEvents();
  const QWidget* part = find(root);
  if (part == nullptr) return {};
  return QRect(part->mapTo(&root, QPoint(0, 0)) + QPoint(0, menuHeight), part->size());
}

// Where the sidebar's row of `section` lies in such a window.
inline QRect sectionRow(Section section, const QSize& size) {
  return partOfWindow(Section::smart, size,
                      [section](ui::RootView& root) { return root.sidebar()->list()->row(section); });
}

}  // namespace desktoptest
