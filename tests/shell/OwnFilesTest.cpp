// The program's own files (memory, journal, result cache, preferences) when
// something else lies at their path: a FIFO, a folder, a link to a personal
// file, a file over the size cap. Every reader reports as for a missing file,
// returns at once, and leaves the planted object as it was.
#include "assistant/AdvisorMemory.hpp"
#include "engine/History.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "space/ResultCache.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace defaults = platform::defaults;

struct OwnFile {
  const char* name;
  std::function<std::string()> path;
  std::function<void()> writeValid;  // through the program's own writer (may fail)
  std::function<std::string()> report;
  std::size_t cap;
  bool padWithSpaces;  // over the cap by trailing blanks (else by NUL bytes)
};

std::vector<OwnFile> ownFiles() {
  return {
      {"memory.json", [] { return AdvisorMemory::file(); },
       [] {
         AdvisorMemory m;
         m.record(1, 2, std::chrono::system_clock::now() - std::chrono::hours(3));
         m.record(3, 4, std::chrono::system_clock::now());
         m.save();
       },
       [] { return std::to_string(AdvisorMemory::load().snapshots.size()) + " mesures"; },
       platform::ownfile::kFileCap, true},
      {"journal.jsonl", [] { return Journal::file(); },
       [] {
         Journal::log("clean_start", {{"reason", "clean"}});
         Journal::log("trash_item", {{"path", "~/x"}, {"result", "deleted"}, {"size", 5}});
         Journal::log("clean_done", {{"reason", "clean"}});
         Journal::flush();
       },
       [] { return std::to_string(History::sessions().size()) + " sessions"; },
       platform::ownfile::kJournalCap, false},
      {"cache.json", [] { return ResultCache::file(); },
       [] { ResultCache::save(StorageReport{}, {}); },
       [] { return ResultCache::load() ? std::string("cache") : std::string("no cache"); },
       platform::ownfile::kFileCap, true},
      {"preferences", [] { return defaults::domainFile(); },
       [] { defaults::set("permanentDelete", false); },
       [] {
         const auto v = defaults::getBool("permanentDelete");
         return v ? std::string(*v ? "true" : "false") : std::string("absent");
       },
       platform::ownfile::kFileCap, true},
  };
}

enum class Kind { Fifo, Folder, LinkOutside, OverCap };
constexpr std::array<Kind, 4> kKinds = {Kind::Fifo, Kind::Folder, Kind::LinkOutside, Kind::OverCap};
const char* kindName(Kind k) {
  switch (k) {
    case Kind::Fifo: return "a FIFO";
    case Kind::Folder: return "a folder";
    case Kind::LinkOutside: return "a link to a personal file";
    case Kind::OverCap: return "a file over the cap";
  }
  return "";
}

// What lies at a path, as far as the test can tell it apart.
std::string describe(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder:" + fixtures::readFile(path + "/inside");
  if (S_ISLNK(st.st_mode)) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return "link:" + target + ":" + std::to_string(fixtures::readFile(target).size());
  }
  return "file:" + std::to_string(st.st_size);
}

void plant(Kind kind, const OwnFile& f, const std::string& valid, const std::string& personal) {
  const std::string path = f.path();
  fixtures::makeDir(platform::parentPath(path));
  switch (kind) {
    case Kind::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Kind::Folder:
      fixtures::writeFile(path + "/inside", "x");
      break;
    case Kind::LinkOutside:
      fixtures::writeFile(personal, valid);
      fixtures::makeLink(personal, path);
      break;
    case Kind::OverCap:
      if (f.padWithSpaces) {
        fixtures::writeFile(path, valid + std::string(f.cap + 1 - valid.size(), ' '));
      } else {
        fixtures::writeFile(path, valid);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(f.cap + 1)), 0);
      }
      break;
  }
}

TEST(OwnFiles, AnythingButARegularFileUnderTheCapReadsAsMissingAndIsLeftAlone) {
  for (const OwnFile& f : ownFiles()) {
    testsupport::TestEnv env;
    const std::string path = f.path();
    const std::string missing = f.report();
    f.writeValid();
    const std::string valid = fixtures::readFile(path);
    ASSERT_FALSE(valid.empty()) << f.name;
    ASSERT_NE(f.report(), missing) << f.name << ": the control reads as missing";
    std::filesystem::remove(path);

    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(f.name) + " as " + kindName(kind));
      const std::string personal = env.inHome("Documents/thesis.txt");
      plant(kind, f, valid, personal);
      const std::string before = describe(path);
      EXPECT_EQ(f.report(), missing);
      EXPECT_EQ(describe(path), before);
      if (kind == Kind::LinkOutside) {
        // Writing never goes through the link either.
        f.writeValid();
        EXPECT_TRUE(fixtures::readFile(personal) == valid);
      }
      std::filesystem::remove_all(path);
      std::filesystem::remove_all(personal);
    }
  }
}

TEST(OwnFiles, PreferencesThatCannotBeReadAreNeverRewritten) {
  testsupport::TestEnv env;
  const std::string path = defaults::domainFile();
  defaults::set("permanentDelete", false);
  const std::string valid = fixtures::readFile(path);
  const OwnFile prefs = ownFiles()[3];
  for (Kind kind : kKinds) {
    SCOPED_TRACE(kindName(kind));
    std::filesystem::remove_all(path);
    const std::string personal = env.inHome("Documents/prefs.plist");
    plant(kind, prefs, valid, personal);
    const std::string before = describe(path);
    EXPECT_EQ(defaults::state(), defaults::DomainState::Unreadable);
    EXPECT_FALSE(defaults::set("excludedPaths", std::vector<std::string>{"~/x"}));
    EXPECT_EQ(defaults::addInt("totalFreed", 10), std::nullopt);
    EXPECT_EQ(describe(path), before);
    if (kind == Kind::LinkOutside) {
      EXPECT_TRUE(fixtures::readFile(personal) == valid);
    }
    std::filesystem::remove_all(personal);
  }
}

struct ProgramRun {
  int status = -1;
  std::string out;
};

// The built program with a time limit: a hang shows as status 124.
ProgramRun runWithTimeout(const std::string& args, const std::string& base) {
  const std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='" + base +
                          "' XDG_CONFIG_HOME='" + base + "/home/.config' timeout 20 '" + ZELVAN_EXE +
                          "' " + args + " 2>/dev/null";
  ProgramRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(OwnFiles, HistoryReturnsAtOnceWithAFifoInPlaceOfTheMemoryOrTheJournal) {
  for (const char* name : {"memory.json", "journal.jsonl"}) {
    SCOPED_TRACE(name);
    testsupport::TestEnv env;
    const std::string fifo = platform::join(Journal::dir(), name);
    fixtures::makeDir(Journal::dir());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun r = runWithTimeout("--history", env.base());
    EXPECT_EQ(r.status, 0);
    const auto lines = fixtures::splitLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Mémoire : 0 mesure, 0 conseil ignoré");
    EXPECT_EQ(describe(fifo), "fifo");
  }
}

}  // namespace
