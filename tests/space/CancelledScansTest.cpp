// A cancelled token ends the space walks before their next folder and gives
// nothing: the disk index, the file collection and the duplicate search.
#include "space/ClutterScanner.hpp"
#include "space/DiskIndex.hpp"
#include "space/Duplicates.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/Cancelled.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::makeFile;

using testsupport::cancelled;

// Lets the clutter walk see the personal folders, and puts that back.
struct Roots {
  Roots() { ClutterScanner::forceRoots = true; }
  ~Roots() { ClutterScanner::forceRoots = false; }
};

TEST(CancelledScans, TheIndexTheCollectionAndTheDuplicatesGiveNothing) {
  testsupport::TestEnv env;
  Roots roots;
  constexpr std::int64_t kMiB = 1'048'576;
  makeFile(env.inHome("Library/Caches/app/blob"), 20'000);
  makeFile(env.inHome("Documents/one/copy.bin"), 2 * kMiB);
  makeFile(env.inHome("Downloads/two/copy.bin"), 2 * kMiB);

  EXPECT_NE(DiskIndex::build().sizes.count(env.inHome("Library/Caches/app")), 0u);
  EXPECT_TRUE(DiskIndex::build(cancelled()).sizes.empty());

  const auto files = ClutterScanner::collect(kMiB);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(ClutterScanner::collect(kMiB, cancelled()).empty());

  EXPECT_EQ(ClutterScanner::duplicates(files).size(), 1u);  // two copies of the same bytes
  EXPECT_TRUE(ClutterScanner::duplicates(files, cancelled()).empty());
}

}  // namespace
