/*
 * Checks a reader that accepts regular files up to a size cap and reports everything else as
 * missing or unreadable. Whole reads, line-by-line reads and the plain type check are run against
 * ordinary files, folders, FIFOs, links and a device. A refused file must yield no bytes and no
 * lines, not a shortened result.
 */
#include "platform/OwnFile.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ownfile = platform::ownfile;

namespace {

// Gathers the lines passed to the callback. Each view is copied into a string, so the result does
// not depend on the reader's buffer after the callback returns. The status is stored only when the
// caller asks for it.
std::vector<std::string> linesOf(const std::string& path, std::size_t cap, std::size_t maxLine,
                                 ownfile::Status* status = nullptr) {
  std::vector<std::string> got;
  const ownfile::Status s =
      ownfile::forEachLine(path, cap, maxLine, [&got](std::string_view l) { got.emplace_back(l); });
  if (status != nullptr) *status = s;
  return got;
}

TEST(OwnFileReader, ReadsOnlyARegularFileUnderTheCap) {
  testsupport::TestEnv env;
  const std::string file = env.inHome("f"), target = env.inHome("target");
  fixtures::writeFile(target, "linked");
  fixtures::writeFile(env.inHome("dir/inside"), "x");
  // A plain blocking open of a FIFO without a writer would hang, so these cases also show that the
  // reader does not wait on one.
  ASSERT_EQ(::mkfifo(env.inHome("fifo").c_str(), 0600), 0);
  fixtures::makeLink(target, env.inHome("link"));
  fixtures::writeFile(file, "0123456789");

  struct Case {
    std::string path;
    std::size_t cap;
    ownfile::Links links;
    ownfile::Status status;
    std::string bytes;
  };
  // The cap is inclusive: ten bytes pass with a cap of 10 and are refused with 9. A path below a
  // regular file, such as f/below, counts as missing. Following links does not widen the accepted
  // types: a FIFO and /dev/zero stay unreadable.
  const std::vector<Case> cases = {
      {file, 10, ownfile::Links::Refuse, ownfile::Status::Ok, "0123456789"},
      {file, 9, ownfile::Links::Refuse, ownfile::Status::Unreadable, ""},
      {env.inHome("absent"), 100, ownfile::Links::Refuse, ownfile::Status::Missing, ""},
      {env.inHome("f/below"), 100, ownfile::Links::Refuse, ownfile::Status::Missing, ""},
      {env.inHome("dir"), 100, ownfile::Links::Refuse, ownfile::Status::Unreadable, ""},
      {env.inHome("fifo"), 100, ownfile::Links::Refuse, ownfile::Status::Unreadable, ""},
      {env.inHome("fifo"), 100, ownfile::Links::Follow, ownfile::Status::Unreadable, ""},
      {env.inHome("link"), 100, ownfile::Links::Refuse, ownfile::Status::Unreadable, ""},
      {env.inHome("link"), 100, ownfile::Links::Follow, ownfile::Status::Ok, "linked"},
      {"/dev/zero", 100, ownfile::Links::Follow, ownfile::Status::Unreadable, ""},
  };
  for (const Case& c : cases) {
    // The old content must be gone after a failure too, so a caller cannot mistake it for the
    // file's bytes.
    std::string out = "stale";
    EXPECT_EQ(ownfile::read(c.path, out, c.cap, c.links), c.status) << c.path;
    EXPECT_EQ(out, c.bytes) << c.path;
  }
  EXPECT_EQ(ownfile::regularOrMissing(file), ownfile::Status::Ok);
  EXPECT_EQ(ownfile::regularOrMissing(env.inHome("absent")), ownfile::Status::Missing);
  // There is no choice about links here: a link is unreadable even though its target is a regular
  // file.
  for (const char* other : {"dir", "fifo", "link"}) {
    EXPECT_EQ(ownfile::regularOrMissing(env.inHome(other)), ownfile::Status::Unreadable) << other;
  }
}

TEST(OwnFileReader, LinesComeOneByOneAndOverlongOnesAreSkipped) {
  testsupport::TestEnv env;
  const std::string file = env.inHome("lines");
  // A long line that crosses the reader's buffer boundaries, an overlong one
  // between two short ones, empty lines, and a last line without its feed.
  const std::string longLine(200000, 'a');
  fixtures::writeFile(file, "one\n" + longLine + "\n\n" + std::string(300000, '[') + "\ntwo\nlast");
  ownfile::Status status{};
  // The file holds 500015 bytes, under the cap of 1048576. With a line limit of 250000 the 200000
  // letters pass and the 300000 brackets are dropped, while reading goes on with "two". Empty
  // lines are delivered as well.
  EXPECT_EQ(linesOf(file, 1 << 20, 250000, &status),
            (std::vector<std::string>{"one", longLine, "", "two", "last"}));
  EXPECT_EQ(status, ownfile::Status::Ok);
  // The line limit is inclusive: "one" and "two" have exactly three bytes and pass, "last" has
  // four and is skipped.
  EXPECT_EQ(linesOf(file, 1 << 20, 3), (std::vector<std::string>{"one", "", "two"}));

  // The same checks as a whole read: over the cap, or not a regular file.
  EXPECT_TRUE(linesOf(file, 1000, 100, &status).empty());
  // The size of 500015 bytes exceeds the cap of 1000, so no line is handed out, not even the first
  // short one.
  EXPECT_EQ(status, ownfile::Status::Unreadable);
  ASSERT_EQ(::mkfifo(env.inHome("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(linesOf(env.inHome("fifo"), 1000, 100, &status).empty());
  EXPECT_EQ(status, ownfile::Status::Unreadable);
  EXPECT_TRUE(linesOf(env.inHome("absent"), 1000, 100, &status).empty());
  EXPECT_EQ(status, ownfile::Status::Missing);
}

}  // namespace
