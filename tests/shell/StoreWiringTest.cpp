// The application's services: the engines of real() and the shell's own
// steps. Nothing is called here; only which function each member holds.
#include "shell/StoreWiring.hpp"

#include "shell/RenameMigration.hpp"

#include <gtest/gtest.h>

namespace {

using Plain = void (*)();

TEST(StoreWiring, RealEnginesCompletedWithTheShellSteps) {
  const StoreServices services = appStoreServices();

  // The engines and the clock come from real(), untouched.
  EXPECT_TRUE(services.scanJunk);
  EXPECT_TRUE(services.trash);
  EXPECT_TRUE(services.clock.now);
  EXPECT_TRUE(services.clock.after);
  EXPECT_EQ(services.clock.interval, StoreServices::real().clock.interval);

  // The repair after a rename runs once the state object exists.
  ASSERT_TRUE(services.afterCreation);
  const Plain* after = services.afterCreation.target<Plain>();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after, &RenameMigration::run);

  // The state library alone queues nothing.
  EXPECT_FALSE(StoreServices::real().afterCreation);
}

}  // namespace
