// Every section has a screen, and the root view puts each one in place.
#include "FakeServices.hpp"
#include "support/TestEnv.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/screens/ScreenFactory.hpp"
#include "ui/support/UiPictures.hpp"

#include <gtest/gtest.h>

// Moves one live root view through the entries of sections::kAll, so each step replaces the screen
// before it instead of starting afresh. After each change the screen must exist, have a parent
// widget and render at exactly the first window size.
TEST(ScreenFactory, EverySectionHasItsScreenInTheRootView) {
  testsupport::TestEnv env;
  auto rec = std::make_shared<statetest::Recorder>();
  statetest::ManualClock clock;
  Store store(statetest::fakeServices(rec, clock));
  ui::RootView root(store, ui::screens::factory());
  for (Section section : sections::kAll) {
    store.setSection(section);
    ASSERT_NE(root.screen(), nullptr) << sections::rawValue(section);
    EXPECT_EQ(root.screen()->parentWidget() != nullptr, true);
    const QImage picture = uitest::render(&root, uitest::kWindowSizes[0]);
    EXPECT_EQ(picture.size(), uitest::kWindowSizes[0]);
  }
}
