#pragma once
// A test of the space views: its own throw-away home and system root, and no
// risk judgment or installed-application list remembered from another test,
// before or after it. For the targets that link the space library.
#include "engine/Leftovers.hpp"
#include "space/SpaceMap.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

namespace testsupport {

class SpaceTestBase : public ::testing::Test {
 protected:
  void SetUp() override { forgetJudgments(); }
  void TearDown() override { forgetJudgments(); }

  // Forgets the judged risks and the installed applications, as when a
  // fresh program starts.
  static void forgetJudgments() {
    SpaceRisk::resetForTests();
    Leftovers::resetCacheForTests();
  }

  TestEnv env;
};

}  // namespace testsupport
