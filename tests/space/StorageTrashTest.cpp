// The Trash in the storage report: every Trash in the home (the desktop's
// whole, the one of earlier versions, another file system's mounted in the
// home) counts into "Corbeille" and into no other category, whether the disk
// index measured it whole or went down into it; so, on a home whose content
// all lies in the categories' folders, the six categories add up to exactly
// what the index holds. Each home is measured by DiskIndex::build().
#include "space/DiskIndex.hpp"
#include "space/StorageScanner.hpp"

#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Paths.hpp"
#include "platform/Trash.hpp"
#include "platform/Volume.hpp"
#include "support/PrivateMount.hpp"
#include "support/ScopedEnv.hpp"
#include "support/SchedulerThreads.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TestEnv;

const std::string kTrashOwner = std::to_string(::getuid());

// What each category should hold: the items (keys of the index) counted
// into it.
using CategoryParts = std::map<std::string, std::vector<std::string>>;

// The report's categories by name, the residue left out.
std::map<std::string, std::int64_t> categorySizes(const StorageReport& report) {
  std::map<std::string, std::int64_t> out;
  for (const StorageSlice& s : report.slices) {
    if (s.name != StorageScanner::styles.back().name) out[s.name] = s.size;
  }
  return out;
}

// The sum of the index's keys, all of them or those that lie in one of
// `places` (absolute).
std::int64_t keysSum(const DiskIndex& index, const std::optional<std::vector<std::string>>& places = std::nullopt) {
  std::int64_t total = 0;
  for (const auto& [path, size] : index.sizes) {
    if (!places || std::any_of(places->begin(), places->end(),
                               [&](const std::string& place) { return platform::isInside(path, place); })) {
      total += size;
    }
  }
  return total;
}

// A file in a Trash's "files" and its info file in "info".
void putInTrash(const std::string& trash, const std::string& name, std::int64_t bytes) {
  fixtures::makeFile(trash + "/files/" + name, bytes);
  fixtures::writeFile(trash + "/info/" + name + ".trashinfo",
                      platform::trash::infoText("/home/someone/" + name, 1'700'000'000));
}

// Measures the home and checks the report: the categories add up to the
// index's keys, "Corbeille" is exactly the keys in the `trashes` and lists
// them among its folders, and each category holds exactly its `parts`.
// Returns the categories' sizes.
std::map<std::string, std::int64_t> expectCountedOnce(const std::vector<std::string>& trashes,
                                                      const CategoryParts& parts) {
  const DiskIndex index = DiskIndex::build();
  const StorageReport report = StorageScanner::scan(index);
  const std::map<std::string, std::int64_t> sizes = categorySizes(report);

  std::int64_t categories = 0;
  for (const auto& [name, size] : sizes) categories += size;
  EXPECT_EQ(categories, keysSum(index)) << "the categories count some bytes twice or leave some out";

  for (const std::string& trash : trashes) {
    EXPECT_GT(keysSum(index, std::vector<std::string>{trash}), 0) << trash << " is not in the index";
  }
  EXPECT_EQ(sizes.count("Corbeille") != 0 ? sizes.at("Corbeille") : 0, keysSum(index, trashes));

  std::map<std::string, std::int64_t> expected;
  for (const auto& [name, items] : parts) {
    for (const std::string& item : items) expected[name] += Files::size(item);
  }
  EXPECT_EQ(sizes, expected);

  for (const StorageSlice& s : report.slices) {
    if (s.name != "Corbeille") continue;
    for (const std::string& trash : trashes) {
      EXPECT_TRUE(std::find(s.paths.begin(), s.paths.end(), trash) != s.paths.end()) << trash << " is not listed";
    }
  }
  return sizes;
}

class StorageTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setVolumeCapacityForTests(
        [](const std::string&) { return platform::VolumeCapacity{1'000'000'000'000, 1'000'000, 1'000'000}; });
  }
  void TearDown() override { platform::setVolumeCapacityForTests(nullptr); }
};

// The desktop's Trash lies in a developer folder of the home (.local), at its
// usual place or where the user's data folder puts it.
TEST_F(StorageTrashTest, DesktopTrashCountsOnlyIntoTheTrash) {
  struct Case {
    const char* what;
    const char* dataHome;  // XDG_DATA_HOME, home-relative; nullptr: unset
    std::int64_t trashed;  // bytes of the one item in the Trash
    bool infoAndSizes;     // its info file and "directorysizes" as well
    bool appData;          // an application's data beside the Trash
  };
  const std::vector<Case> cases = {
      {"a 50 MB file in the Trash and 10 MB of documents: no developer data at all", nullptr, 50'000'000, false,
       false},
      {"with its info file and the folder sizes", nullptr, 3'000'000, true, false},
      {"in a data folder of its own inside .local, beside an application's data", ".local/data", 3'000'000, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv env;
    std::optional<testsupport::ScopedEnv> dataHome;
    if (c.dataHome != nullptr) dataHome.emplace("XDG_DATA_HOME", env.inHome(c.dataHome));
    const std::string trash = platform::trash::homeTrash();
    const std::string item = trash + "/files/image.iso";
    fixtures::makeFile(item, c.trashed);
    fixtures::makeFile(env.inHome("Documents/rapport.pdf"), 10'000'000);
    CategoryParts parts = {{"Corbeille", {trash + "/files"}},
                           {"Documents et médias", {env.inHome("Documents/rapport.pdf")}}};
    if (c.infoAndSizes) {
      fixtures::writeFile(trash + "/info/image.iso.trashinfo",
                          platform::trash::infoText("/x/image.iso", 1'700'000'000));
      fixtures::writeFile(trash + "/directorysizes", "4096 1700000000 projet\n");
      parts["Corbeille"].insert(parts["Corbeille"].end(), {trash + "/info", trash + "/directorysizes"});
    }
    if (c.appData) {
      const std::string app = platform::join(platform::parentPath(trash), "app");
      fixtures::makeFile(app + "/db.sqlite", 200'000);
      parts["Développement"] = {app};
    }
    const auto sizes = expectCountedOnce({trash}, parts);
    // Shown by its allocated size: a 50 MB file is 50 MB of the Trash.
    const std::int64_t shown = sizes.count("Corbeille") != 0 ? sizes.at("Corbeille") : 0;
    EXPECT_GE(shown, fixtures::allocated(item));
    EXPECT_LT(shown, fixtures::allocated(item) + 1'000'000);
  }
}

// The three kinds of Trash in one home, the other file system's mounted in
// the home in one way or another, with data in the other categories around
// them. Each case runs in a child process with a mount namespace of its own.
TEST_F(StorageTrashTest, EveryTrashOfTheHomeCountsOnceAndOnlyIntoTheTrash) {
  struct Case {
    const char* what;
    std::string mount;        // home-relative mount point of the memory file system
    std::string volumeTrash;  // that file system's Trash, home-relative
    bool shared;              // in the administrator's sticky ".Trash"
    std::vector<std::string> volumeParts;  // the index's keys of that Trash
  };
  const std::string own = ".Trash-" + kTrashOwner;
  const std::vector<Case> cases = {
      {"its own Trash in the caches, measured whole", "Library/Caches", "Library/Caches/" + own, false,
       {"Library/Caches/" + own}},
      {"its own Trash in the documents, gone into", "Documents", "Documents/" + own, false,
       {"Documents/" + own + "/files", "Documents/" + own + "/info"}},
      {"the shared Trash in the documents", "Documents", "Documents/.Trash", true,
       {"Documents/.Trash/" + kTrashOwner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv env;
    auto h = [&](const std::string& rel) { return env.inHome(rel); };
    fixtures::makeDir(h(c.mount));
    ASSERT_TRUE(testsupport::endSchedulerThreads()) << "the task scheduler's threads could not be ended before the fork";
    ZELVAN_IN_PRIVATE_MOUNT(h(c.mount), [&] {
      putInTrash(platform::trash::homeTrash(), "ancien.iso", 300'000);
      fixtures::writeFile(platform::trash::homeTrash() + "/directorysizes", "8192 1700000000 projet\n");
      fixtures::makeFile(h(".Trash/vieux.zip"), 200'000);
      if (c.shared) {
        fixtures::makeDir(h(c.volumeTrash));
        ASSERT_EQ(::chmod(h(c.volumeTrash).c_str(), 01777), 0);
        putInTrash(h(c.volumeTrash + "/" + kTrashOwner), "cle.bin", 150'000);
      } else {
        putInTrash(h(c.volumeTrash), "cle.bin", 150'000);
      }
      ASSERT_TRUE(platform::trash::isVolumeTrashPlace(h(c.volumeTrash)));
      fixtures::makeFile(h("Documents/lettre.pdf"), 100'000);
      fixtures::makeFile(h("Library/Caches/com.example.app/blob"), 50'000);
      fixtures::makeFile(h(".local/share/app/db"), 40'000);
      fixtures::makeFile(h(".cargo/bin/outil"), 30'000);
      fixtures::makeFile(h("Library/Application Support/Foo/x"), 20'000);
      fixtures::makeFile(env.inRoot("/Applications/A.app/Contents/MacOS/A"), 10'000);

      std::vector<std::string> trashParts = {h(".local/share/Trash/files"), h(".local/share/Trash/info"),
                                             h(".local/share/Trash/directorysizes"), h(".Trash")};
      for (const std::string& rel : c.volumeParts) trashParts.push_back(h(rel));
      expectCountedOnce({h(".local/share/Trash"), h(".Trash"), h(c.volumeTrash)},
                        {{"Corbeille", trashParts},
                         {"Documents et médias", {h("Documents/lettre.pdf")}},
                         {"Caches", {h("Library/Caches/com.example.app")}},
                         {"Développement", {h(".local/share/app"), h(".cargo")}},
                         {"Données des applis", {h("Library/Application Support/Foo")}},
                         {"Applications", {env.inRoot("/Applications/A.app")}}});
    });
  }
}

}  // namespace
