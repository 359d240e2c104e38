// A cancelled token ends the long walks before their next folder: the tree
// walk, the size measure and the junk scan.
#include "engine/Files.hpp"
#include "engine/JunkScanner.hpp"
#include "platform/Cancel.hpp"
#include "platform/TreeWalk.hpp"

#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "support/Cancelled.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using fixtures::makeFile;

using testsupport::cancelled;

// Notes every entry the walk shows.
class Names : public platform::tree::Visitor {
 public:
  // Filled in the order of the walk, with files as well as folders.
  std::vector<std::string> entered;
  // Answering true asks the walk to go into every folder, so an entry that is missing was held
  // back by the token and not by this visitor.
  bool enter(int, const std::string&, const std::string& name, const struct stat&) override {
    entered.push_back(name);
    return true;
  }
  void notOpened(int, const std::string&, const std::string&, const struct stat&, int) override {}
  void leave(int, const std::string&, const std::string&, const struct stat&) override {}
  void failed(const std::string&, const std::string&, int) override {}
};

TEST(CancelledWalks, TheTokenIsSharedByCopiesAndADefaultOneNeverCancels) {
  const platform::Cancel never;
  // Cancelling a default token is allowed and has no effect.
  never.cancel();
  EXPECT_FALSE(never.cancelled());
  const platform::Cancel token = platform::Cancel::make();
  const platform::Cancel copy = token;
  EXPECT_FALSE(copy.cancelled());
  token.cancel();
  // The copy was made before the cancel and still sees it, so a walk that holds its own copy can
  // be stopped from outside.
  EXPECT_TRUE(copy.cancelled());
}

TEST(CancelledWalks, TheTreeWalkAndTheSizeStopBeforeTheFirstFolder) {
  testsupport::TestEnv env;
  makeFile(env.inHome("tree/a/one.bin"), 40'000);
  makeFile(env.inHome("tree/a/b/two.bin"), 40'000);
  makeFile(env.inHome("tree/three.bin"), 40'000);

  const int home = ::open(env.home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(home, 0);
  Names whole, stopped;
  EXPECT_EQ(platform::tree::walk(home, env.home(), "tree", whole, true), 0);
  // A cancelled walk also returns 0: the result does not tell a stopped walk from a complete one.
  EXPECT_EQ(platform::tree::walk(home, env.home(), "tree", stopped, true, cancelled()), 0);
  ::close(home);
  // Three folders (tree, a, b) and three files.
  EXPECT_EQ(whole.entered.size(), 6u);
  EXPECT_EQ(stopped.entered, std::vector<std::string>{"tree"});  // the root only

  const struct {
    const char* rel;
    bool folder;
  } cases[] = {{"tree", true}, {"tree/a", true}, {"tree/three.bin", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    const std::string path = env.inHome(c.rel);
    const std::int64_t full = Files::size(path);
    // Without this check a size of 0 would make the cancelled folder case pass for the wrong
    // reason.
    EXPECT_GT(full, 0);
    EXPECT_EQ(Files::size(path, platform::Cancel::make()), full);  // a live token changes nothing
    // A folder is not entered; a lone file has no folder to enter.
    EXPECT_EQ(Files::size(path, cancelled()), c.folder ? 0 : full);
  }
}

TEST(CancelledWalks, ACancelledJunkScanGivesNoCategory) {
  testsupport::TestEnv env;
  fixtures::JunkHomeOptions options;
  options.tools = false;
  options.bigLibraryLeftover = false;
  fixtures::makeJunkHome(env, options);
  // The same home gives categories without a token, so the empty result below comes from the
  // cancel alone.
  EXPECT_FALSE(JunkScanner::scan().empty());
  EXPECT_TRUE(JunkScanner::scan(cancelled()).empty());
}

}  // namespace
