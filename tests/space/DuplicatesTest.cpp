/*
 * Builds small home folders, runs the duplicate search over them and checks which files end up
 * grouped, which one is kept, and how many bytes were read to decide. A test either lets collect()
 * walk the home or hands over a hand-made list from found(), which fixes the input order and lets
 * files change between listing and hashing. Byte counts come from a counter that outlives a single
 * call, so it has to be reset before the work being measured. The system's sha256sum command
 * serves as an independent reference for the digests.
 */
#include "space/Duplicates.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ClutterScanner;

// Serves both as the minimum size passed to the search and as the length of the first chunk that
// the expected read counts are built from.
constexpr std::int64_t kOneMiB = 1'048'576;

// Bytes that differ from one file to another through `seed`.
void writeData(const std::string& path, std::int64_t size, unsigned seed) {
  // The bytes come from a 32-bit xorshift generator, so the same seed and size give the same file
  // again, and a longer file made with the same seed begins with the bytes of the shorter one.
  std::string data(static_cast<std::size_t>(size), '\0');
  // The unsigned product wraps around, which is well defined. Its multiplier is odd, so different
  // seeds start from different states. A start of zero would yield nothing but zeros, because
  // shifting and XORing zero stays zero.
  std::uint32_t x = 2463534242u + seed * 2654435761u;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  fixtures::writeFile(path, data);
}

// Changes one byte in place and leaves the size alone, so a copy still matches its source by size
// and differs at a chosen offset. XOR with a non-zero value guarantees that the byte really
// changes.
void flipByte(const std::string& path, std::int64_t offset) {
  // Opening for both reading and writing keeps the existing content; output mode alone would
  // truncate the file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(offset);
  char c = 0;
  f.get(c);
  // Reading the byte moved the position one past the offset. The seek goes back to it, and a file
  // stream also needs a seek between a read and a write.
  f.seekp(offset);
  f.put(static_cast<char>(c ^ 0x5A));
}

void appendByte(const std::string& path) {
  std::ofstream f(path, std::ios::app | std::ios::binary);
  f.put('x');
}

// Produces a second, independent file with equal bytes, unlike the hard and symbolic links that
// other tests create on purpose.
void copyFile(const std::string& from, const std::string& to) {
  fixtures::writeFile(to, fixtures::readFile(from));
}

// Returns the digest computed by the command-line tool, or an empty string if the command cannot
// be started. An empty string can't equal a 64-digit digest, so a failed command shows up as a
// failed comparison.
std::string sha256sum(const std::string& path) {
  const std::string cmd = "sha256sum '" + path + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  char buf[128] = {};
  // The tool prints 64 hexadecimal digits, then the file name. Reading 64 bytes keeps the digest
  // and leaves the name out.
  const std::size_t n = std::fread(buf, 1, 64, p);
  ::pclose(p);
  return std::string(buf, n);
}

class DuplicatesTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  // The byte counter is shared by the tests of one process, so what an earlier test hashed must
  // not leak into the next one's expectations.
  void SetUp() override { resetBytesHashed(); }
  std::string home(const std::string& rel) const { return env.inHome(rel); }
  // Describes a file as a walk would have recorded it at this moment. stat follows links, so a
  // linked path gets its target's size. A missing path keeps the zeroed structure and gets size 0,
  // which DigestsEqualSha256sum relies on for missing.bin.
  FoundFile found(const std::string& rel) const {
    struct stat st {};
    ::stat(home(rel).c_str(), &st);
    return FoundFile{home(rel), static_cast<std::int64_t>(st.st_size), std::nullopt};
  }
  // Keeps the order of the names, which matters because ties in path length are settled by input
  // order.
  std::vector<FoundFile> found(std::initializer_list<std::string> rels) const {
    std::vector<FoundFile> out;
    for (const auto& r : rels) out.push_back(found(r));
    return out;
  }
};

// Below the home the three paths have 16, 18 and 22 characters, so the Desktop copy is kept
// although it was written second. other.mov has the same size and must be told apart by content.
TEST_F(DuplicatesTest, IdenticalTripleKeepsTheShortestPath) {
  writeData(home("Documents/clip.mov"), 3 * kOneMiB + 123, 1);
  copyFile(home("Documents/clip.mov"), home("Desktop/clip.mov"));
  copyFile(home("Documents/clip.mov"), home("Downloads/old/clip.mov"));
  writeData(home("Documents/other.mov"), 3 * kOneMiB + 123, 2);  // same size, other contents

  const auto groups = duplicates(collect(kOneMiB));
  ASSERT_EQ(groups.size(), 1u);
  const DuplicateGroup& g = groups[0];
  EXPECT_EQ(g.size, 3 * kOneMiB + 123);
  ASSERT_EQ(g.files.size(), 3u);
  EXPECT_EQ(g.files[0].url, home("Desktop/clip.mov"));
  EXPECT_FALSE(g.files[0].checked);
  EXPECT_TRUE(g.files[1].checked);
  EXPECT_TRUE(g.files[2].checked);
  EXPECT_EQ(g.files[2].url, home("Downloads/old/clip.mov"));
  // The kept file does not count as reclaimable: three files of 3,145,851 bytes give 2 × 3,145,851
  // = 6,291,702.
  EXPECT_EQ(g.reclaimable(), 2 * (3 * kOneMiB + 123));
  for (const BigFile& f : g.files) EXPECT_EQ(f.size, g.size);
  EXPECT_NE(g.files[0].id, g.files[1].id);
}

// How far each stage reads: files whose first chunk differs are read no
// further than that chunk; files whose first chunk agrees are read whole.
TEST_F(DuplicatesTest, StagesReadOnlyWhatCanStillMatter) {
  // One pair of files that differ in a single byte. expectedRead is the total over both files, not
  // per file.
  struct Case {
    const char* name;
    std::int64_t size;
    std::int64_t differAt;  // offset of the one differing byte
    std::int64_t expectedRead;
  };
  // The first chunk covers offsets 0 to 1,048,575. A difference at 1,048,575 ends the comparison
  // after one chunk per file, 2 MiB in total. At 1,048,576 the first chunks agree, so both files
  // are then read again from the start: 2 MiB + 2 × 3 MiB = 8 MiB. A 10,000-byte file fits in its
  // first chunk, hence 20,000 bytes for the pair.
  const std::vector<Case> cases = {
      {"first byte", 3 * kOneMiB, 0, 2 * kOneMiB},
      {"between 64 KiB and 1 MiB", 3 * kOneMiB, 100'000, 2 * kOneMiB},
      {"just inside the first chunk", 3 * kOneMiB, kOneMiB - 1, 2 * kOneMiB},
      {"after the first chunk", 3 * kOneMiB, kOneMiB, 2 * kOneMiB + 2 * 3 * kOneMiB},
      {"last byte", 3 * kOneMiB + 5, 3 * kOneMiB + 4, 2 * kOneMiB + 2 * (3 * kOneMiB + 5)},
      {"small files", 10'000, 9'999, 2 * 10'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeData(home("Documents/a.bin"), c.size, 7);
    copyFile(home("Documents/a.bin"), home("Documents/b.bin"));
    flipByte(home("Documents/b.bin"), c.differAt);
    // Without this reset the counter would still hold the bytes of the previous case.
    resetBytesHashed();
    EXPECT_TRUE(duplicates(found({"Documents/a.bin", "Documents/b.bin"})).empty());
    EXPECT_EQ(bytesHashed(), c.expectedRead);
  }
}

// The shared seed makes the first file an exact prefix of the second, so the one extra byte of
// size is what separates them. A count of zero shows that neither was read.
TEST_F(DuplicatesTest, UniqueSizesAreNeverOpened) {
  writeData(home("Documents/a.bin"), 2 * kOneMiB, 1);
  writeData(home("Documents/b.bin"), 2 * kOneMiB + 1, 1);
  EXPECT_TRUE(duplicates(found({"Documents/a.bin", "Documents/b.bin"})).empty());
  EXPECT_TRUE(duplicates({}).empty());
  EXPECT_EQ(bytesHashed(), 0);
}

TEST_F(DuplicatesTest, DigestsEqualSha256sum) {
  // The sizes cover no data, less than a chunk, exactly one chunk, and three chunks with a
  // remainder of 17 bytes.
  const std::vector<std::pair<std::string, std::int64_t>> files = {
      {"Documents/empty.bin", 0}, {"Documents/small.bin", 10'000},
      {"Documents/chunk.bin", kOneMiB}, {"Documents/more.bin", 3 * kOneMiB + 17}};
  for (const auto& [rel, size] : files) {
    writeData(home(rel), size, static_cast<unsigned>(size));
    const auto digest = hash(home(rel));
    ASSERT_TRUE(digest.has_value()) << rel;
    EXPECT_EQ(*digest, sha256sum(home(rel))) << rel;
    EXPECT_EQ(digest->size(), 64u);
  }
  // The partial digest covers the whole first chunk, not 65,536 bytes.
  const std::string more = home("Documents/more.bin");
  fixtures::writeFile(home("Documents/head.bin"), fixtures::readFile(more).substr(0, kOneMiB));
  resetBytesHashed();
  EXPECT_EQ(hash(more, kPartialLimit), sha256sum(home("Documents/head.bin")));
  EXPECT_EQ(bytesHashed(), kOneMiB);
  // A limit past the first chunk stops after the whole chunk that reaches it.
  fixtures::writeFile(home("Documents/head2.bin"), fixtures::readFile(more).substr(0, 2 * kOneMiB));
  resetBytesHashed();
  // A limit of 1,048,577 bytes is reached inside the second chunk, so 2,097,152 bytes are hashed,
  // not 1,048,577.
  EXPECT_EQ(hash(more, kOneMiB + 1), sha256sum(home("Documents/head2.bin")));
  EXPECT_EQ(bytesHashed(), 2 * kOneMiB);
  EXPECT_FALSE(hash(home("Documents/missing.bin")).has_value());
  EXPECT_FALSE(hash(home("Documents")).has_value());  // opens, but cannot be read

  // Results line up with the input by position. A file that can't be hashed leaves an empty slot
  // instead of shifting the later digests forward, and passing no limit gives digests of whole
  // files.
  const auto all = hashAll(found({"Documents/small.bin", "Documents/missing.bin", "Documents/more.bin"}),
                           std::nullopt);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], sha256sum(home("Documents/small.bin")));
  EXPECT_FALSE(all[1].has_value());
  EXPECT_EQ(all[2], sha256sum(more));
}

TEST_F(DuplicatesTest, HashingLeavesTheAccessTimeAlone) {
  const std::string file = home("Documents/old.bin");
  writeData(file, 3 * kOneMiB, 7);
  // The first entry sets the access time far in the past and the second leaves the modification
  // time as it is. With Linux's usual relatime rule, an ordinary read updates an access time older
  // than the modification time, so a read that did not suppress this would be noticed.
  const struct timespec times[2] = {{946'684'801, 0}, {UTIME_OMIT, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ASSERT_TRUE(hash(file).has_value());
  // The partial read is tried as well, before the time is checked once for both.
  ASSERT_TRUE(hash(file, kPartialLimit).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 946'684'801);
}

// The sizes are chosen so that sorting by file size would give another order: three files of 6 MiB
// waste 12 MiB, two of 10 MiB waste 10 MiB, and two of 2 MiB waste 2 MiB.
TEST_F(DuplicatesTest, GroupsAreOrderedByWastedBytes) {
  // Sparse files: all zeros, so equal sizes are equal contents.
  for (const char* p : {"Documents/ten/a", "Documents/ten/b"}) fixtures::makeSparse(home(p), 10 * kOneMiB);
  for (const char* p : {"Documents/six/a", "Documents/six/b", "Documents/six/c"}) {
    fixtures::makeSparse(home(p), 6 * kOneMiB);
  }
  for (const char* p : {"Documents/two/a", "Documents/two/b"}) fixtures::makeSparse(home(p), 2 * kOneMiB);
  const auto groups = duplicates(collect(kOneMiB));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size, 6 * kOneMiB);
  EXPECT_EQ(groups[0].reclaimable(), 12 * kOneMiB);
  EXPECT_EQ(groups[1].size, 10 * kOneMiB);
  EXPECT_EQ(groups[1].reclaimable(), 10 * kOneMiB);
  EXPECT_EQ(groups[2].size, 2 * kOneMiB);
}

TEST_F(DuplicatesTest, EqualPathLengthsKeepTheFirstOfTheInput) {
  writeData(home("Documents/b/x.bin"), 2 * kOneMiB, 3);
  copyFile(home("Documents/b/x.bin"), home("Documents/a/x.bin"));
  copyFile(home("Documents/b/x.bin"), home("Documents/c/x.bin"));
  // The input is neither alphabetical nor reversed, so the expected order b, a, c can't come from
  // sorting the paths.
  const auto groups = duplicates(found({"Documents/b/x.bin", "Documents/a/x.bin", "Documents/c/x.bin"}));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].files.size(), 3u);
  EXPECT_EQ(groups[0].files[0].url, home("Documents/b/x.bin"));
  EXPECT_EQ(groups[0].files[1].url, home("Documents/a/x.bin"));
  EXPECT_EQ(groups[0].files[2].url, home("Documents/c/x.bin"));
  // Lengths count characters, not bytes: "é" is one, composed or not.
  writeData(home("Documents/dd/x.bin"), 3 * kOneMiB, 4);
  // The accented folder name is one character in two bytes. Counted in bytes it would tie with
  // "dd", and the first input would be kept instead.
  copyFile(home("Documents/dd/x.bin"), home("Documents/\xC3\xA9/x.bin"));
  const auto accents = duplicates(found({"Documents/dd/x.bin", "Documents/\xC3\xA9/x.bin"}));
  ASSERT_EQ(accents.size(), 1u);
  EXPECT_EQ(accents[0].files[0].url, home("Documents/\xC3\xA9/x.bin"));
  // Six bytes make three characters here: e with a combining accent, t, and a precomposed é. The
  // next text joins two emoji with a zero-width joiner, 11 bytes that count as one.
  EXPECT_EQ(perceivedLength("e\xCC\x81t\xC3\xA9"), 3u);
  EXPECT_EQ(perceivedLength("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 1u);
}

TEST_F(DuplicatesTest, UnreadableFilesTakePartInNoGroup) {
  writeData(home("Documents/a.bin"), 2 * kOneMiB, 5);
  copyFile(home("Documents/a.bin"), home("Documents/b.bin"));
  copyFile(home("Documents/a.bin"), home("Documents/c.bin"));
  writeData(home("Documents/solo.bin"), 2 * kOneMiB + 9, 6);
  fixtures::makeDir(home("Documents/gone"));
  // The list is taken while c.bin still exists, so its recorded size keeps matching a.bin and
  // b.bin after it is unlinked.
  auto files = found({"Documents/a.bin", "Documents/b.bin", "Documents/c.bin", "Documents/solo.bin"});
  // c was removed since the walk; "folder" opens but cannot be read.
  ::unlink(home("Documents/c.bin").c_str());
  // The folder is given solo.bin's size by hand so that the two look like a candidate pair. Once
  // the folder fails to hash, solo.bin is left without a partner and forms no group.
  files.push_back(FoundFile{home("Documents/gone"), 2 * kOneMiB + 9, std::nullopt});
  const auto groups = duplicates(files);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].files.size(), 2u);
  EXPECT_EQ(groups[0].files[0].url, home("Documents/a.bin"));
  EXPECT_EQ(groups[0].files[1].url, home("Documents/b.bin"));
}

// Two hard links are two names for the same data, yet they are reported as a group, unlike the
// symbolic links in the next test. Removing the ticked name is harmless to the kept one because
// the data lives until its last link is gone.
TEST_F(DuplicatesTest, HardLinksFormAGroupAndTheKeptLinkKeepsTheData) {
  writeData(home("Documents/photo.jpg"), 2 * kOneMiB, 8);
  fixtures::makeDir(home("Pictures/album"));
  ASSERT_EQ(::link(home("Documents/photo.jpg").c_str(), home("Pictures/album/photo.jpg").c_str()), 0);
  const std::string content = fixtures::readFile(home("Documents/photo.jpg"));
  const auto groups = duplicates(collect(kOneMiB));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].files.size(), 2u);
  EXPECT_EQ(groups[0].files[0].url, home("Documents/photo.jpg"));
  ASSERT_TRUE(groups[0].files[1].checked);
  ASSERT_EQ(::unlink(groups[0].files[1].url.c_str()), 0);
  EXPECT_EQ(fixtures::readFile(groups[0].files[0].url), content);
}

// One file reached through two paths must never be its own duplicate: the
// marked "copy" would be the kept file itself.
TEST_F(DuplicatesTest, OneFileReachedThroughTwoPathsIsNoGroup) {
  // The three files have different sizes, so a group could arise only from a file being matched
  // with itself.
  writeData(home("Documents/sub/a.bin"), 2 * kOneMiB, 9);
  writeData(home("Documents/top.bin"), 3 * kOneMiB, 10);
  writeData(home("Pictures/trip/p.bin"), 4 * kOneMiB, 11);
  fixtures::makeLink(home("Documents"), home("Desktop"));                 // a linked root
  fixtures::makeLink(home("Pictures/trip"), home("Downloads/trip"));      // a linked folder
  fixtures::makeLink(home("Documents/top.bin"), home("Movies/top.bin"));  // a linked file

  EXPECT_TRUE(duplicates(collect(kOneMiB)).empty());
  EXPECT_TRUE(duplicates(kOneMiB).empty());  // the older search too
  // The same entries handed in directly, each under two names.
  EXPECT_TRUE(duplicates(found({"Desktop/sub/a.bin", "Documents/sub/a.bin", "Documents/top.bin",
                                "Desktop/top.bin", "Movies/top.bin", "Downloads/trip/p.bin",
                                "Pictures/trip/p.bin", "Documents/sub/../sub/a.bin"}))
                  .empty());
  // The count also covers both searches above. The aliases are recognised without hashing, and the
  // files left over have unique sizes.
  EXPECT_EQ(bytesHashed(), 0);

  // A real copy next to them still forms one group of two.
  copyFile(home("Documents/sub/a.bin"), home("Pictures/copy.bin"));
  // Three names stand for two files. Desktop/sub/a.bin and Pictures/copy.bin both have 17
  // characters, so the earlier input is kept, and Documents/sub/a.bin disappears as another name
  // for it.
  const auto groups = duplicates(found({"Desktop/sub/a.bin", "Documents/sub/a.bin", "Pictures/copy.bin"}));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].files.size(), 2u);
  EXPECT_EQ(groups[0].files[0].url, home("Desktop/sub/a.bin"));
  EXPECT_EQ(groups[0].files[1].url, home("Pictures/copy.bin"));
}

TEST_F(DuplicatesTest, OlderSearchFindsTheSameGroups) {
  writeData(home("Documents/clip.mov"), 2 * kOneMiB + 1, 12);
  copyFile(home("Documents/clip.mov"), home("Desktop/clip.mov"));
  copyFile(home("Documents/clip.mov"), home("Downloads/old/clip.mov"));
  writeData(home("Pictures/p.jpg"), 5 * kOneMiB, 13);
  copyFile(home("Pictures/p.jpg"), home("Pictures/copies/p.jpg"));
  writeData(home("Pictures/near.jpg"), 5 * kOneMiB, 13);
  // The same seed makes near.jpg equal to p.jpg up to this offset. The difference lies beyond the
  // first chunk, so reading that chunk alone would wrongly group them.
  flipByte(home("Pictures/near.jpg"), 4 * kOneMiB);
  // These two are identical but one byte below the minimum size, so neither search may report
  // them.
  fixtures::makeSparse(home("Documents/small-a"), kOneMiB - 1);
  fixtures::makeSparse(home("Documents/small-b"), kOneMiB - 1);

  // Reduces the groups to paths and tick marks in their order, so the comparison also covers which
  // file is kept and how groups are sorted.
  auto summary = [](const std::vector<DuplicateGroup>& groups) {
    std::vector<std::vector<std::pair<std::string, bool>>> out;
    for (const auto& g : groups) {
      out.emplace_back();
      for (const auto& f : g.files) out.back().emplace_back(f.url, f.checked);
    }
    return out;
  };
  const auto newer = duplicates(collect(kOneMiB));
  const auto older = duplicates(kOneMiB);
  ASSERT_EQ(newer.size(), 2u);
  EXPECT_EQ(summary(older), summary(newer));
  EXPECT_EQ(newer[0].size, 5 * kOneMiB);  // 5 MiB wasted before 2 × (2 MiB + 1)
}

// A file changed between the walk and the hashing is left out of every
// group, and never blocks the search: a FIFO put in its place is not read.
TEST_F(DuplicatesTest, AFileChangedSinceTheWalkIsSkipped) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::string& twin);
    bool hashable;  // whether the path alone still gives a digest
  };
  const Case cases[] = {
      {"swapped for a FIFO",
       [](const std::string& path, const std::string&) {
         ::unlink(path.c_str());
         // A failed assertion inside the lambda leaves just the lambda, not the test around it.
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       false},
      {"swapped for a link to an identical file",
       [](const std::string& path, const std::string& twin) {
         ::unlink(path.c_str());
         // The twin holds the same bytes, so a search that followed the link would find a matching
         // digest. The path must drop out because it is no longer the file that was listed.
         ASSERT_EQ(::symlink(twin.c_str(), path.c_str()), 0);
       },
       false},
      {"grown", [](const std::string& path, const std::string&) { appendByte(path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeData(home("Documents/a.bin"), 2 * kOneMiB, 21);
    copyFile(home("Documents/a.bin"), home("Documents/b.bin"));
    copyFile(home("Documents/a.bin"), home("Documents/c.bin"));
    copyFile(home("Documents/a.bin"), home("Documents/twin.bin"));
    // The sizes have to be recorded before the change below, otherwise there would be nothing
    // stale to detect. The twin is not listed, so it can't join the group by itself.
    const auto files = found({"Documents/a.bin", "Documents/b.bin", "Documents/c.bin"});
    c.change(home("Documents/b.bin"), home("Documents/twin.bin"));

    const auto groups = duplicates(files);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].files.size(), 2u);
    EXPECT_EQ(groups[0].files[0].url, home("Documents/a.bin"));
    EXPECT_EQ(groups[0].files[1].url, home("Documents/c.bin"));
    EXPECT_EQ(hash(home("Documents/b.bin")).has_value(), c.hashable);
    ::unlink(home("Documents/b.bin").c_str());
  }
}

}  // namespace
