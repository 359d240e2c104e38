/*
 * Follows an uninstall from end to end: ask the running application to quit, send files outside
 * the home through the administrator road and the rest through the removal road, add up what was
 * freed, then load the list again. Disabling a launch item makes the same split for a single file.
 * Most tests script the outcomes in fakes and read the calls back from rec; both must be replaced
 * before makeStore, whose services hold on to them. Later fixtures put real processes, and finally
 * the real services, in place of the fakes.
 */
#include "FakeApps.hpp"
#include "FakeServices.hpp"
#include "engine/Safety.hpp"
#include "engine/SystemItems.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "platform/RunningApps.hpp"
#include "support/TestEnv.hpp"
#include "state/StoreServices.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

namespace {

using statetest::AppsFakes;
using statetest::Recorder;

// The label stays the same; what the tests vary is the folder of the property list, which decides
// the road taken.
LaunchItem launchItemAt(const std::string& plist) {
  LaunchItem item;
  item.label = "com.example.agent";
  item.plist = plist;
  return item;
}

class Uninstall : public statetest::AppsTest {
 protected:
  // Every associated file measures 1000 bytes.
  std::unique_ptr<Store> makeStore(const std::function<void(StoreServices&)>& adjust = {}) {
    // The base class has to be named: an unqualified makeStore would find this function again and
    // recurse without end.
    return AppsTest::makeStore([this, adjust](StoreServices& s) {
      // Holds its own reference to the recorder, so a store keeps noting into the one it was made
      // with even if the test replaces rec.
      s.fileSize = [rec = rec](const std::string& path) {
        rec->note("fileSize " + path);
        return std::int64_t{1000};
      };
      // Runs last, so a test can override any service, the fixed file size included.
      if (adjust) adjust(s);
    });
  }

  // Only describes an application; nothing is created on disk. The default size differs from the
  // 1000 bytes of associated files, so a batch shows whether the bundle was measured again.
  InstalledApp bundle(const std::string& path, std::int64_t size = 5000) {
    InstalledApp a;
    a.url = path;
    a.name = "Outil";
    a.bundleID = "com.example.outil";
    a.size = size;
    return a;
  }
};

TEST_F(Uninstall, QuitWaitsOnTheClock) {
  struct Case {
    const char* name;
    bool runs;
    // Index of the look that finds the process ended, counted from zero; -1 means that it never
    // ends.
    int endsAtLook;
    int waits;
    std::size_t looks;
    bool forced;
  };
  // A process that ends at look n costs n waits and n + 1 looks: with 9, nine looks find it
  // running and the tenth finds it ended. One that never ends gets eleven looks, each followed by
  // a wait, and is then forced without a twelfth look.
  const Case cases[] = {
      {"not running", false, 0, 0, 0, false},
      {"already ended at the first look", true, 0, 0, 1, false},
      {"quits within the first half second", true, 1, 1, 2, false},
      {"quits at the tenth look", true, 9, 9, 10, false},
      {"never quits", true, -1, 11, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and fresh fakes, so the counts of one case do not run into the next.
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<AppsFakes>();
    fakes->runs = c.runs;
    fakes->endsAtLook = c.endsAtLook;
    auto store = makeStore();
    statetest::awaitWithClock(store->uninstall(bundle(env.inHome("Applications/Outil.app")), {}), clock, fakes);

    EXPECT_EQ(fakes->quitWaits, c.waits);
    // The request is sent whenever a running instance is found, even if the first look already
    // finds it ended.
    EXPECT_EQ(rec->count("terminate"), c.runs ? 1u : 0u);
    EXPECT_EQ(rec->count("isTerminated"), c.looks);
    EXPECT_EQ(rec->count("forceTerminate"), c.forced ? 1u : 0u);
    // The removal starts only once the quit sequence is over.
    const auto seen = calls();
    const auto trash = std::find(seen.begin(), seen.end(), "trash");
    // Without this check, a removal that never happened would skip the loop below and pass.
    ASSERT_NE(trash, seen.end());
    for (auto it = trash; it != seen.end(); ++it) {
      EXPECT_TRUE(*it != "isTerminated" && *it != "forceTerminate" && *it != "terminate") << *it;
    }
    EXPECT_EQ(seen.back(), "listApps 0");  // the list is loaded again last
  }
}

TEST_F(Uninstall, AProcessOutsideTheBundleIsNeverAskedToQuitNorForced) {
  // The running instance the lookup hands back runs from somewhere else: an
  // application that declares the same identifier, a sibling whose folder
  // name begins with the bundle's, or a process with no known executable.
  const std::string bundlePath = env.inRoot("/Applications/Lookalike.app");
  // "Lookalike.app2" begins with the whole name of the bundle, so comparing prefixes without a
  // closing slash would take it for a process of the bundle. An empty executable cannot be placed
  // anywhere and counts as outside.
  const std::pair<const char*, std::string> cases[] = {
      {"another bundle", env.inRoot("/Applications/Real.app/Contents/MacOS/real")},
      {"a sibling folder", env.inRoot("/Applications/Lookalike.app2/Contents/MacOS/lookalike")},
      {"the bundle's parent", env.inRoot("/Applications/lookalike")},
      {"no executable", ""},
  };
  for (const auto& [name, executable] : cases) {
    SCOPED_TRACE(name);
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<AppsFakes>();
    fakes->runs = true;
    fakes->endsAtLook = -1;  // it would never quit
    fakes->runningExecutable = executable;
    auto store = makeStore();
    statetest::awaitWithClock(store->uninstall(bundle(bundlePath), {}), clock, fakes);
    // The lookup itself still takes place; the instance it returns is turned down afterwards
    // because of where it runs.
    EXPECT_EQ(rec->count("runningApp"), 1u);
    EXPECT_EQ(rec->count("terminate"), 0u);
    EXPECT_EQ(rec->count("forceTerminate"), 0u);
    EXPECT_EQ(fakes->quitWaits, 0);
    ASSERT_EQ(fakes->batches.size(), 1u);  // the bundle itself is still removed
    EXPECT_EQ(fakes->batches[0][0].path, bundlePath);
  }
}

TEST_F(Uninstall, SplitsByTheHomeFolderFollowedByASlash) {
  platform::defaults::set("totalFreed", std::int64_t{100});
  // The two roads get different amounts, so the total shows that both are added: 100 + 300 + 6000
  // = 6400.
  fakes->admin = {1, 300, {}};
  fakes->clean = {2, 6000, {}};
  auto store = makeStore();
  const std::string caches = env.inHome("Library/Caches/com.example.outil");
  const std::string prefs = env.inHome("Library/Preferences/com.example.outil.plist");
  const std::string sibling = env.home() + "x/Library/outil";  // begins with the home's name only
  const std::string daemon = env.inRoot("/Library/LaunchDaemons/com.example.outil.plist");
  const InstalledApp a = bundle(env.inRoot("/Applications/Outil.app"));
  statetest::awaitWithClock(store->uninstall(a, {caches, sibling, prefs, daemon}), clock, fakes);

  ASSERT_EQ(fakes->adminLists.size(), 1u);
  // The order of the caller's list is kept within each road, although prefs stood between these
  // two.
  EXPECT_EQ(fakes->adminLists[0], (std::vector<std::string>{sibling, daemon}));
  ASSERT_EQ(fakes->batches.size(), 1u);
  EXPECT_EQ(fakes->batches[0],
            (std::vector<Safety::Item>{{a.url, 5000}, {caches, 1000}, {prefs, 1000}}));  // the bundle not measured again
  EXPECT_EQ(store->totalFreed(), 100 + 300 + 6000);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), 100 + 300 + 6000);
  // The toast speaks only of the removal batch: 6000 bytes and 2 items. The 300 bytes of the
  // administrator road appear in the total alone.
  EXPECT_EQ(store->toast(), std::optional<std::string>("6\u00a0ko envoyés à la Corbeille (2 éléments). Vide-la depuis "
                                                       "l'Historique pour récupérer l'espace."));

  const auto lines = testsupport::journalRecords();
  std::vector<std::string> events;
  for (const auto& line : lines) {
    // Toasts are journaled as "message" lines; leaving them out compares only the order of the
    // operations.
    if (line["event"] != "message") events.push_back(line["event"]);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"uninstall", "clean_start", "clean_done", "scan_apps"}));
  const auto uninstall = testsupport::journalEvents("uninstall");
  ASSERT_EQ(uninstall.size(), 1u);
  EXPECT_EQ(uninstall[0]["app"], "Outil");
  EXPECT_EQ(uninstall[0]["bundle_id"], "com.example.outil");
  // Paths in the home are shortened to "~", while those of the administrator road stay absolute.
  // The bundle is in neither list.
  EXPECT_EQ(uninstall[0]["extras"], (std::vector<std::string>{"~/Library/Caches/com.example.outil",
                                                               "~/Library/Preferences/com.example.outil.plist"}));
  EXPECT_EQ(uninstall[0]["system"], (std::vector<std::string>{sibling, daemon}));
  EXPECT_EQ(testsupport::journalEvents("clean_start")[0]["reason"], "uninstall");

  expectEngineCallsOffTheStoreThread();  // measures and removals included
}

TEST_F(Uninstall, NoAssociatedFilesRemovesTheBundleAlone) {
  auto store = makeStore();
  statetest::awaitWithClock(store->uninstall(bundle(env.inHome("Applications/Outil.app")), {}), clock, fakes);
  // Without a system file the administrator service is not called at all, not even with an empty
  // list, so no password is asked for nothing.
  EXPECT_TRUE(fakes->adminLists.empty());
  ASSERT_EQ(fakes->batches.size(), 1u);
  EXPECT_EQ(fakes->batches[0].size(), 1u);
  const auto uninstall = testsupport::journalEvents("uninstall");
  ASSERT_EQ(uninstall.size(), 1u);
  // The journal holds empty arrays here, not null or missing fields, so a reader can go through
  // both without a special case.
  EXPECT_EQ(uninstall[0]["extras"], nlohmann::json::array());
  EXPECT_EQ(uninstall[0]["system"], nlohmann::json::array());
}

TEST_F(Uninstall, AdministratorErrorsComeAfterThoseOfTheBatch) {
  struct Case {
    std::vector<std::string> clean;
    std::vector<std::string> admin;
    std::vector<std::string> expected;
  };
  // The batch comes first in the list although the administrator road runs before it, as the order
  // of the scripts in the next test shows.
  const Case cases[] = {
      {{"Outil.app : occupé"}, {"x.plist : toujours présent"}, {"Outil.app : occupé", "x.plist : toujours présent"}},
      {{}, {"x.plist : toujours présent"}, {"x.plist : toujours présent"}},
      {{"Outil.app : occupé"}, {}, {"Outil.app : occupé"}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<AppsFakes>();
    fakes->clean = {0, 0, c.clean};
    fakes->admin = {0, 0, c.admin};
    auto store = makeStore();
    // The one associated file lies outside the home, so the administrator service is called in
    // every case and its scripted errors come into play.
    statetest::awaitWithClock(
        store->uninstall(bundle(env.inHome("Applications/Outil.app")), {env.inRoot("/Library/LaunchDaemons/x.plist")}),
        clock, fakes);
    EXPECT_EQ(store->lastErrors(), c.expected);
  }
}

// The administrator road as it runs for real (scripts recorded, not run):
// the system items ask once, the bundle refused for lack of permission asks
// again through the removal road's retry.
TEST_F(Uninstall, TwoPromptsWhenBothRoadsNeedOne) {
  // The real removal code runs below with permanent deletion on, so this must not go ahead in
  // someone's own home.
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  ASSERT_TRUE(platform::defaults::set("permanentDelete", true));
  std::vector<std::string> scripts;
  // Reports success without running the script, so the files stay where they are. Each road then
  // finds its item still present, which is where the two errors at the end come from.
  platform::admin::setRunnerForTests([&scripts](const std::string& script) {
    scripts.push_back(script);
    return platform::admin::RunResult{true, "", ""};
  });
  const std::string app = env.inHome("Applications/Outil.app");
  fixtures::makeBundle(app, {{"CFBundleIdentifier", "com.example.outil"}});
  const std::string daemon = env.inRoot("/Library/LaunchDaemons/com.example.outil.plist");
  fixtures::writeFile(daemon, "<plist/>");
  // Refuses operations on the bundle and on anything inside it, which pushes the removal road to
  // its administrator retry. The property list is not affected, since its path begins elsewhere.
  platform::fileops::setFaultForTests([app](platform::fileops::Op, const std::string& path) -> std::optional<int> {
    if (path.starts_with(app)) return EACCES;
    return std::nullopt;
  });

  // Only the two removal services become real; the quit sequence and the reloading of the list
  // stay faked.
  auto store = makeStore([](StoreServices& s) {
    s.trash = [](const std::vector<Safety::Item>& items) { return Safety::trash(items); };
    s.trashAsAdmin = [](const std::vector<std::string>& items) { return SystemItems::trashAsAdmin(items); };
  });
  statetest::awaitWithClock(store->uninstall(bundle(app), {daemon}), clock, fakes);
  // Both hooks are global, and the runner refers to a local vector. They are cleared before the
  // checks because a failing ASSERT leaves the function at once and would hand them on to later
  // tests.
  platform::fileops::setFaultForTests({});
  platform::admin::setRunnerForTests({});

  ASSERT_EQ(scripts.size(), 2u);
  // The order matters: the system items are handled before the bundle.
  EXPECT_NE(scripts[0].find("com.example.outil.plist"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[1].find("Outil.app"), std::string::npos) << scripts[1];
  // Nothing really moved: the batch's text first, then the administrator's.
  ASSERT_EQ(store->lastErrors().size(), 2u);
  EXPECT_TRUE(store->lastErrors()[0].starts_with("Outil.app : ")) << store->lastErrors()[0];
  EXPECT_TRUE(store->lastErrors()[1].starts_with("com.example.outil.plist : ")) << store->lastErrors()[1];
}

// The quit sequence against real processes of a fake bundle.
class UninstallRunning : public Uninstall {
 protected:
  // Notes the same names as the fakes, so the counts read alike in both fixtures. The removal
  // stays faked: the batches are recorded and the bundle is not really taken away.
  std::unique_ptr<Store> makeRealStore() {
    return makeStore([rec = rec](StoreServices& s) {
      s.runningApp = [rec](const InstalledApp& a) {
        rec->note("runningApp");
        return AppScanner::running(a);
      };
      s.terminateApp = [rec](const platform::RunningApp& a) {
        rec->note("terminate");
        return platform::terminate(a);
      };
      s.forceTerminateApp = [rec](const platform::RunningApp& a) {
        rec->note("forceTerminate");
        return platform::forceTerminate(a);
      };
      s.appTerminated = [rec](const platform::RunningApp& a) {
        rec->note("isTerminated");
        return platform::isTerminated(a);
      };
    });
  }

  // A bundle in the test's own system root; only its path identifies it.
  InstalledApp fakeBundle() {
    const std::string path = env.inRoot("/Applications/Quitte.app");
    fixtures::makeBundle(path, {{"CFBundleExecutable", "quitte"}});
    // canonical() resolves symbolic links, so the path can match the resolved executable path of a
    // running process. It throws when the path does not exist, hence the bundle is made first.
    InstalledApp a = bundle(std::filesystem::canonical(path).string());
    a.bundleID.clear();
    return a;
  }
};

TEST_F(UninstallRunning, AnApplicationThatQuitsWhenAsked) {
  const InstalledApp a = fakeBundle();
  // The executable lies inside the bundle, which is what makes this process one that the store may
  // ask to quit.
  fixtures::FakeProcess process(a.url + "/Contents/MacOS/quitte");
  ASSERT_TRUE(process.started());
  auto store = makeRealStore();
  const pid_t pid = process.pid();
  // Before each wait, let the asked process finish dying (it is not reaped,
  // so the look after the wait finds it ended).
  statetest::awaitWithClock(store->uninstall(a, {}), clock, fakes, [pid] {
    // Blocks until the process has ended. WNOWAIT leaves its status uncollected, so waitForEnd can
    // still report the signal further down.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  });
  ASSERT_EQ(rec->count("terminate"), 1u);
  EXPECT_EQ(process.waitForEnd(), SIGTERM);
  // Zero if the process was already dead at the first look, one if it needed the wait; both are
  // correct, depending on how fast it dies.
  EXPECT_LE(fakes->quitWaits, 1);
  EXPECT_EQ(rec->count("forceTerminate"), 0u);
  ASSERT_EQ(fakes->batches.size(), 1u);
  EXPECT_EQ(fakes->batches[0][0].path, a.url);
}

TEST_F(UninstallRunning, AnApplicationThatIgnoresTheRequestIsForced) {
  const InstalledApp a = fakeBundle();
  fixtures::FakeProcess process;
  // Ignores SIGTERM, so only SIGKILL, which a process cannot ignore, can end it.
  ASSERT_TRUE(process.startIgnoringTerm(a.url + "/Contents/MacOS/quitte"));
  auto store = makeRealStore();
  statetest::awaitWithClock(store->uninstall(a, {}), clock, fakes);
  ASSERT_EQ(rec->count("terminate"), 1u);
  EXPECT_EQ(process.waitForEnd(), SIGKILL);
  // The same figures as the "never quits" case with fakes: eleven looks, eleven waits, then the
  // forced end.
  EXPECT_EQ(fakes->quitWaits, 11);
  EXPECT_EQ(rec->count("isTerminated"), 11u);
  EXPECT_EQ(rec->count("forceTerminate"), 1u);
  ASSERT_EQ(fakes->batches.size(), 1u);
}

TEST_F(UninstallRunning, AnotherApplicationWithTheSameIdentifierKeepsRunning) {
  // Lookalike.app declares the identifier of the running Real.app.
  const std::string real = env.inRoot("/Applications/Real.app");
  auto process = fixtures::startBundleApp(real, {{"CFBundleIdentifier", "com.example.real"}}, "real");
  ASSERT_TRUE(process.started());
  const std::string lookalikePath = env.inRoot("/Applications/Lookalike.app");
  // Same identifier but another executable and another folder, so only the location tells the two
  // applications apart.
  fixtures::makeBundle(lookalikePath, {{"CFBundleIdentifier", "com.example.real"}, {"CFBundleExecutable", "lookalike"}});
  InstalledApp lookalike = bundle(std::filesystem::canonical(lookalikePath).string());
  lookalike.name = "Lookalike";
  lookalike.bundleID = "com.example.real";
  auto store = makeRealStore();
  statetest::awaitWithClock(store->uninstall(lookalike, {}), clock, fakes);
  EXPECT_EQ(rec->count("runningApp"), 1u);
  EXPECT_EQ(rec->count("terminate"), 0u);
  EXPECT_EQ(rec->count("forceTerminate"), 0u);
  EXPECT_EQ(fakes->quitWaits, 0);
  // Being alive would not be enough: a SIGTERM could have been sent and not yet acted on.
  EXPECT_TRUE(process.runsWithoutPendingTerm());
  ASSERT_EQ(fakes->batches.size(), 1u);
  EXPECT_EQ(fakes->batches[0][0].path, lookalike.url);
}

TEST_F(UninstallRunning, AStaleRecordIsNeverSignalled) {
  const InstalledApp a = fakeBundle();
  fixtures::FakeProcess process(a.url + "/Contents/MacOS/quitte");
  ASSERT_TRUE(process.started());
  auto store = makeStore([rec = rec](StoreServices& s) {
    // The record of an earlier process that had this pid.
    s.runningApp = [rec](const InstalledApp& app) {
      auto found = AppScanner::running(app);
      rec->note(found ? "found" : "none");
      // A process is known by its pid together with its start time. Moving the time by one makes
      // the record describe a process that is gone, although the pid is in use.
      if (found) found->startTime += 1;
      return found;
    };
    s.terminateApp = [](const platform::RunningApp& r) { return platform::terminate(r); };
    s.appTerminated = [](const platform::RunningApp& r) { return platform::isTerminated(r); };
  });
  statetest::awaitWithClock(store->uninstall(a, {}), clock, fakes);
  // The lookup must have found the live process; otherwise nothing could have been signalled and
  // the test would prove nothing.
  ASSERT_EQ(rec->count("found"), 1u);
  EXPECT_EQ(fakes->quitWaits, 0);  // that process has ended: no wait
  EXPECT_TRUE(process.runsWithoutPendingTerm());
}

TEST_F(Uninstall, DisableByWhereThePropertyListLies) {
  struct Case {
    const char* name;
    bool user;
    // What the administrator road is scripted to return; the case of the user's agent never
    // reaches it.
    Safety::Result admin;
    std::optional<std::string> message;  // the disable's own message
  };
  // For a system agent the toast depends on the result: something moved means success, otherwise
  // the first error is quoted and "autre" is dropped. With neither a move nor an error it reads
  // "annulé".
  const Case cases[] = {
      {"the user's agent goes through the removal road", true, {}, std::nullopt},
      {"a system agent moved", false, {1, 4096, {}}, "« com.example.agent » retiré et rangé dans la Corbeille."},
      {"a refused prompt", false, {0, 0, {"com.example.agent.plist : refusé", "autre"}},
       "« com.example.agent » non retiré : com.example.agent.plist : refusé"},
      {"nothing left to remove", false, {}, "« com.example.agent » non retiré : annulé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case: the user's agent brings it to 7 + 1000 = 1007, while the 4096 bytes
    // of the system agent are not added.
    platform::defaults::set("totalFreed", std::int64_t{7});
    rec = std::make_shared<Recorder>();
    fakes = std::make_shared<AppsFakes>();
    fakes->admin = c.admin;
    fakes->clean = {1, 1000, {}};
    auto store = makeStore();
    // Journal lines pile up over the cases, so each one checks that it added exactly one to this
    // count.
    const std::size_t disableBefore = testsupport::journalEvents("disable_launch_item").size();
    // Both paths end the same way; only the home or the system root in front of them differs.
    const std::string plist = c.user ? env.inHome("Library/LaunchAgents/com.example.agent.plist")
                                     : env.inRoot("/Library/LaunchAgents/com.example.agent.plist");
    statetest::awaitWithClock(store->disable(launchItemAt(plist)), clock, fakes);

    const auto lines = testsupport::journalEvents("disable_launch_item");
    ASSERT_EQ(lines.size(), disableBefore + 1);
    EXPECT_EQ(lines.back()["label"], "com.example.agent");
    EXPECT_EQ(lines.back()["plist"], c.user ? "~/Library/LaunchAgents/com.example.agent.plist" : plist);
    EXPECT_EQ(lines.back()["system"], !c.user);
    if (c.user) {
      ASSERT_EQ(fakes->batches.size(), 1u);
      EXPECT_EQ(fakes->batches[0], (std::vector<Safety::Item>{{plist, 1000}}));
      EXPECT_TRUE(fakes->adminLists.empty());
      EXPECT_EQ(testsupport::journalEvents("clean_start").back()["reason"], "disable_launch_item");
      EXPECT_EQ(store->totalFreed(), 1007);
    } else {
      EXPECT_TRUE(fakes->batches.empty());
      EXPECT_EQ(fakes->adminLists, (std::vector<std::vector<std::string>>{{plist}}));
      EXPECT_EQ(store->toast(), c.message);
      EXPECT_EQ(store->totalFreed(), 7);  // neither the total
      EXPECT_TRUE(store->lastErrors().empty());  // nor the errors change
    }
    // The protection lists are scanned again last.
    const auto seen = calls();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(rec->count("scanLaunchItems"), 1u);
    EXPECT_EQ(rec->count("scanTrust"), 1u);
    // The two scans may end in either order, so either name is accepted as the last call.
    EXPECT_TRUE(seen.back() == "scanLaunchItems" || seen.back() == "scanTrust") << seen.back();
  }
}

}  // namespace

namespace {

// The program's own engines on a throw-away home: the wiring of real().
TEST(AppsRealServices, ListRateUpdateAndUninstallOnAFakeHome) {
  // Declared before the store, so the fake home outlives it and everything it still does while
  // being destroyed.
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string bundlePath = env.inHome("Applications/Atlas.app");
  fixtures::makeBundle(bundlePath, {{"CFBundleIdentifier", "com.example.zelvan-state-test.atlas"},
                                    {"CFBundleName", "Atlas"}});
  fixtures::writeFile(bundlePath + "/Contents/MacOS/Atlas", "binary");
  // Lies in the home, so the uninstall below sends it through the removal road with the bundle and
  // needs no administrator prompt.
  const std::string agent = env.inHome("Library/LaunchAgents/com.example.atlas.plist");
  fixtures::writeFile(agent,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>Label</key><string>com.example.atlas</string></dict></plist>\n");

  Store store(StoreServices::real());
  statetest::await(store.loadApps());
  ASSERT_EQ(store.apps().size(), 1u);
  EXPECT_EQ(store.apps()[0].name, "Atlas");
  statetest::await(store.scanProtection());
  ASSERT_EQ(store.launchItems().size(), 1u);
  EXPECT_EQ(store.launchItems()[0].label, "com.example.atlas");
  ASSERT_EQ(store.appTrust().size(), 1u);
  statetest::await(store.checkUpdates());  // no Homebrew, no feed
  EXPECT_TRUE(store.updates().empty());

  statetest::await(store.uninstall(store.apps()[0], {agent}));  // not running: no wait on the clock
  EXPECT_FALSE(fixtures::exists(bundlePath));
  EXPECT_FALSE(fixtures::exists(agent));
  // No call to loadApps comes in between: the uninstall has loaded the list again by itself.
  EXPECT_TRUE(store.apps().empty());
  EXPECT_TRUE(store.lastErrors().empty());
  // The two trash_item lines are the bundle and the agent, in a single batch. The toast's message
  // comes before the last scan_apps, which is the list being loaded again.
  EXPECT_EQ(testsupport::eventNames(testsupport::journalRecords()),
            (std::vector<std::string>{"scan_apps", "scan_protection", "check_updates", "uninstall", "clean_start",
                                      "trash_item", "trash_item", "clean_done", "message", "scan_apps"}));
}

}  // namespace
