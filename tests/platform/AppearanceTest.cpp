#include "platform/Appearance.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using testsupport::ScopedEnv;
namespace appearance = platform::appearance;

// No session bus can answer: the portal is out of the picture.
struct NoBus {
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/zelvan-test-bus")};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv forced{"ZELVAN_REDUCE_MOTION", std::nullopt};
};

TEST(Appearance, KdeGlobalsDecideWithoutPortal) {
  const struct {
    const char* what;
    std::optional<std::string> file;
    bool reduced;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"factor 0", "[General]\nName=x\n\n[KDE]\nAnimationDurationFactor=0\n", true},
      {"factor 0.0 with blanks", "[KDE]\n  AnimationDurationFactor = 0.0 \n", true},
      {"factor 0.5", "[KDE]\nAnimationDurationFactor=0.5\n", false},
      {"key in another group", "[General]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n", false},
      {"not a number", "[KDE]\nAnimationDurationFactor=none\n", false},
  };
  for (const auto& c : cases) {
    testsupport::TestEnv env;
    NoBus noBus;
    if (c.file) fixtures::writeFile(env.inHome(".config/kdeglobals"), *c.file);
    EXPECT_FALSE(appearance::portalAnimationsEnabled().has_value()) << c.what;
    EXPECT_EQ(appearance::reducedMotion(), c.reduced) << c.what;
  }
}

TEST(Appearance, TheVariableForcesReducedMotionAndConfigHomeIsFollowed) {
  testsupport::TestEnv env;
  NoBus noBus;
  {
    ScopedEnv forced("ZELVAN_REDUCE_MOTION", std::string("1"));
    EXPECT_TRUE(appearance::reducedMotion());
  }
  {
    ScopedEnv other("ZELVAN_REDUCE_MOTION", std::string("0"));
    EXPECT_FALSE(appearance::reducedMotion());
  }
  fixtures::writeFile(env.inHome("cfg/kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
  ScopedEnv config("XDG_CONFIG_HOME", env.inHome("cfg"));
  EXPECT_EQ(appearance::kdeGlobalsPath(), env.inHome("cfg/kdeglobals"));
  EXPECT_TRUE(appearance::reducedMotion());
}

}  // namespace
