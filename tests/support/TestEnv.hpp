#pragma once
// A throw-away home and system root for one test. The constructor makes a
// fresh folder under the temporary folder with "home" and "root" inside, sets
// HOME and ZELVAN_SYSROOT to them, and the destructor drains the journal,
// restores the environment and removes the folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testsupport {

class TestEnv {
 public:
  TestEnv();
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::string& base() const { return base_; }
  const std::string& home() const { return home_; }
  const std::string& root() const { return root_; }

  // home() + "/" + rel
  std::string inHome(const std::string& rel) const;
  // root() + rel, rel being an absolute system path such as "/Applications"
  std::string inRoot(const std::string& rel) const;

 private:
  std::string base_, home_, root_;
  std::optional<std::string> oldHome_, oldRoot_;
};

// True when HOME names a folder under the temporary folder. Destructive tests
// call ZELVAN_REQUIRE_THROWAWAY_HOME() first.
bool homeIsThrowaway();

}  // namespace testsupport

#define ZELVAN_REQUIRE_THROWAWAY_HOME()                                             \
  do {                                                                             \
    if (!::testsupport::homeIsThrowaway()) {                                       \
      GTEST_FAIL() << "refusing a destructive test: HOME is not a temporary folder"; \
    }                                                                              \
  } while (0)
