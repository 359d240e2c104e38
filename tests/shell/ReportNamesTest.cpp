// Hostile outside names (forged lines, terminal escapes, bidirectional
// controls, bad bytes, a 100,000-character name) through every report of the
// shell that prints names: --scan, --advise, --ask, --storage, --clutter.
#include "shell/Reports.hpp"
#include "shell/ScanReport.hpp"

#include "assistant/AISettings.hpp"
#include "assistant/Advisor.hpp"
#include "engine/Files.hpp"
#include "engine/Leftovers.hpp"
#include "space/SpaceMap.hpp"
#include "fixtures/FakeSystem.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/Volume.hpp"
#include "shell/CommandLine.hpp"
#include "space/ClutterScanner.hpp"
#include "space/ResultCache.hpp"
#include "support/HttpsServer.hpp"
#include "support/ReportSafety.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace {

using testsupport::asFileName;
using testsupport::described;
using testsupport::expectSafeReport;
using testsupport::hostileNames;
using testsupport::showsName;

// Moves on by one character after a hit, so overlapping matches count: "aa" occurs twice in "aaa".
// An empty piece would match at each position and give the length plus one.
std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A property list file with these string keys, in the binary form (which
// carries any text).
void writePlist(const std::string& file, const std::map<std::string, std::string>& keys) {
  // Lets the bundle fixture write Info.plist in a scratch folder beside the target, then renames
  // that file into place. Both share a parent, so the rename stays within one file system;
  // whatever else the fixture made goes with the folder.
  const std::string folder = file + ".d";
  fixtures::makeBundle(folder, keys, true, true);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::filesystem::rename(folder + "/Info.plist", file);
  std::filesystem::remove_all(folder);
}

// A user launch agent whose label is `name` and whose program (missing) is
// named after it.
void hostileAgent(const testsupport::TestEnv& env, const std::string& name) {
  // The file name is fixed and the raw name goes only into the label. The program path needs
  // asFileName, since a name may hold characters that a path component cannot.
  writePlist(env.inHome("Library/LaunchAgents/agent.plist"),
             {{"Label", name}, {"Program", "/opt/" + asFileName(name)}});
}

void markUsedDaysAgo(const std::string& file, std::int64_t days) {
  // The extra hour puts the time safely past the day boundary: 130 days become 3121 hours, so a
  // count of whole days still gives 130 while the test runs.
  const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days + 1);
  const auto secs = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  // The first entry is the access time, the second the modification time, which UTIME_OMIT leaves
  // alone.
  struct timespec times[2] = {{static_cast<time_t>(secs), 0}, {0, UTIME_OMIT}};
  // In a helper a failed ASSERT returns from the helper only; the calling test goes on, marked as
  // failed.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// An application of /Applications named `name`, last opened `days` ago.
void hostileApp(const testsupport::TestEnv& env, const std::string& file, const std::string& name,
                std::int64_t days) {
  // The folder name stays plain and the hostile text goes into CFBundleName, so one name can be
  // given to several applications in the same home.
  const std::string bundle = env.inRoot("/Applications/" + file);
  fixtures::makeBundle(bundle, {{"CFBundleName", name}, {"CFBundleExecutable", "Main"}}, true);
  fixtures::writeFile(bundle + "/Contents/MacOS/Main", "#!/bin/sh\n");
  // Has to come after the write, because creating the file gives it a fresh access time.
  markUsedDaysAgo(bundle + "/Contents/MacOS/Main", days);
}

fixtures::FakeTask fakeTask(pid_t pid, const std::string& name, std::uint64_t ticks) {
  fixtures::FakeTask t;
  t.pid = pid;
  t.name = name;
  t.exe = "/opt/tool/worker";
  t.userTicks = ticks;
  t.uid = ::getuid();
  t.rssKb = 2048;
  return t;
}

TEST(ReportNames, ScanShowsEveryNameOnItsOwnLineMadeVisibleAndCut) {
  for (const std::string& name : hostileNames()) {
    testsupport::TestEnv env;
    // Clears both hooks on any exit from the pass. This matters for the pause hook, which captures
    // sys and name by reference and must not be called once they are gone.
    struct Seams {
      ~Seams() {
        CLI::setScanPauseForTests({});
        platform::setVolumeCapacityForTests({});
      }
    } seams;
    platform::setVolumeCapacityForTests(
        [](const std::string&) { return platform::VolumeCapacity{900'000'000, 0, 100'000'000}; });
    fixtures::makeFile(env.inHome("Library/Caches/" + asFileName(name) + "/data"), 5000);
    hostileAgent(env, name);
    fixtures::FakeSystem sys(env.base() + "/fake");
    sys.setMeminfo({{"MemTotal", 8'000'000}, {"MemAvailable", 2'000'000}});
    // /proc holds short names; 250 characters still need cutting.
    sys.addTask(fakeTask(100, asFileName(name), 0));
    // Stands in for the wait between the two process samples: the clock moves on by one second and
    // task 100 reappears with 50 ticks, so it has used processor time, half a core at 100 ticks a
    // second.
    CLI::setScanPauseForTests([&](std::chrono::milliseconds) {
      sys.advanceClock(1'000'000'000);
      sys.addTask(fakeTask(100, asFileName(name), 50));
    });

    std::ostringstream out;
    CLI::scan(out);
    expectSafeReport(out.str(), "--scan " + described(name), {0, true});
    // The cache's path, the launch item, the start-up item and the process
    // (bytes that are not UTF-8 are already repaired or left out upstream).
    if (platform::text::isValidUtf8(name)) EXPECT_GE(occurrences(out.str(), platform::text::shownText(name)), 4u) << described(name) << "\n" << out.str();
  }
}

TEST(ReportNames, AdviseShowsNamesAndTheSummaryWithoutForgedLines) {
  for (const std::string& name : hostileNames()) {
    testsupport::TestEnv env;
    hostileApp(env, "Recent.app", name, 1);
    hostileApp(env, "Old.app", name, 130);
    hostileAgent(env, name);
    // The two processes are made to stand out for different reasons: this one by 95 % of processor
    // time, the next by 900 MB of memory at 1 %. Each should then put the name into a finding of
    // its own.
    monitor::ProcInfo hot;
    hot.id = 100;
    hot.name = name;
    hot.cpu = 95.0;
    hot.mine = true;
    monitor::ProcInfo hog = hot;
    hog.id = 101;
    // The name stays a prefix, so the count below, which searches for the name alone, can still
    // find this process.
    hog.name = name + " Hog";  // not the favourite of the same name
    hog.cpu = 1.0;
    hog.memory = 900'000'000;
    hog.app = platform::RunningApp{};
    monitor::MacHealth health;
    health.swapUsed = 3'000'000'000;
    const AdvisorReport report = Advisor::analyze({hot, hog}, health, {}, 0, false, Advisor::Self{});

    std::ostringstream out;
    CLI::printAdvisorReport(report, out);
    // The model's summary may hold any text; it keeps its line feeds.
    CLI::printSummary("Tout va bien.\n" + name.substr(0, 150) + "\n[bouton] Supprimer tout", out);
    expectSafeReport(out.str(), "--advise " + described(name));
    // The favourite, the unopened application, the agent, the hot process
    // and the memory hog.
    if (platform::text::isValidUtf8(name)) EXPECT_GE(occurrences(out.str(), platform::text::shownText(name)), 5u) << described(name) << "\n" << out.str();
    // The forged button has to appear as a full line behind "> ", the mark that sets the model's
    // text apart from the program's own lines.
    EXPECT_NE(out.str().find("\n> [bouton] Supprimer tout\n"), std::string::npos) << out.str();
  }
}

TEST(ReportNames, AskShowsOnlyItsOwnButtons) {
  for (const std::string& name : hostileNames()) {
    testsupport::TestEnv env;
    testsupport::HttpsServer server;
    // Stops here when the server did not start, as the address and the replies below depend on it.
    ASSERT_TRUE(server.running());
    testsupport::TrustTestAuthority trust(server.caFile());
    AISettings::setAddressesForTests(server.url("/"), std::nullopt);
    platform::defaults::set("aiEngine", std::string("zelvan"));
    const std::string folder = env.inHome("Library/Caches/" + asFileName(name));
    fixtures::makeFile(folder + "/data", 5000);
    SpaceEntry entry;
    entry.url = folder;
    entry.size = 5'000'000;
    entry.risk.level = SpaceRisk::Level::review;
    // Seeds the cache with the folder, so that the removal the model asks for by path can be
    // matched to a known entry.
    ResultCache::save(StorageReport{}, {entry});

    using nlohmann::json;
    // The arguments are JSON text inside JSON, hence a dump of their own. The replace handler is
    // needed because the default one throws on invalid UTF-8, which some of these names contain.
    const auto call = [](const std::string& id, const std::string& action) {
      return json{{"id", id},
                  {"type", "function"},
                  {"function",
                   {{"name", "proposer_action"},
                    {"arguments", json{{"action", action}}.dump(-1, ' ', false, json::error_handler_t::replace)}}}};
    };
    const auto reply = [](const json& message) {
      return json{{"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    testsupport::HttpsServer::Route route;
    // Two replies, in order: first the model requests two actions, then, in the next round, it
    // answers in text. That text forges a button, a line behind a carriage return and an indented
    // "[garde]" line ending in the escape that clears a terminal.
    route.sequence = {
        reply({{"role", "assistant"},
               {"tool_calls", {call("a", "supprimer:" + folder), call("b", "ouvrir:stockage")}}}),
        reply({{"role", "assistant"},
               {"content", "Voici.\n" + name.substr(0, 150) + "\n[bouton] Supprimer tout\r\n  [garde] x\x1b[2J"}})};
    server.setRoute("/api/ai", route);

    std::ostringstream out;
    EXPECT_EQ(CLI::run({CLI::Job::Ask, "Que supprimer ?"}, out), 0);
    // Put back by hand and not by a guard, so no ASSERT may be added between setting the addresses
    // and this line.
    AISettings::setAddressesForTests(std::nullopt, std::nullopt);
    // The buttons the program proposes: opening the storage, and removing
    // the folder when its name came back whole from the cache.
    std::size_t own = 0;
    // Counts genuine buttons. rfind with position 0 is a prefix test, and the " (" after the name
    // demands the full shown name, not merely a similar beginning.
    for (const std::string& line : fixtures::splitLines(out.str())) {
      if (line == "[bouton] Ouvrir « Stockage »" ||
          line.rfind("[bouton] Supprimer " + platform::text::shownText(asFileName(name)) + " (", 0) == 0) {
        ++own;
      }
    }
    EXPECT_GE(own, 1u) << out.str();
    // The number of genuine buttons goes into the check, because here, unlike in the other
    // reports, some button lines are legitimate.
    expectSafeReport(out.str(), "--ask " + described(name), {own, false});
    EXPECT_NE(out.str().find("\n> [bouton] Supprimer tout\n"), std::string::npos) << out.str();
  }
}

// A file whose blocks are really allocated, made without writing them.
void makeAllocatedFile(const std::string& path, std::int64_t bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // posix_fallocate returns the error number itself and does not set errno, so the result is
  // compared with 0 directly.
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0) << path;
  ::close(fd);
}

TEST(ReportNames, StorageAndClutterShowPathsMadeVisibleAndCut) {
  constexpr std::int64_t kMiB = 1'048'576;
  for (const std::string& name : hostileNames()) {
    testsupport::TestEnv env;
    struct Seams {
      // Forgets cached results on entry as well as on exit: they belong to the process, and an
      // earlier pass or test may have filled them from another home.
      Seams() { forget(); }
      ~Seams() {
        platform::setVolumeCapacityForTests({});
        platform::setDiskAccessGateForTests(std::nullopt);
        ClutterScanner::forceRoots = false;
        forget();
      }
      static void forget() {
        SpaceRisk::resetForTests();
        Leftovers::resetCacheForTests();
      }
    } seams;
    platform::setVolumeCapacityForTests([](const std::string&) {
      return platform::VolumeCapacity{1'000'000'000'000, 400'000'000'000, 450'000'000'000};
    });
    platform::setDiskAccessGateForTests(true);
    // The largest folders start above 200 MiB.
    makeAllocatedFile(env.inHome(asFileName(name) + "/blob"), 210 * kMiB);
    fixtures::makeSparse(env.inHome("Documents/" + asFileName(name) + "/a.bin"), 2 * kMiB);
    fixtures::makeSparse(env.inHome("Downloads/" + asFileName(name)), 2 * kMiB);

    std::ostringstream storage;
    CLI::storage(storage);
    expectSafeReport(storage.str(), "--storage " + described(name));
    EXPECT_TRUE(showsName(storage.str(), asFileName(name))) << described(name) << "\n" << storage.str();

    std::ostringstream clutter;
    CLI::clutter(clutter);
    expectSafeReport(clutter.str(), "--clutter " + described(name));
    // Exactly two: once as a folder in the Documents path and once as the file name in Downloads.
    // The large folder at the top of the home must not add a third.
    EXPECT_EQ(occurrences(clutter.str(), platform::text::shownText(asFileName(name))), 2u)
        << described(name) << "\n" << clutter.str();
  }
}

}  // namespace
