/*
 * Fills throwaway homes with files and links, then checks which of them collect() and the older
 * walk() return, and what is built on those results: the big-file lists and the entry ids. Files
 * are made sparse, so sizes up to 2 GiB are cheap. Whether the walks see anything depends on two
 * process-wide settings, the access gate and forceRoots; AccessGuard sets both and puts the
 * defaults back. Results are turned into maps from home-relative path to size, so one comparison
 * catches missing files, extra files and wrong sizes.
 */
#include "space/ClutterScanner.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/DiskAccessGate.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ClutterScanner;

constexpr std::int64_t kMiB = 1'048'576;
// 100 times kMiB. The big-file tests use this size and one byte less to show that the limit itself
// is included.
constexpr std::int64_t kBig = 104'857'600;

// Puts the access gate and forceRoots back as they were.
struct AccessGuard {
  explicit AccessGuard(std::optional<bool> gate, bool force) {
    platform::setDiskAccessGateForTests(gate);
    forceRoots = force;
  }
  // Sets fixed defaults, not the values found on entry. A guard nested in a test therefore leaves
  // nullopt and false, which are also the values the fixture started with.
  ~AccessGuard() {
    platform::setDiskAccessGateForTests(std::nullopt);
    forceRoots = false;
  }
};

class ClutterScannerTest : public ::testing::Test {
 protected:
  // Declared before access, so the home is ready when the settings change and is still there when
  // they are put back.
  testsupport::TestEnv env;
  AccessGuard access{std::nullopt, false};

  std::string home(const std::string& rel) const { return env.inHome(rel); }

  // path -> size of what collect() returned, in "~"-relative form.
  std::map<std::string, std::int64_t> collected(std::int64_t minSize) const {
    std::map<std::string, std::int64_t> out;
    for (const FoundFile& f : collect(minSize)) {
      // emplace reports false for a path already present. Without this check, a file listed twice
      // would vanish into the map unnoticed.
      EXPECT_TRUE(out.emplace(rel(f.url), f.size).second) << "listed twice: " << f.url;
    }
    return out;
  }
  std::map<std::string, std::int64_t> walked(std::int64_t minSize) const {
    std::map<std::string, std::int64_t> out;
    walk(minSize, [&](const std::string& url, std::int64_t size, std::optional<Date>) {
      EXPECT_TRUE(out.emplace(rel(url), size).second) << "visited twice: " << url;
    });
    return out;
  }
  std::string rel(const std::string& path) const {
    const std::string prefix = env.home() + "/";
    // A path outside the home is kept whole, so a file reached there shows up as an unexpected
    // key.
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  }
};

void setAccessTime(const std::string& path, std::int64_t seconds) {
  // UTIME_OMIT leaves the modification time alone; only the access time is set.
  const struct timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(ClutterScannerTest, RootsAreTheFivePersonalFoldersInOrder) {
  const std::vector<std::string> expected = {home("Desktop"), home("Documents"), home("Downloads"),
                                             home("Movies"), home("Pictures")};
  EXPECT_EQ(roots(), expected);
}

TEST_F(ClutterScannerTest, NothingIsWalkedWithoutAccessUnlessForced) {
  // One file lies in a subfolder and one directly in a root, because the two places are handled by
  // separate passes and both must stay shut.
  fixtures::makeSparse(home("Documents/a/big.bin"), 2 * kMiB);
  fixtures::makeSparse(home("Downloads/top.bin"), 2 * kMiB);
  {
    AccessGuard noAccess{true, false};  // a gate and none of its probes: no access
    EXPECT_TRUE(roots().empty());
    EXPECT_TRUE(collect(kMiB).empty());
    EXPECT_TRUE(walked(kMiB).empty());
  }
  {
    // The gate still refuses access here; forceRoots alone opens the roots.
    AccessGuard forced{true, true};
    EXPECT_EQ(roots().size(), 5u);
    EXPECT_EQ(collected(kMiB).size(), 2u);
    EXPECT_EQ(walked(kMiB).size(), 2u);
  }
}

// One fixture home holding every case of the skip rules: which files the
// walk returns and which it must leave out.
TEST_F(ClutterScannerTest, SkipRulesAndTheMinimum) {
  struct Case {
    const char* path;
    std::int64_t size;
    bool returned;
  };
  // Rows marked false at 2 MiB are well over the minimum, so only their name or place can keep
  // them out. Neighbouring rows often differ in one thing: exact.bin is taken at 1,048,576 bytes
  // and below.bin is refused at 1,048,575.
  const std::vector<Case> cases = {
      {"Documents/proj/exact.bin", kMiB, true},
      {"Documents/proj/below.bin", kMiB - 1, false},
      {"Downloads/exact-top.bin", kMiB, true},  // directly in a root: the final pass
      {"Downloads/below-top.bin", kMiB - 1, false},
      {"Documents/proj/.hidden.bin", 2 * kMiB, false},
      {"Downloads/.hidden-top.bin", 2 * kMiB, false},
      {"Documents/.cache/x.bin", 2 * kMiB, false},       // hidden folder in a root
      {"Documents/proj/.cache/y.bin", 2 * kMiB, false},  // hidden folder deeper
      {"Documents/proj/.git/objects/pack.bin", 2 * kMiB, false},
      {"Documents/node_modules/dep.bin", 2 * kMiB, false},  // directly in a root
      {"Documents/proj/node_modules/dep.bin", 2 * kMiB, false},
      {"Documents/build/out.bin", 2 * kMiB, false},
      {"Documents/proj/build/out.bin", 2 * kMiB, false},
      {"Documents/proj/Build/out.bin", 2 * kMiB, true},  // names keep their case
      {"Pictures/Photos Library.photoslibrary/originals/a.jpg", 2 * kMiB, false},
      {"Downloads/Tool.app/Contents/MacOS/tool", 2 * kMiB, false},
      {"Downloads/Sub/Other.APP/Contents/MacOS/tool", 2 * kMiB, false},  // lower-cased extension
      {"Documents/Work/Talk.key/Data/pic.jpg", 2 * kMiB, false},  // package below a job
      {"Documents/Work/Deck.KEY/Data/pic.jpg", 2 * kMiB, false},
      {"Documents/Talk.key/Data/pic.jpg", 2 * kMiB, true},  // the same package as a job is walked
      {"Downloads/Installer.pkg", 2048 * kMiB, true},         // extension sets are for folders only
      {"Downloads/archives/Disk.app", 3 * kMiB, true},        // a flat file named like a bundle
      {"Music/song.bin", 2 * kMiB, false},                    // Music is not a root
      {"Library/Caches/x.bin", 2 * kMiB, false},
      {"Movies/film/a.mov", 5 * kMiB, true},
      {"Desktop/deep/a/b/c/d.bin", 3 * kMiB, true},
  };
  for (const Case& c : cases) fixtures::makeSparse(home(c.path), c.size);
  // The loops read the scanner's own lists, so a name added there is covered here at once. These
  // files never enter the expected map, so returning one of them fails the final comparison.
  for (const std::string& name : skipNames) {
    fixtures::makeSparse(home("Documents/skipped/" + name + "/f.bin"), 2 * kMiB);
  }
  for (const std::string& ext : skipExtensions) {
    fixtures::makeSparse(home("Documents/bundles/x." + ext + "/f.bin"), 2 * kMiB);
  }
  for (const std::string& ext : packageExtensions) {
    // These packages lie below the folder "packages", not directly in a root, where Talk.key in
    // the table above is walked.
    fixtures::makeSparse(home("Documents/packages/x." + ext + "/f.bin"), 2 * kMiB);
  }
  // A link to a big file outside, inside a walked folder and directly in a root.
  fixtures::makeSparse(env.base() + "/outside/huge.bin", 8 * kMiB);
  // The target is 8 MiB, so size cannot be what keeps the links out.
  fixtures::makeLink(env.base() + "/outside/huge.bin", home("Documents/proj/link.bin"));
  fixtures::makeLink(env.base() + "/outside/huge.bin", home("Downloads/link-top.bin"));
  // A link to a folder outside is not followed either.
  fixtures::makeLink(env.base() + "/outside", home("Documents/proj/outside-link"));
  fixtures::makeLink(env.base() + "/outside", home("Pictures/outside-link"));

  std::map<std::string, std::int64_t> expected;
  for (const Case& c : cases) {
    if (c.returned) expected[c.path] = c.size;
  }
  // Equality of the whole maps checks both directions: nothing marked true is missing and nothing
  // else was returned.
  EXPECT_EQ(collected(kMiB), expected);
}

TEST_F(ClutterScannerTest, AccessDatesUpToTheYear2000AreDropped) {
  // This is 1 January 2000, 00:00 UTC, in seconds since 1970. That second itself is dropped and
  // the next one is kept.
  constexpr std::int64_t k2000 = 946'684'800;
  // Each side of the limit is tried in a subfolder and directly in a root, since both passes must
  // apply the rule.
  const std::vector<std::pair<std::string, std::int64_t>> files = {
      {"Documents/sub/at2000.bin", k2000},      {"Documents/sub/after.bin", k2000 + 1},
      {"Documents/sub/old.bin", 100},           {"Downloads/at2000-top.bin", k2000},
      {"Downloads/after-top.bin", k2000 + 1},   {"Downloads/recent-top.bin", 1'700'000'000},
  };
  for (const auto& [path, when] : files) {
    fixtures::makeSparse(home(path), 2 * kMiB);
    // Set after the file is made, because creating it gives it a current access time.
    setAccessTime(home(path), when);
  }
  auto check = [&](const std::string& url, std::optional<Date> accessed) {
    const std::string r = rel(url);
    const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == r; });
    // Fatal, because it->second is read next; it leaves only this lambda, not the test.
    ASSERT_NE(it, files.end()) << r;
    if (it->second <= k2000) {
      EXPECT_FALSE(accessed.has_value()) << r;
    } else {
      ASSERT_TRUE(accessed.has_value()) << r;
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(accessed->time_since_epoch()).count(),
                it->second)
          << r;
    }
  };
  const auto found = collect(kMiB);
  // check() looks only at files that were returned, so the count is needed to notice a missing
  // one.
  EXPECT_EQ(found.size(), files.size());
  for (const FoundFile& f : found) check(f.url, f.accessed);
  std::size_t visited = 0;
  walk(kMiB, [&](const std::string& url, std::int64_t, std::optional<Date> accessed) {
    ++visited;
    check(url, accessed);
  });
  EXPECT_EQ(visited, files.size());
  EXPECT_FALSE(accessDate(k2000).has_value());
  // The same second with 1 as the second argument already counts as later than the limit.
  EXPECT_TRUE(accessDate(k2000, 1).has_value());
}

// A root that is a link to another root, and a folder directly in a root
// that is a link to a folder of another root, reach files already listed:
// each file must come back once, or the duplicate search would offer one
// file as a copy of itself.
TEST_F(ClutterScannerTest, FilesReachedThroughLinkedRootsOrFoldersAreListedOnce) {
  // The three sizes differ, so a size can stand for a file below whatever path it was found under.
  fixtures::makeSparse(home("Documents/sub/a.bin"), 2 * kMiB);
  fixtures::makeSparse(home("Documents/top.bin"), 3 * kMiB);
  fixtures::makeSparse(home("Pictures/trip/p.bin"), 4 * kMiB);
  // a.bin can now be reached as Documents/sub/a.bin, Desktop/sub/a.bin and, with the link made
  // below, Movies/linked-sub/a.bin. Desktop comes first among the roots, so the path through the
  // link may be the one kept.
  fixtures::makeLink(home("Documents"), home("Desktop"));
  fixtures::makeLink(home("Pictures/trip"), home("Downloads/trip"));
  fixtures::makeDir(home("Movies"));
  fixtures::makeLink(home("Documents/sub"), home("Movies/linked-sub"));

  const auto found = collected(kMiB);
  // The map is keyed by path, so a file found under two paths would raise this count above 3.
  EXPECT_EQ(found.size(), 3u);
  // Whichever path reached it first, each file is there.
  std::set<std::int64_t> sizes;
  for (const auto& [path, size] : found) sizes.insert(size);
  EXPECT_EQ(sizes, (std::set<std::int64_t>{2 * kMiB, 3 * kMiB, 4 * kMiB}));
}

TEST_F(ClutterScannerTest, HardLinksAreSeparateFiles) {
  fixtures::makeSparse(home("Documents/x/a.bin"), 2 * kMiB);
  fixtures::makeDir(home("Documents/y"));
  // Hard links share one inode, so removing repeats by inode alone would lose this file. The next
  // link lies in the same folder as the original, so the folder does not tell them apart either.
  ASSERT_EQ(::link(home("Documents/x/a.bin").c_str(), home("Documents/y/a-link.bin").c_str()), 0);
  ASSERT_EQ(::link(home("Documents/x/a.bin").c_str(), home("Documents/x/a-same-folder.bin").c_str()), 0);
  const std::map<std::string, std::int64_t> expected = {
      {"Documents/x/a.bin", 2 * kMiB}, {"Documents/y/a-link.bin", 2 * kMiB},
      {"Documents/x/a-same-folder.bin", 2 * kMiB}};
  EXPECT_EQ(collected(kMiB), expected);
}

TEST_F(ClutterScannerTest, EntryIdTellsOneEntryFromHardLinks) {
  fixtures::makeSparse(home("Documents/sub/a.bin"), 10);
  fixtures::makeLink(home("Documents"), home("Desktop"));
  fixtures::makeLink(home("Documents/sub/a.bin"), home("Downloads/a-link.bin"));
  ASSERT_EQ(::link(home("Documents/sub/a.bin").c_str(), home("Documents/sub/b.bin").c_str()), 0);
  const auto a = entryId(home("Documents/sub/a.bin"));
  ASSERT_TRUE(a.has_value());
  // Reaching the file through a linked folder, or through a link to the file itself, gives the
  // same id.
  EXPECT_EQ(entryId(home("Desktop/sub/a.bin")), a);
  EXPECT_EQ(entryId(home("Downloads/a-link.bin")), a);
  // Same inode and same folder but another name: the id must tell them apart.
  EXPECT_NE(entryId(home("Documents/sub/b.bin")), a);
  EXPECT_FALSE(entryId(home("Documents/sub/missing.bin")).has_value());
}

TEST_F(ClutterScannerTest, OlderWalkSkipsHiddenBuildFoldersAndPackages) {
  struct Case {
    const char* path;
    bool visited;
  };
  const std::vector<Case> cases = {
      {"Documents/proj/a.bin", true},
      {"Documents/proj/.hidden.bin", false},
      {"Documents/proj/.cache/x.bin", false},
      {"Documents/proj/node_modules/x.bin", false},
      {"Documents/proj/build/x.bin", false},
      {"Documents/proj/.build/x.bin", false},
      {"Documents/proj/.git/x.bin", false},
      {"Documents/proj/Pods/x.bin", true},  // only four names are skipped here
      {"Downloads/Tool.app/Contents/x.bin", false},
      {"Documents/Work/Talk.key/x.bin", false},
      {"Downloads/top.bin", true},
      {"Music/x.bin", false},
  };
  for (const Case& c : cases) fixtures::makeSparse(home(c.path), 2 * kMiB);
  // Neither this file, one byte short, nor the link below is in the expected map, so a visit to
  // either fails the comparison.
  fixtures::makeSparse(home("Documents/proj/small.bin"), kMiB - 1);
  fixtures::makeLink(home("Documents/proj/a.bin"), home("Documents/proj/link.bin"));
  std::map<std::string, std::int64_t> expected;
  for (const Case& c : cases) {
    if (c.visited) expected[c.path] = 2 * kMiB;
  }
  EXPECT_EQ(walked(kMiB), expected);
}

TEST_F(ClutterScannerTest, LargeFilesFromCollectedList) {
  const auto at = [](std::int64_t s) { return Date{std::chrono::seconds(s)}; };
  // The paths need not exist: largeFiles works here from the given list alone.
  const std::vector<FoundFile> input = {
      {"/h/a", kBig - 1, at(1'700'000'000)}, {"/h/b", kBig, at(1'700'000'001)},
      {"/h/c", 3 * kBig, std::nullopt},      {"/h/d", kBig, at(1'700'000'002)},
      {"/h/e", 2 * kBig, at(1'700'000'003)},
  };
  // /h/a is one byte short and is dropped. The rest are sorted by size, largest first: /h/c at
  // three times the limit, /h/e at twice, then /h/b and /h/d at the limit itself.
  const auto list = largeFiles(input, kBig);
  ASSERT_EQ(list.size(), 4u);
  const std::vector<std::string> order = {"/h/c", "/h/e", "/h/b", "/h/d"};  // equal sizes keep input order
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].url, order[i]);
    EXPECT_FALSE(list[i].checked);
  }
  EXPECT_FALSE(list[0].lastOpened.has_value());
  EXPECT_EQ(list[1].lastOpened, at(1'700'000'003));
  EXPECT_EQ(list[2].size, kBig);

  const auto again = largeFiles(input, kBig);
  ASSERT_EQ(again.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Each call gives new ids, and the id takes part in equality, so the same file from two calls
    // compares as different.
    EXPECT_NE(again[i].id, list[i].id);
    EXPECT_NE(again[i], list[i]);
    BigFile same = again[i];
    // With the id copied over, the entries are equal, which shows that nothing else differed.
    same.id = list[i].id;
    EXPECT_EQ(same, list[i]);
    EXPECT_EQ(std::hash<BigFile>{}(same), std::hash<BigFile>{}(list[i]));
    // The checked mark takes part in equality too, so ticking an entry makes it differ from its
    // copy.
    same.checked = true;
    EXPECT_NE(same, list[i]);
  }
  EXPECT_TRUE(largeFiles({}, kBig).empty());
}

TEST_F(ClutterScannerTest, OlderAndNewerBigFileListsAgree) {
  fixtures::makeSparse(home("Movies/film.mov"), 300 * kMiB);
  fixtures::makeSparse(home("Downloads/iso/disk.iso"), kBig);
  fixtures::makeSparse(home("Documents/a/almost.bin"), kBig - 1);
  // This overload walks the folders itself, while the next line filters a list already collected
  // from 1 MiB up. Both must give the same files in the same order.
  const auto older = largeFiles(kBig);
  const auto newer = largeFiles(collect(kMiB), kBig);
  ASSERT_EQ(older.size(), 2u);
  ASSERT_EQ(newer.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(older[i].url, newer[i].url);
    EXPECT_EQ(older[i].size, newer[i].size);
  }
  EXPECT_EQ(newer[0].url, home("Movies/film.mov"));
}

TEST(UUIDTest, RandomVersionFourInTheUsualForm) {
  const UUID a = UUID::random();
  const UUID b = UUID::random();
  EXPECT_NE(a, b);
  const std::string s = a.string();
  // 32 hexadecimal digits and four hyphens.
  ASSERT_EQ(s.size(), 36u);
  EXPECT_EQ(s[8], '-');
  EXPECT_EQ(s[13], '-');
  // This digit is the version. The one at position 19 carries the variant in its top two bits,
  // binary 10, which leaves 8, 9, A or B.
  EXPECT_EQ(s[14], '4');
  EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
}

TEST(LowerExtensionTest, Cases) {
  EXPECT_EQ(lowerExtension("Talk.KEY"), "key");
  // Only the part after the last dot counts.
  EXPECT_EQ(lowerExtension("a.b.App"), "app");
  // A leading dot marks a hidden name and does not start an extension.
  EXPECT_EQ(lowerExtension(".git"), "");
  EXPECT_EQ(lowerExtension("noext"), "");
  EXPECT_EQ(lowerExtension("trailing."), "");
}

}  // namespace
