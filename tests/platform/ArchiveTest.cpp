// Extraction of update archives: what lands in the folder, what is skipped,
// and that nothing ever appears outside it.
#include "platform/Archive.hpp"
#include "support/TarMaker.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using testsupport::TarEntry;

namespace {

namespace fs = std::filesystem;

// Every path under `folder`, relative, links not followed.
std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // lexically_relative works on the text of the path alone; fs::relative would resolve links and
    // could list their targets instead.
    out.insert(it->path().lexically_relative(folder).string());
  }
  return out;
}

// The archive lies beside the output folder, not in it, so a listing of the output shows extracted
// entries only. env must stay the first member, as both paths come from it.
class ArchiveTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  std::string out = env.inHome("out");
  std::string tar = env.inHome("update.tar.gz");
  void SetUp() override { fixtures::makeDir(out); }
};

TEST_F(ArchiveTest, SkipsEverythingThatCouldLeaveTheFolder) {
  // Kept under the test's base folder, so that a write to this absolute path would show up in the
  // listing.
  const std::string absolute = env.base() + "/abs-escaped";
  // What counts for a link is where its target ends up, not whether it holds "..".
  // App.app/Contents/Up goes up two levels to the output folder and back into App.app, so it is
  // kept. App.app/trick enters Contents and goes up three, one level above the output folder, so
  // it is skipped.
  const std::vector<TarEntry> entries = {
      {"App.app", "dir"},
      {"App.app/Contents/Info.plist", "file", "<plist/>"},
      {"App.app/Contents/MacOS/run", "file", "#!/bin/sh\n", "", 04755},
      {"App.app/Contents/MacOS/group", "file", "x", "", 02750},
      {"App.app/Contents/Current", "symlink", "", "MacOS"},
      {"App.app/Contents/Up", "symlink", "", "../../App.app"},
      {"App.app/hard", "hardlink", "", "App.app/Contents/Info.plist"},
      // skipped from here on
      {"Applications", "symlink", "", "/Applications"},
      {"out-link", "symlink", "", "../escape"},
      {"App.app/trick", "symlink", "", "Contents/../../.."},
      {"App.app/deep", "symlink", "", "../../x"},
      {"hard-out", "hardlink", "", "../home/secret"},
      {"hard-abs", "hardlink", "", "/etc/hostname"},
      {"../escaped", "file", "x"},
      {absolute, "file", "x"},
      {"App.app/../../escaped2", "file", "x"},
      {"null", "chr"},
      {"disk", "blk"},
      {"pipe", "fifo"},
  };
  ASSERT_TRUE(testsupport::makeTar(tar, entries));
  // Taken after the archive is made, so that the archive itself does not count as something new.
  const auto before = listing(env.base());
  auto r = platform::archive::extract(tar, out);
  ASSERT_TRUE(r.ok) << r.error;
  // The first seven entries are written and the other twelve skipped. The listing below has nine
  // paths, since Contents and Contents/MacOS have no entries of their own and are created along
  // the way.
  EXPECT_EQ(r.written, 7u);
  EXPECT_EQ(r.skipped, 12u);
  EXPECT_EQ(listing(out), (std::set<std::string>{"App.app", "App.app/Contents", "App.app/Contents/Info.plist",
                                                 "App.app/Contents/MacOS", "App.app/Contents/MacOS/run",
                                                 "App.app/Contents/MacOS/group", "App.app/Contents/Current",
                                                 "App.app/Contents/Up", "App.app/hard"}));
  // Nothing new anywhere else in the test's folder.
  auto after = listing(env.base());
  // The extracted paths are removed from the second listing under their name relative to the base
  // folder; what is left must equal the first listing.
  for (const auto& p : listing(out)) after.erase("home/out/" + p);
  auto expected = before;
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(fixtures::exists(absolute));

  struct stat st {};
  ASSERT_EQ(::stat((out + "/App.app/Contents/MacOS/run").c_str(), &st), 0);
  // The mask 07777 keeps the set-user and set-group bits in the comparison: 04755 must come out as
  // 0755, and 02750 as 0750.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((out + "/App.app/Contents/MacOS/group").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(fixtures::readFile(out + "/App.app/hard"), "<plist/>");
  EXPECT_EQ(fs::read_symlink(out + "/App.app/Contents/Current"), "MacOS");
}

// The link stays inside the folder and is acceptable by itself. Writing a file through it is not,
// and unlike a skipped entry it makes the whole extraction fail.
TEST_F(ArchiveTest, NothingIsWrittenThroughALink) {
  ASSERT_TRUE(testsupport::makeTar(tar, {{"App.app/Contents", "dir"},
                                         {"inside", "symlink", "", "App.app/Contents"},
                                         {"inside/through.txt", "file", "x"}}));
  auto r = platform::archive::extract(tar, out);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(fixtures::exists(out + "/App.app/Contents/through.txt"));
}

TEST_F(ArchiveTest, ReadsGzipXzAndPlainTar) {
  // The compression is told to makeTar alone; extract gets just the path and has to recognise the
  // format from the file.
  for (const std::string compression : {"gz", "xz", "none"}) {
    const std::string file = env.inHome("a." + compression);
    const std::string dest = env.inHome("dest-" + compression);
    fixtures::makeDir(dest);
    ASSERT_TRUE(testsupport::makeTar(file, {{"A.app/Contents/Info.plist", "file", "ok"}}, compression));
    auto r = platform::archive::extract(file, dest);
    ASSERT_TRUE(r.ok) << compression << ": " << r.error;
    EXPECT_EQ(fixtures::readFile(dest + "/A.app/Contents/Info.plist"), "ok") << compression;
  }
}

TEST_F(ArchiveTest, CapsAndDamageFail) {
  std::vector<TarEntry> six;
  for (int i = 0; i < 6; ++i) six.push_back({"f" + std::to_string(i), "file", "x"});
  ASSERT_TRUE(testsupport::makeTar(tar, six));
  // The limits are the total of bytes, then the number of entries. Six entries exceed 5, while the
  // same archive passes with 6, so reaching the limit is allowed.
  auto entries = platform::archive::extract(tar, out, {1000, 5});
  EXPECT_FALSE(entries.ok);
  EXPECT_EQ(entries.error, "archive trop grande : plus de 5 éléments");
  EXPECT_TRUE(platform::archive::extract(tar, env.inHome(""), {1000, 6}).ok);

  // One byte over the limit of 100, with the count of entries well within its own.
  ASSERT_TRUE(testsupport::makeTar(tar, {{"big", "file", std::string(101, 'x')}}));
  auto bytes = platform::archive::extract(tar, out, {100, 10});
  EXPECT_FALSE(bytes.ok);
  EXPECT_EQ(bytes.error, "archive trop grande : plus de 100 octets");

  fixtures::writeFile(tar, std::string(4096, '\x1f'));
  auto damaged = platform::archive::extract(tar, out);
  EXPECT_FALSE(damaged.ok);
  // rfind with position 0 tests for a prefix, as the rest of the message is not fixed.
  EXPECT_EQ(damaged.error.rfind("archive illisible : ", 0), 0u) << damaged.error;
  auto missing = platform::archive::extract(env.inHome("none.tar.gz"), out);
  EXPECT_FALSE(missing.ok);
}

}  // namespace
