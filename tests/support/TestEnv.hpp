#pragma once
// A throw-away home and system root for one test. The constructor makes a
// fresh folder under the temporary folder with "home" and "root" inside, sets
// HOME and ZELVAN_SYSROOT to them, and the destructor drains the journal,
// restores the environment and removes the folder.
#include <gtest/gtest.h>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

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
  std::optional<std::string> oldHome_, oldRoot_, oldModelHost_, oldDataHome_;
};

// A fresh folder under /dev/shm, on another device than the home, for moves
// across devices; removed with everything in it at the end. Not available
// when /dev/shm is missing, read-only or on the home's own device: the test
// then skips itself.
class OtherDeviceFolder {
 public:
  explicit OtherDeviceFolder(const TestEnv& env);
  ~OtherDeviceFolder();
  OtherDeviceFolder(const OtherDeviceFolder&) = delete;
  OtherDeviceFolder& operator=(const OtherDeviceFolder&) = delete;

  bool available() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// True when HOME names a folder under the temporary folder. Destructive tests
// call ZELVAN_REQUIRE_THROWAWAY_HOME() first.
bool homeIsThrowaway();

// Every line of the journal, parsed, once the journal's writer has drained
// its queue. A line that is not a JSON object, or a last line without its
// line feed, fails the calling test (and is left out).
std::vector<nlohmann::json> journalRecords();

// The journal's records of one event, in order (same checks).
std::vector<nlohmann::json> journalEvents(const std::string& event);

// The "event" of each record, in order.
std::vector<std::string> eventNames(const std::vector<nlohmann::json>& records);

}  // namespace testsupport

#define ZELVAN_REQUIRE_THROWAWAY_HOME()                                             \
  do {                                                                             \
    if (!::testsupport::homeIsThrowaway()) {                                       \
      GTEST_FAIL() << "refusing a destructive test: HOME is not a temporary folder"; \
    }                                                                              \
  } while (0)
