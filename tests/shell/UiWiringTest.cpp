#include "shell/UiWiring.hpp"

#include "shell/Automation.hpp"
#include "shell/LaunchAtLogin.hpp"
#include "ui/foundation/Services.hpp"

#include <gtest/gtest.h>

namespace {

// The wiring hands over the shell's functions themselves; none is called.
TEST(UiWiring, FillsTheShellMembersWithTheShellServices) {
  ui::ScopedServices scope(ui::Services::real());
  ASSERT_FALSE(ui::services().autoCleanEnabled);
  ASSERT_FALSE(ui::services().launchAtLoginEnabled);
  wireUiServices();
  const ui::Services& s = ui::services();
  using Query = bool (*)();
  ASSERT_NE(s.autoCleanEnabled.target<Query>(), nullptr);
  ASSERT_NE(s.launchAtLoginEnabled.target<Query>(), nullptr);
  EXPECT_EQ(*s.autoCleanEnabled.target<Query>(), &AutoClean::isEnabled);
  EXPECT_EQ(*s.launchAtLoginEnabled.target<Query>(), &LaunchAtLogin::enabled);
  // The engine members stay as they were.
  EXPECT_TRUE(s.diskAccessGranted);
  EXPECT_TRUE(s.chooseSaveFile);
}

}  // namespace
