/*
 * Checks how a storage report divides a volume into category slices plus a residue for the rest. A
 * test sets the volume's capacities, builds an index of paths and sizes, and passes it to
 * StorageScanner::scan(). Category sizes come from the index, while the residue and purgeable
 * space also need the capacities, so these must be set before the scan. The same result is then
 * read back from the journal. The last two tests use the real disk or the real volume instead.
 */
#include "space/StorageScanner.hpp"

#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Volume.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Sizes = std::vector<std::pair<std::string, std::int64_t>>;

// Reduces a slice to the two values the tests compare. The defaulted equality lets whole vectors
// be compared in one step.
struct NameSize {
  std::string name;
  std::int64_t size;
  bool operator==(const NameSize&) const = default;
};

// Lets GoogleTest print "Caches=25" in a failed comparison. It is found through the type's
// namespace, so it must stay in the same one as NameSize.
std::ostream& operator<<(std::ostream& os, const NameSize& s) {
  return os << s.name << "=" << s.size;
}

// Keeps the report's order, so comparing the result checks the sorting as well as the sizes.
std::vector<NameSize> namesAndSizes(const StorageReport& r) {
  std::vector<NameSize> out;
  for (const auto& s : r.slices) out.push_back({s.name, s.size});
  return out;
}

class StorageScannerTest : public ::testing::Test {
 protected:
  // The replacement capacity function is held outside the fixture and would outlive the test.
  // RealVolumeHasNoPurgeableSpace relies on it being gone.
  void TearDown() override { platform::setVolumeCapacityForTests(nullptr); }

  // The numbers are captured by value because the function is called after this one has returned.
  // It gives the same answer for any path.
  void capacities(std::int64_t total, std::int64_t free, std::int64_t important) {
    platform::setVolumeCapacityForTests([=](const std::string&) {
      return platform::VolumeCapacity{total, free, important};
    });
  }

  // Index keys given relative to the home ("~/x") or to the system root
  // ("/x").
  DiskIndex index(const Sizes& entries) const {
    DiskIndex i;
    for (const auto& [path, size] : entries) {
      const std::string key = path.rfind("~/", 0) == 0 ? env.inHome(path.substr(2)) : env.inRoot(path);
      i.sizes[key] = size;
    }
    return i;
  }

  // The last "storage" record of the journal.
  nlohmann::json lastStorageRecord() const {
    // An absent record becomes a JSON null, which the caller's is_object() check turns into a
    // clear failure instead of a call to back() on an empty list.
    const auto records = testsupport::journalEvents("storage");
    return records.empty() ? nlohmann::json() : records.back();
  }

  testsupport::TestEnv env;
};

TEST_F(StorageScannerTest, SlicesByCategoryWithResidueLast) {
  // Developer dot-folders are found by listing the home: names compare
  // exactly, so .Cargo does not count.
  fixtures::makeDir(env.inHome(".cargo"));
  // An index entry alone is not enough for a dot-folder: it must exist on disk to be found.
  fixtures::makeDir(env.inHome(".npm"));
  fixtures::makeDir(env.inHome(".Cargo"));
  const DiskIndex idx = index({
      {"/Applications/A.app", 100},  // counted through the entries under /Applications
      {"/Applications/B.app", 50},
      {"~/Applications", 30},
      {"~/Documents/report.pdf", 500},
      {"~/Pictures/Lib.photoslibrary", 100},
      {"~/.cargo", 70},          // its own entry
      {"~/.npm/_cacache", 30},   // entries under it
      {"~/.Cargo", 1000},
      {"/opt/homebrew", 0},      // a missing root's own entry
      {"~/Library/Developer/Xcode", 20},
      {"~/Library/Application Support/Foo", 45},
      {"~/Library/Caches/com.example", 25},
      {"~/.Trash", 25},          // the Trash of earlier versions
      {"~/.local/share/Trash/files", 15},  // the desktop's Trash, all of it
      {"~/.local/share/Trash/info", 5},
      {"~/Library/Mail", 300},   // no category: left to the residue
      {"/Applications Old/x", 999},  // a sibling sharing the text prefix
  });
  capacities(10'000, 4'000, 4'500);

  const StorageReport r = StorageScanner::scan(idx);
  EXPECT_EQ(r.total, 10'000);
  EXPECT_EQ(r.free, 4'000);
  EXPECT_EQ(r.purgeable, 500);
  // In table order: applications 100 + 50 + 30, documents 500 + 100, development 70 + 30 + 20,
  // application data 45, caches 25, Trash 25 + 15 + 5. That makes 1,015, leaving 10,000 - 4,000 -
  // 1,015 = 4,985 for the residue. Mail, .Cargo and "Applications Old" are part of that remainder,
  // whatever their own sizes.
  const std::int64_t counted = 180 + 600 + 120 + 45 + 25 + 45;
  EXPECT_EQ(namesAndSizes(r), (std::vector<NameSize>{{"Documents et médias", 600},
                                                      {"Applications", 180},
                                                      {"Développement", 120},
                                                      {"Données des applis", 45},  // ties keep table order
                                                      {"Corbeille", 45},
                                                      {"Caches", 25},
                                                      {"macOS et système", 10'000 - 4'000 - counted}}));

  // Symbols and colours come from the styles table; folders are listed, the
  // residue has none.
  for (const StorageSlice& s : r.slices) {
    // Needed because a slice whose name is not in the table would run none of the checks inside
    // the loop and pass unnoticed.
    bool found = false;
    for (const auto& style : StorageScanner::styles) {
      if (style.name == s.name) {
        found = true;
        EXPECT_EQ(s.icon, style.icon);
        EXPECT_EQ(s.color, style.color);
      }
    }
    EXPECT_TRUE(found) << s.name;
  }
  EXPECT_TRUE(r.slices.back().paths.empty());
  // Index 4 is the Trash in the order checked above, where it follows the application data of
  // equal size.
  EXPECT_EQ(r.slices[4].paths,
            (std::vector<std::string>{env.inHome(".local/share/Trash"), env.inHome(".Trash")}));
  const auto& dev = r.slices[2].paths;
  // Guards the fixed indexes and the begin() + 3 below. The three fixed roots are listed even when
  // they hold nothing, as /opt/homebrew does here.
  ASSERT_GE(dev.size(), 5u);
  EXPECT_EQ(dev[0], env.inHome("Library/Developer"));
  EXPECT_EQ(dev[1], env.inRoot("/Library/Developer"));
  EXPECT_EQ(dev[2], env.inRoot("/opt/homebrew"));
  // Compared as a set because the order in which a folder's entries are listed is not fixed. The
  // .Cargo folder on disk must not appear.
  EXPECT_EQ(std::set<std::string>(dev.begin() + 3, dev.end()),
            (std::set<std::string>{env.inHome(".cargo"), env.inHome(".npm")}));

  // The journal holds the same slices in the same order.
  const nlohmann::json rec = lastStorageRecord();
  ASSERT_TRUE(rec.is_object());
  EXPECT_EQ(rec["total"], 10'000);
  EXPECT_EQ(rec["free"], 4'000);
  EXPECT_EQ(rec["purgeable"], 500);
  // Stops on a length mismatch, since the loop reads both lists at the same positions.
  ASSERT_EQ(rec["slices"].size(), r.slices.size());
  for (std::size_t i = 0; i < r.slices.size(); ++i) {
    EXPECT_EQ(rec["slices"][i]["name"], r.slices[i].name);
    EXPECT_EQ(rec["slices"][i]["size"], r.slices[i].size);
  }
}

// The residue and purgeable space across capacities: never negative, the
// residue always present and always last.
TEST_F(StorageScannerTest, ResidueAndPurgeableFollowTheCapacities) {
  struct Case {
    const char* what;
    Sizes entries;
    std::int64_t total, free, important;
    std::int64_t purgeable;
    std::vector<NameSize> slices;
  };
  // The residue is total - free - categories, held at 0: 1000 - 280 - 700 gives 20, while 1000 -
  // 500 - 900 would be -400 and gives 0. Purgeable space is important - free, also held at 0: 450
  // - 300 gives 150, and 200 - 300 gives 0. It is reported on its own and not taken out of the
  // residue, which stays 700 in that row.
  const std::vector<Case> cases = {
      {"empty index: the residue alone", {}, 1000, 300, 300, 0, {{"macOS et système", 700}}},
      {"important below free: no purgeable", {}, 1000, 300, 200, 0, {{"macOS et système", 700}}},
      {"purgeable outside the used space", {}, 1000, 300, 450, 150, {{"macOS et système", 700}}},
      {"free above total: residue 0", {}, 100, 200, 200, 0, {{"macOS et système", 0}}},
      {"categories above the used space: residue 0 and still last",
       {{"~/Library/Caches/x", 900}}, 1000, 500, 500, 0,
       {{"Caches", 900}, {"macOS et système", 0}}},
      {"residue smaller than every slice stays last",
       {{"~/.Trash", 400}, {"~/Library/Caches/x", 300}}, 1000, 280, 280, 0,
       {{"Corbeille", 400}, {"Caches", 300}, {"macOS et système", 20}}},
      {"empty and missing folders give no slice",
       {{"~/Documents/a", 0}, {"/opt/homebrew", 0}}, 1000, 100, 100, 0,
       {{"macOS et système", 900}}},
      {"capacities that cannot be read", {{"~/.Trash", 10}}, 0, 0, 0, 0,
       {{"Corbeille", 10}, {"macOS et système", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the capacities of the previous row, so it has to come before the scan.
    capacities(c.total, c.free, c.important);
    const StorageReport r = StorageScanner::scan(index(c.entries));
    EXPECT_EQ(r.total, c.total);
    EXPECT_EQ(r.free, c.free);
    EXPECT_EQ(r.purgeable, c.purgeable);
    EXPECT_EQ(namesAndSizes(r), c.slices);
  }
}

TEST_F(StorageScannerTest, ScanWithoutIndexMeasuresTheDisk) {
  fixtures::makeFile(env.inHome("Library/Caches/com.example/blob"), 40'000);
  capacities(1'000'000'000, 500'000'000, 500'000'000);
  const StorageReport r = StorageScanner::scan();
  ASSERT_EQ(r.slices.size(), 2u);
  EXPECT_EQ(r.slices[0].name, "Caches");
  // The expected size is the space allocated on disk, which can differ from the 40,000 bytes
  // written because file systems allocate in blocks.
  EXPECT_EQ(r.slices[0].size, fixtures::allocated(env.inHome("Library/Caches/com.example/blob")));
  EXPECT_EQ(r.slices[1].name, "macOS et système");
}

TEST_F(StorageScannerTest, RealVolumeHasNoPurgeableSpace) {
  const StorageScanner::Volume v = StorageScanner::volume();
  EXPECT_GT(v.total, 0);
  EXPECT_GE(v.total, v.free);
  // With both values equal, their difference, the purgeable space, is 0 on the real volume. The
  // scan below confirms it through the report.
  EXPECT_EQ(v.important, v.free);
  EXPECT_EQ(StorageScanner::scan(DiskIndex{}).purgeable, 0);
}

}  // namespace
