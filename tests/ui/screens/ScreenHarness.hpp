#pragma once
// A state object on fake services with the cleaning fakes, the interface
// services replaced by recorders, and the root view showing one section's
// screen (not live: nothing is started by showing it).
#include "FakeCleaning.hpp"
#include "FakeServices.hpp"
#include "state/Work.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/screens/ScreenFactory.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"
#include "state/StoreServices.hpp"

#include <QHBoxLayout>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace screentest {

// What the replaced interface services saw.
struct Seen {
  std::mutex mutex;
  std::vector<std::vector<std::string>> reveals;
  int privacyScans = 0;
  std::vector<std::vector<std::string>> erased;  // titles handed to each erasure
  int trashMeasures = 0;
};

// The interface services of the tests: the journal for real (in the
// throw-away home), the desktop and the slow engines replaced.
inline ui::Services testServices(const std::shared_ptr<Seen>& seen) {
  ui::Services s = ui::Services::real();
  s.revealFiles = [seen](const std::vector<std::string>& paths) {
    std::lock_guard lock(seen->mutex);
    seen->reveals.push_back(paths);
  };
  s.openURL = [](const std::string&) { return true; };
  s.startUpdater = [] {};
  s.requestDiskAccess = [] {};
  s.revealApp = [] {};
  s.revealJournal = [] {};
  s.scanPrivacy = [seen] {
    std::lock_guard lock(seen->mutex);
    ++seen->privacyScans;
    return std::vector<PrivacyItem>{};
  };
  s.privacyBlocked = [](const PrivacyItem&) { return false; };
  s.measureTrash = [seen] {
    std::lock_guard lock(seen->mutex);
    ++seen->trashMeasures;
    return std::int64_t{0};
  };
  return s;
}


struct Harness {
  testsupport::TestEnv env;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  std::shared_ptr<statetest::CleaningScript> script = std::make_shared<statetest::CleaningScript>();
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  // Held junk scans wait here while `holdScans` is set.
  std::shared_ptr<statetest::Gate> scanGate = std::make_shared<statetest::Gate>();
  std::shared_ptr<std::atomic<bool>> holdScans = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<ui::ScopedServices> scoped;
  std::unique_ptr<Store> store;
  // The window: the sidebar's room on the left, then the screen, with the
  // detail column's width at each size.
  std::unique_ptr<QWidget> root;
  ui::Screen* screen = nullptr;

  // `adjust` changes the test services before they are put in use,
  // `adjustStore` the state object's.
  explicit Harness(const std::function<void(ui::Services&, const std::shared_ptr<Seen>&)>& adjust = {},
                   const std::function<void(StoreServices&, const std::shared_ptr<Seen>&)>& adjustStore = {}) {
    ui::Services services = testServices(seen);
    if (adjust) adjust(services, seen);
    scoped = std::make_unique<ui::ScopedServices>(std::move(services));
    StoreServices s = statetest::fakeServices(rec, clock);
    statetest::addCleaningFakes(s, rec, script);
    s.cleanPrivacy = [](const std::vector<PrivacyItem>&) { return Safety::Result{}; };
    if (adjustStore) adjustStore(s, seen);
    auto plainScan = s.scanJunk;
    s.scanJunk = [plainScan, gate = scanGate, hold = holdScans] {
      if (*hold) gate->wait();
      return plainScan();
    };
    store = std::make_unique<Store>(std::move(s));
  }

  ~Harness() {
    // Dialogs and screens go before the state object and the services.
    root.reset();
    // The screens' workers end before the throw-away home goes.
    work::shared().waitForDone();
    uitest::settle();
    store.reset();
  }

  // The junk the next scans find, published by one scan.
  void scan(JunkList junk, std::int64_t trash = 0) {
    {
      std::lock_guard lock(script->mutex);
      script->junk = std::move(junk);
      script->trashSize = trash;
    }
    statetest::await(store->scanJunk());
  }

  // The window showing the screen of `section` (not live: its appearance
  // tasks do not run); the screen as its type.
  template <typename View>
  View* open(Section section) {
    root.reset();
    store->setSection(section);
    screen = ui::screens::make(section, *store);
    root = uitest::screenWindow(screen);
    // Laid out at the window's size, so dialogs have a shown window.
    uitest::render(root.get(), uitest::kWindowSizes[0]);
    return qobject_cast<View*>(screen);
  }

  // Both pictures of the window and their layout problems.
  std::vector<std::string> pictures(const std::string& screen, const std::string& state) {
    return uitest::pictures(root.get(), screen, state);
  }
};

// The message box texts: title, message, buttons in order, default.
struct BoxTexts {
  QString title, message;
  QStringList buttons;
  QString defaultButton, escapeButton;
};

inline BoxTexts textsOf(QMessageBox* box) {
  return {box->text(), box->informativeText(), uitest::buttonTexts(box), uitest::defaultButtonText(box),
          uitest::escapeButtonText(box)};
}

}  // namespace screentest
