/*
 * Checks the lines CLI::storage prints and the measure it leaves in the cache. The volume's
 * capacity is replaced by fixed figures, so the first line can be compared exactly, while file and
 * folder sizes are measured again with Files::size, since allocated bytes depend on the file
 * system. The output keeps one order: the total, the types, the cache line, then the largest
 * folders. The last two tests cover a home with no folder to list and a cache that cannot be
 * written.
 */
#include "shell/Reports.hpp"

#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Volume.hpp"
#include "space/ResultCache.hpp"
#include "space/SpaceMap.hpp"
#include "support/SpaceTestBase.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file whose blocks are really allocated (the index counts allocated
// bytes), made without writing its contents.
void makeAllocated(const std::string& path, std::int64_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // posix_fallocate returns the error number instead of setting errno, so 0 is the only success.
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0) << path;
  ::close(fd);
}

using fixtures::splitLines;

class StorageReportTest : public testsupport::SpaceTestBase {
 protected:
  void SetUp() override {
    SpaceTestBase::SetUp();
    // 1 To in all, 400 Go free, 50 Go more for important data.
    platform::setVolumeCapacityForTests([](const std::string&) {
      return platform::VolumeCapacity{1'000'000'000'000, 400'000'000'000, 450'000'000'000};
    });
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the fixed capacity goes first, then the base's own
    // state.
    platform::setVolumeCapacityForTests(nullptr);
    SpaceTestBase::TearDown();
  }
};

TEST_F(StorageReportTest, PrintsReportCacheLineAndLargestFoldersInOrder) {
  // The two large files bring their folders into the list; the 5000-byte note counts in the report
  // but gets no folder line.
  makeAllocated(env.inHome("Library/Caches/com.example/blob"), 300 * 1024 * 1024);
  makeAllocated(env.inHome("Projects/data.bin"), 250 * 1024 * 1024);
  fixtures::makeFile(env.inHome("Documents/notes.txt"), 5000);

  std::ostringstream out;
  CLI::storage(out);
  const std::vector<std::string> got = splitLines(out.str());

  const auto fmt = [](std::int64_t b) { return Files::byteFormatter(b); };
  const std::int64_t caches = Files::size(env.inHome("Library/Caches/com.example"));
  const std::int64_t projects = Files::size(env.inHome("Projects"));
  const std::int64_t documents = Files::size(env.inHome("Documents/notes.txt"));
  // 1000 Go in all less 400 Go free leaves 600 Go used. Projects is not subtracted: it has no type
  // line of its own, so its bytes stay in the system line.
  const std::int64_t residue = 600'000'000'000 - caches - documents;

  // One total, three types, the cache line and two folders make seven; the indexes below rely on
  // it.
  ASSERT_EQ(got.size(), 7u) << out.str();
  // Purgeable is 450 Go less the 400 Go free. The space before each unit is a no-break space.
  EXPECT_EQ(got[0], "Total 1\u00A0To, libre 400\u00A0Go, purgeable 50\u00A0Go");
  EXPECT_EQ(got[1], "  Caches : " + fmt(caches));
  EXPECT_EQ(got[2], "  Documents et médias : " + fmt(documents));
  EXPECT_EQ(got[3], "  macOS et système : " + fmt(residue));

  // "cache relu : 3 types, 2 dossiers, 2026-03-01 09:30:00 +0000"
  const std::string prefix = "cache relu : 3 types, 2 dossiers, ";
  ASSERT_EQ(got[4].rfind(prefix, 0), 0u) << got[4];
  const std::string date = got[4].substr(prefix.size());
  // Ten characters of date, a space, eight of time and the six of " +0000" make 25; the substr
  // calls below rely on these positions.
  ASSERT_EQ(date.size(), 25u) << date;
  EXPECT_EQ(date.substr(19), " +0000");
  // Rebuilds the form parseDate reads, such as 2026-03-01T09:30:00Z.
  const auto parsed = ResultCache::parseDate(date.substr(0, 10) + "T" + date.substr(11, 8) + "Z");
  ASSERT_TRUE(parsed.has_value()) << date;
  // Read after the report has run, so the printed time, cut to whole seconds, cannot be later.
  const auto now = std::chrono::system_clock::now();
  EXPECT_LE(*parsed, now);
  EXPECT_GE(*parsed, now - std::chrono::minutes(5));

  // The larger folder comes first: 300 MiB of caches before 250 MiB of projects.
  EXPECT_EQ(got[5], "  [Sans risque] " + fmt(caches) +
                        " ~/Library/Caches/com.example — Cache ou fichiers temporaires : ils se "
                        "recréent tout seuls. Le Nettoyage s'en occupe.");
  EXPECT_EQ(got[6], "  [À vérifier] " + fmt(projects) +
                        " ~/Projects — Contenu inconnu : ouvre-le pour voir avant de décider.");

  // The cache now holds this measure.
  const auto cached = ResultCache::load();
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->report.total, 1'000'000'000'000);
  ASSERT_EQ(cached->map.size(), 2u);
  // The saved map keeps the printed order, with the caches first.
  EXPECT_EQ(cached->map[0].url, env.inHome("Library/Caches/com.example"));
}

TEST_F(StorageReportTest, EmptySpaceMapPrintsReportAndCacheLineOnly) {
  // The trash counts as a type in the report but gives no entry in the folder list.
  fixtures::makeFile(env.inHome(".Trash/old.zip"), 8192);
  std::ostringstream out;
  CLI::storage(out);
  const std::vector<std::string> got = splitLines(out.str());
  // The total, the trash, the system line and the cache line.
  ASSERT_EQ(got.size(), 4u) << out.str();
  EXPECT_EQ(got[0], "Total 1\u00A0To, libre 400\u00A0Go, purgeable 50\u00A0Go");
  EXPECT_EQ(got[1], "  Corbeille : " + Files::byteFormatter(Files::size(env.inHome(".Trash"))));
  EXPECT_EQ(got[2].rfind("  macOS et système : ", 0), 0u);
  // Zero takes the singular "dossier".
  EXPECT_EQ(got[3].rfind("cache relu : 2 types, 0 dossier, ", 0), 0u) << got[3];
}

TEST_F(StorageReportTest, UnwritableCacheSkipsTheCacheLine) {
  // A file where the Library folder should be: neither the journal nor the
  // cache can be written, and the report goes on without the cache line.
  fixtures::writeFile(env.inHome("Library"), "not a folder");
  std::ostringstream out;
  CLI::storage(out);
  const std::vector<std::string> got = splitLines(out.str());
  // Only the total and the system line are left: nothing else was measured, and the cache line is
  // dropped without an error line.
  ASSERT_EQ(got.size(), 2u) << out.str();
  EXPECT_EQ(got[0], "Total 1\u00A0To, libre 400\u00A0Go, purgeable 50\u00A0Go");
  EXPECT_EQ(got[1].rfind("  macOS et système : ", 0), 0u);
}

}  // namespace
