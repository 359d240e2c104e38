#pragma once
// A throw-away home and a state object on fake services for the desktop
// tests; `adjust` completes the services before the object is made.
#include "FakeServices.hpp"
#include "state/Store.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <functional>
#include <memory>

namespace desktoptest {

struct StoreFixture {
  testsupport::TestEnv env;
  std::shared_ptr<statetest::Recorder> rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  std::unique_ptr<Store> store;

  explicit StoreFixture(const std::function<void(StoreServices&)>& adjust = {}) {
    StoreServices services = statetest::fakeServices(rec, clock);
    if (adjust) adjust(services);
    store = std::make_unique<Store>(std::move(services));
  }
};

}  // namespace desktoptest
