// The application's services: the engines of real() and the shell's own
// steps. Nothing is called here (above all not the restart); only which
// function each member holds.
#include "shell/StoreWiring.hpp"

#include "platform/Session.hpp"
#include "shell/Automation.hpp"
#include "shell/LaunchAtLogin.hpp"
#include "shell/RenameMigration.hpp"
#include "state/StoreServices.hpp"

#include <gtest/gtest.h>

namespace {

template <typename Pointer, typename Function>
Pointer held(const Function& function) {
  const Pointer* target = function.template target<Pointer>();
  return target != nullptr ? *target : nullptr;
}

TEST(StoreWiring, RealEnginesCompletedWithTheShellSteps) {
  const StoreServices services = appStoreServices();
  const StoreServices engines = StoreServices::real();

  // The engines and the clock come from real(), untouched.
  EXPECT_TRUE(services.scanJunk);
  EXPECT_TRUE(services.trash);
  EXPECT_TRUE(services.askAssistant);
  EXPECT_TRUE(services.analyze);
  EXPECT_TRUE(services.clock.now);
  EXPECT_TRUE(services.clock.after);
  EXPECT_EQ(services.clock.interval, engines.clock.interval);

  // The shell's steps, which the state library alone leaves empty.
  EXPECT_EQ(held<void (*)()>(services.afterCreation), &RenameMigration::run);
  EXPECT_EQ(held<Safety::Result (*)(const std::string&)>(services.quickClean), &QuickClean::run);
  EXPECT_EQ(held<std::optional<std::string> (*)()>(services.restart), &platform::session::restart);
  // The automation switches write through the state object alone.
  EXPECT_EQ(held<void (*)(bool)>(services.setAutoClean), &AutoClean::setEnabled);
  EXPECT_EQ(held<void (*)(bool)>(services.setLaunchAtLogin), &LaunchAtLogin::setEnabled);
  EXPECT_FALSE(engines.afterCreation);
  EXPECT_FALSE(engines.quickClean);
  EXPECT_FALSE(engines.restart);
  EXPECT_FALSE(engines.setAutoClean);
  EXPECT_FALSE(engines.setLaunchAtLogin);

  // The activation source belongs to the graphical application.
  EXPECT_FALSE(services.watchActivation);
}

}  // namespace
