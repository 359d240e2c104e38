#pragma once
// What the tests of the applications, protection, updates and assistant
// settings screens share: a throw-away home, a state object on fake engines,
// a fake services table that records what the screens ask of the desktop,
// and small record builders.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include "state/Work.hpp"
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "FakeApps.hpp"
#include "FakeServices.hpp"
#include "platform/Defaults.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

namespace appstest {

inline platform::UuidBytes uuid(int n) {
  platform::UuidBytes id{};
  id[0] = static_cast<std::uint8_t>(n);
  id[15] = 0x5a;
  return id;
}

// A button's text; the large buttons paint their title themselves.
inline QString textOf(QAbstractButton* b) {
  if (auto* big = qobject_cast<ui::BigButton*>(b)) return big->title();
  return b->text();
}

// Lets the posted events run before `root` is read. They may also replace
// `root` itself (a pane rebuilt by an answer landing now): false then, with
// a failure, instead of reading a deleted widget.
inline bool settledAndStillThere(QWidget* root) {
  const QPointer<QWidget> guard = root;
  uitest::settle();  // widgets added to a shown window appear through posted events
  if (guard.isNull()) ADD_FAILURE() << "the widget to read was replaced while the events ran";
  return !guard.isNull();
}

// Every visible text of a widget tree (labels and buttons), in tree order.
inline std::vector<std::string> texts(QWidget* root) {
  std::vector<std::string> out;
  if (!settledAndStillThere(root)) return out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) out.push_back(label->text().toStdString());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back(textOf(button).toStdString());
  }
  return out;
}

inline bool shows(QWidget* root, const std::string& text) {
  for (const std::string& t : texts(root)) {
    if (t == text) return true;
  }
  return false;
}

// The visible button with this text, or null.
template <typename Button = QAbstractButton>
Button* button(QWidget* root, const QString& text) {
  if (!settledAndStillThere(root)) return nullptr;
  for (auto* b : root->findChildren<Button*>()) {
    if (textOf(b) == text && b->isVisibleTo(root)) return b;
  }
  return nullptr;
}

template <typename Button = QAbstractButton>
std::vector<Button*> buttons(QWidget* root, const QString& text) {
  std::vector<Button*> out;
  if (!settledAndStillThere(root)) return out;
  for (auto* b : root->findChildren<Button*>()) {
    if (textOf(b) == text && b->isVisibleTo(root)) out.push_back(b);
  }
  return out;
}

// Whether `control` still exists once the user's gesture `act` has been
// handled. Qt goes on using a control after its signal returns (a menu
// emits the chosen text after the chosen row), so one deleted from its own
// signal leaves Qt working on freed memory.
template <typename Act>
bool outlivesItsSignals(QWidget* control, Act act) {
  QObject watch;
  bool gone = false;
  QObject::connect(control, &QObject::destroyed, &watch, [&gone] { gone = true; });
  act();
  return !gone;
}

// A click of the mouse in the middle of a button.
inline void clickWithTheMouse(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// Lets the workers end and their answers land.
inline void drain() {
  work::shared().waitForDone();
  for (int i = 0; i < 3; ++i) uitest::settle();
}

// A screen inside the picture window, which owns it.
template <typename View, bool fill = true, typename... Args>
std::pair<std::unique_ptr<QWidget>, View*> inWindow(Args&&... args) {
  auto* view = new View(std::forward<Args>(args)...);
  auto window = uitest::screenWindow(view, fill);
  return {std::move(window), view};
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    // Removals go to the Trash unless a test says otherwise.
    platform::defaults::set("permanentDelete", false);
    table = ui::services();
    table.home = [home = env.home()] { return home; };
    table.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
    table.revealFiles = [this](const std::vector<std::string>& paths) { revealed.push_back(paths); };
    table.openURL = [this](const std::string& url) {
      opened.push_back(url);
      return false;
    };
    table.log = [this](std::string_view event, Journal::Fields fields) {
      logged.emplace_back(std::string(event), std::move(fields));
    };
  }

  // The state object on the fakes; `table` is put in use from now on.
  Store& makeStore(const std::function<void(StoreServices&)>& adjust = {}) {
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addFakeApps(s, rec, fakes);
    if (storeTable) storeTable(s);
    if (adjust) adjust(s);
    scoped.reset();
    store = std::make_unique<Store>(s);
    scoped = std::make_unique<ui::ScopedServices>(table);
    return *store;
  }

  // The screens' workers (the associated files, the icons) end before the
  // throw-away home and the fakes they read go.
  void TearDown() override { drain(); }

  testsupport::TestEnv env;
  statetest::ManualClock clock;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  std::shared_ptr<statetest::AppsFakes> fakes = std::make_shared<statetest::AppsFakes>();
  ui::Services table;
  // The state object's entries a whole test class fakes (before `adjust`).
  std::function<void(StoreServices&)> storeTable;
  std::unique_ptr<Store> store;
  std::unique_ptr<ui::ScopedServices> scoped;
  std::vector<std::vector<std::string>> revealed;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, Journal::Fields>> logged;
};

}  // namespace appstest
