/*
 * Feeds hand-made processes, health figures and disk sizes to Advisor::analyze and compares the
 * result with exact French sentences. Fixtures go to disk first (bundles, launch agents, autostart
 * entries), because the analysis reads these itself while processes, health and disk are passed
 * in. A table of cases covers the rules and their limits; separate tests look at action payloads,
 * the exclusion of the program's own processes, dismissals kept in AdvisorMemory, concurrent
 * updates of that memory, and the journal. Expected lists are compared whole, so the order of the
 * advice and its impact label count as much as the wording.
 */
#include "assistant/Advisor.hpp"
#include "assistant/AdvisorMemory.hpp"

#include "AdvisorTestSupport.hpp"
#include "engine/Files.hpp"
#include "platform/Defaults.hpp"
#include "platform/Paths.hpp"
#include "support/ScopedEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace advisortest;
using monitor::MacHealth;
using monitor::ProcInfo;
using monitor::SystemSnapshot;

// Expected texts call the same formatter for sizes, so the table checks which quantity a sentence
// quotes, not how sizes are spelled.
const auto& bytes = Files::byteFormatter;

// The defaults trigger no advice: no swap, pressure 1 and one hour of uptime. A row overrides just
// the figure it is about.
MacHealth health(std::uint64_t swap = 0, int pressure = 1, double uptime = 3600) {
  MacHealth h;
  h.swapUsed = swap;
  h.pressure = pressure;
  h.uptime = uptime;
  return h;
}

// The rule looks at the ratio of free to total, so small numbers do: 50 of 100 is quiet, 14 of 100
// is below the 15 % limit.
SystemSnapshot disk(std::int64_t free, std::int64_t total) {
  SystemSnapshot s;
  s.diskFree = free;
  s.diskTotal = total;
  return s;
}

// One row of the analysis table. The fixtures are a function rather than data because their paths
// depend on the environment, which exists only once the row runs.
struct Case {
  // Printed when a comparison fails; it is what tells the rows apart in the output.
  const char* what;
  // Makes the fixtures and returns the processes handed to the analysis.
  std::function<std::vector<ProcInfo>(const testsupport::TestEnv&)> setup;
  MacHealth health;
  SystemSnapshot snapshot;
  // Bytes that can be cleaned safely. Zero drops the closing sentence of the disk advice, a
  // positive amount is quoted in it.
  std::int64_t junkSafe;
  // Turns the reading of login items on or off. Launch agents are reported even when it is false,
  // as the agents row shows.
  bool logins;
  std::vector<std::string> advice;  // "[label] title — reason", in report order
  std::vector<std::string> kept;    // "name — why"
  // The applications of /Applications unopened for four months: "{unopened}"
  // in `advice` stands for the first five in the order the folder lists
  // them, with "…" after them when there are more.
  std::vector<std::string> unopened = {};
};

// The names the unopened-applications advice gives for these applications.
std::string unopenedNames(const testsupport::TestEnv& env, const std::vector<std::string>& unopened) {
  // The names are collected by walking the folder, not by copying `unopened`, because the listing
  // order is up to the file system and the advice follows it.
  std::vector<std::string> listed;
  for (const platform::DirEntry& entry : platform::listFolder(env.inRoot("/Applications"))) {
    const std::string name(platform::deletingPathExtension(entry.name));
    if (std::find(unopened.begin(), unopened.end(), name) != unopened.end()) listed.push_back(name);
  }
  std::string text;
  // At most five names are joined. With six, the text ends in "…" glued to the fifth name, with no
  // comma before it.
  for (std::size_t i = 0; i < listed.size() && i < 5; ++i) text += (i > 0 ? ", " : "") + listed[i];
  return listed.size() > 5 ? text + "…" : text;
}

// Written without the environment's root. Fixtures wrap it in inRoot, while the login item's
// command and the expected LoginApp payload use it bare.
const std::string kFooPath = "/Applications/Foo.app";

// One login item "Foo" opening /Applications/Foo.app, last opened `days` ago.
std::function<std::vector<ProcInfo>(const testsupport::TestEnv&)> fooLogin(
    std::optional<std::int64_t> days, std::uint64_t memory, double cpu, bool menuBar = false,
    bool installed = true) {
  // Captures by copy, since the returned function runs long after the arguments of fooLogin are
  // gone.
  return [=](const testsupport::TestEnv& env) {
    // Without the bundle the autostart entry is still written, which is how a row describes an
    // application that was deleted but still opens at login.
    if (installed) makeApp(env.inRoot(kFooPath), "Foo", days, menuBar);
    // The command names the executable inside the bundle and adds an argument; the analysis has to
    // get back from there to the bundle path.
    makeLoginItem(env, "foo.desktop", "Foo", kFooPath + "/Contents/MacOS/Main --hidden");
    // "Autre" uses 900 MB under another bundle. If its memory were counted for Foo, the row with
    // exactly 500,000,000 bytes would come out high instead of medium.
    return std::vector<ProcInfo>{process(4000, "Autre", 0, 900'000'000, true, false, env.inRoot("/Applications/Other.app")),
                                 process(4001, "Foo", cpu, memory, true, false, env.inRoot(kFooPath))};
  };
}

// Many rows come in pairs, one exactly on a limit and one just past it. Inputs that a row is not
// about stay at quiet values, so an unexpected sentence points to the rule that broke.
std::vector<Case> cases() {
  // Used when the profile derived from recent applications includes a developer; `mysqlReason` is
  // the wording for everyone else.
  const std::string mysqlReasonDev =
      "Serveur de développement lancé à chaque démarrage. Si tu ne codes pas tous les jours, désactive-le et "
      "lance-le quand tu en as besoin.";
  const std::string mysqlReason = "Serveur de développement lancé à chaque démarrage, inutile si tu ne développes pas.";
  // For rows decided by health or disk figures alone, with no process and no fixture.
  const auto none = [](const testsupport::TestEnv&) { return std::vector<ProcInfo>{}; };
  // The number of days is part of the sentence, so this text fits just the rows that pass 15 to
  // fooLogin. makeApp adds an hour to the age, which keeps the whole-day count at 15 while the
  // test runs.
  const std::string notOpened15 =
      "Tu ne l'as pas ouverte toi-même depuis 15 jours. Elle reste installée, tu la lances quand tu veux.";
  // For login items, 14 days since the last opening keeps the application and 15 suggests removing
  // it. At 15 days, 500,000,000 bytes and 20.0 % of a core still give a medium gain, while one
  // more byte or 20.1 % gives a high one. An application with no known opening is kept when it is
  // light, and removed from login when its bundle is gone.
  return {
      {"nothing at all", none, health(), disk(50, 100), 0, true, {}, {}},
      {"login items off: never read", fooLogin(40, 900'000'000, 50, false, false), health(), disk(50, 100), 0, false,
       {}, {}},
      {"a deleted application gives the removal, low, even with a heavy process",
       fooLogin(std::nullopt, 900'000'000, 0, false, false), health(), disk(50, 100), 0, true,
       {"[Petit gain] Retirer « Foo » de l'ouverture — L'appli n'existe plus sur ton Mac."}, {}},
      {"opened 14 days ago: kept", fooLogin(14, 0, 0), health(), disk(50, 100), 0, true, {},
       {"Foo — Tu l'utilises régulièrement."}},
      {"opened 15 days ago: medium", fooLogin(15, 500'000'000, 20.0), health(), disk(50, 100), 0, true,
       {"[Gain moyen] Ne plus ouvrir « Foo » au démarrage — " + notOpened15}, {}},
      {"15 days and 500,000,001 bytes: high", fooLogin(15, 500'000'001, 0), health(), disk(50, 100), 0, true,
       {"[Gain élevé] Ne plus ouvrir « Foo » au démarrage — " + notOpened15}, {}},
      {"15 days and 20.1 % of a core: high", fooLogin(15, 0, 20.1), health(), disk(50, 100), 0, true,
       {"[Gain élevé] Ne plus ouvrir « Foo » au démarrage — " + notOpened15}, {}},
      {"a heavy menu-bar utility unopened for 40 days weighs at start-up", fooLogin(40, 600'000'000, 0, true),
       health(), disk(50, 100), 0, true,
       {"[Gain moyen] « Foo » pèse lourd au démarrage — Elle utilise " + bytes(600'000'000) +
        " de mémoire en continu. Garde-la si tu t'en sers chaque jour."},
       {}},
      {"a light menu-bar utility is kept", fooLogin(40, 1000, 0, true), health(), disk(50, 100), 0, true, {},
       {"Foo — Petit utilitaire de barre des menus, il doit tourner pour servir."}},
      {"never opened and light: kept", fooLogin(std::nullopt, 1000, 0), health(), disk(50, 100), 0, true, {},
       {"Foo — Tu l'utilises régulièrement."}},
      {"agents: missing, bare, servers by memory, updater, other, disabled",
       [](const testsupport::TestEnv& env) {
         // An absolute path with no file behind it counts as missing. The advice names the
         // program, "tool", not the label.
         makeAgent(env, "com.a.gone", "/opt/gone/tool");
         makeAgent(env, "com.b.MySQL", "redis-cli");  // bare: never missing; the label decides
         makeAgent(env, "com.c.redis", "/usr/bin/redis-server");
         // The file has to exist, or this agent would be reported as missing before its kind is
         // considered.
         fixtures::writeFile(env.inRoot("/usr/bin/redis-server"), "x");
         // The program name "ks" says nothing about updates, so the label has to identify the
         // updater. The kept list still shows "ks".
         makeAgent(env, "com.d.keystone.agent", "/usr/bin/ks");
         fixtures::writeFile(env.inRoot("/usr/bin/ks"), "x");
         makeAgent(env, "com.e.helper", "helper");
         // The label names a server, yet a disabled agent appears neither in the advice nor among
         // the kept items.
         makeAgent(env, "com.f.postgres", "pg", /*disabled=*/true);
         // Agents are matched to processes by program name. At 200,000,000 bytes redis-cli stays
         // medium; one byte more makes redis-server high, which puts it first although its agent
         // was created later.
         return std::vector<ProcInfo>{process(10, "redis-cli", 0, 200'000'000), process(11, "redis-server", 0, 200'000'001)};
       },
       health(), disk(50, 100), 0, false,
       {"[Gain élevé] « redis-server » tourne en permanence — " + mysqlReason,
        "[Gain moyen] « redis-cli » tourne en permanence — " + mysqlReason,
        "[Petit gain] Désactiver « tool » — Le programme qu'il lance n'existe plus."},
       {"ks — Mises à jour de sécurité : on le laisse.", "helper — Service d'une appli que tu as installée."}},
      {"a developer reads the other server wording",
       [](const testsupport::TestEnv& env) {
         // Opened a day ago, so it counts as recent and makes the profile a developer's. That
         // changes the reason given for the server, not its impact.
         makeApp(env.inHome("Applications/Cursor.app"), "Cursor", 1);
         // No process runs for this agent, so no memory is known and the gain stays medium.
         makeAgent(env, "org.mongodb", "mongod");
         return std::vector<ProcInfo>{};
       },
       health(), disk(50, 100), 0, false, {"[Gain moyen] « mongod » tourne en permanence — " + mysqlReasonDev}, {}},
      {"swap of exactly 2 GB with pressure 1: no memory advice",
       [](const testsupport::TestEnv& env) {
         // Big is well above the size needed for a candidate, so the swap figure alone decides
         // here: 2,000,000,000 bytes is not yet over the limit.
         return std::vector<ProcInfo>{process(20, "Big", 0, 900'000'000, true, false, env.inRoot("/Applications/Big.app"))};
       },
       health(2'000'000'000, 1), disk(50, 100), 0, false, {}, {}},
      {"pressure 2: the heaviest non-favourite application, helpers of favourites spared",
       [](const testsupport::TestEnv& env) {
         // Opened a day ago, which makes Foo a favourite and spares its 5 GB process.
         makeApp(env.inHome("Applications/Foo.app"), "Foo", 1);
         const std::string fooApp = env.inHome("Applications/Foo.app");
         // The helper has a different name but the same bundle path, and that is what spares it.
         // Bar and Baz tie at 300,000,001 bytes, and the one listed first is named.
         return std::vector<ProcInfo>{
             process(30, "Foo", 0, 5'000'000'000, true, false, fooApp),
             process(31, "Foo Helper (Renderer)", 0, 4'000'000'000, true, false, fooApp),
             process(32, "kernel-thing", 0, 3'000'000'000),  // no application: never a candidate
             process(33, "Bar", 0, 300'000'001, true, false, env.inRoot("/Applications/Bar.app")),
             process(34, "Baz", 0, 300'000'001, true, false, env.inRoot("/Applications/Baz.app"))};
       },
       health(1'000, 2), disk(50, 100), 0, false,
       {"[Gain élevé] Fermer « Bar » pour libérer la mémoire — Ton Mac écrit " + bytes(1'000) +
        " sur le disque faute de mémoire. Cette appli en occupe " + bytes(300'000'001) +
        " et ne fait pas partie de celles que tu utilises le plus."},
       {}},
      {"the top candidate at exactly 300,000,000 bytes gives nothing",
       [](const testsupport::TestEnv& env) {
         // Swap of 3 GB is enough to ask for memory advice even at pressure 1, so the candidate's
         // size is what stops it.
         return std::vector<ProcInfo>{process(35, "Bar", 0, 300'000'000, true, false, env.inRoot("/Applications/Bar.app"))};
       },
       health(3'000'000'000, 1), disk(50, 100), 0, false, {}, {}},
      {"processor: 70.0 %, another user's and system processes never; the hottest first among equals",
       [](const testsupport::TestEnv&) {
         // 70.0 is not above the limit, "theirs" belongs to another user and "kernel" is a system
         // process. Of the two at 150.9 the first listed wins, and the percentage is cut to 150
         // rather than rounded to 151.
         return std::vector<ProcInfo>{process(40, "exact", 70.0, 0), process(41, "theirs", 99, 0, false),
                                      process(42, "kernel", 99, 0, true, true), process(43, "build", 150.9, 0),
                                      process(44, "build2", 150.9, 0)};
       },
       health(), disk(50, 100), 0, false,
       {"[Gain moyen] « build » fait chauffer le processeur — Il utilise 150 % d'un cœur en ce moment. Si ce n'est "
        "pas voulu (compilation, export…), arrête-le."},
       {}},
      {"uptime of exactly seven days: nothing", none, health(0, 1, 604'800.0), disk(50, 100), 0, false, {}, {}},
      {"uptime of eight days", none, health(0, 1, 691'200.0), disk(50, 100), 0, false,
       {"[Gain moyen] Redémarrer ton Mac — Il tourne depuis 8 jours : un redémarrage vide la mémoire et les "
        "fichiers temporaires."},
       {}},
      {"exactly 15 % free: nothing", none, health(), disk(15, 100), 0, false, {}, {}},
      {"a disk of size 0: nothing", none, health(), disk(0, 0), 0, false, {}, {}},
      {"under 15 % with nothing safe to clean", none, health(), disk(14'000'000'000, 100'000'000'000), 0, false,
       {"[Gain élevé] Libérer de l'espace disque — Il ne reste que " + bytes(14'000'000'000) +
        " : sous 15 %, macOS ralentit. "},
       {}},
      {"under 15 % with safe junk", none, health(), disk(14, 100), 2'500'000, false,
       {"[Gain élevé] Libérer de l'espace disque — Il ne reste que " + bytes(14) + " : sous 15 %, macOS ralentit. " +
        bytes(2'500'000) + " sont récupérables sans risque."},
       {}},
      {"five applications unopened for four months are all named",
       [](const testsupport::TestEnv& env) {
         // 121 days is the first whole-day count past the limit of 120. F, at 120 days, and G,
         // with no known opening, must stay out of the count as well as out of the names.
         for (const char* n : {"A", "B", "C", "D", "E"}) makeApp(env.inRoot(std::string("/Applications/") + n + ".app"), n, 121);
         makeApp(env.inRoot("/Applications/F.app"), "F", 120);
         makeApp(env.inRoot("/Applications/G.app"), "G", std::nullopt);
         return std::vector<ProcInfo>{};
       },
       health(), disk(50, 100), 0, false,
       {"[Petit gain] 5 applis pas ouvertes depuis 4 mois — {unopened}. À toi de voir si tu les gardes."}, {},
       {"A", "B", "C", "D", "E"}},
      {"six give five names and an ellipsis",
       [](const testsupport::TestEnv& env) {
         // Which of the six names is left out depends on the folder's listing, so the row cannot
         // spell the names itself.
         for (const char* n : {"A", "B", "C", "D", "E", "F"}) makeApp(env.inRoot(std::string("/Applications/") + n + ".app"), n, 200);
         return std::vector<ProcInfo>{};
       },
       health(), disk(50, 100), 0, false,
       {"[Petit gain] 6 applis pas ouvertes depuis 4 mois — {unopened}. À toi de voir si tu les gardes."}, {},
       {"A", "B", "C", "D", "E", "F"}},
      {"equal impacts keep the order of the steps",
       [](const testsupport::TestEnv& env) {
         // At 15 days and 600 MB the login item is a high gain, the same as the disk at 10 % free.
         // With equal impacts the login step comes before the disk step.
         auto p = fooLogin(15, 600'000'000, 0)(env);
         return p;
       },
       health(), disk(10, 100), 0, true,
       {"[Gain élevé] Ne plus ouvrir « Foo » au démarrage — " + notOpened15,
        "[Gain élevé] Libérer de l'espace disque — Il ne reste que " + bytes(10) + " : sous 15 %, macOS ralentit. "},
       {}},
  };
}

TEST(Advisor, AnalysisRules) {
  for (const Case& c : cases()) {
    // Created anew for each row, because rows reuse the same bundle path and agent names with
    // different contents.
    testsupport::TestEnv env;
    testsupport::AutostartDefaults defaults;
    // Must run before the analysis, which reads the bundles, agents and autostart entries from
    // disk.
    const std::vector<ProcInfo> processes = c.setup(env);
    const AdvisorReport report = Advisor::analyze(processes, c.health, c.snapshot, c.junkSafe, c.logins);
    std::vector<std::string> advice, kept;
    for (const Advice& a : report.advice) advice.push_back(line(a));
    for (const Kept& k : report.kept) kept.push_back(k.name + " — " + k.why);
    std::vector<std::string> expected = c.advice;
    for (std::string& line : expected) {
      const std::size_t at = line.find("{unopened}");
      // 10 is the length of "{unopened}". The names can be worked out only now, once setup has
      // filled the folder; rows without the placeholder stay as they are.
      if (at != std::string::npos) line.replace(at, 10, unopenedNames(env, c.unopened));
    }
    EXPECT_EQ(advice, expected) << c.what;
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_FALSE(report.aiWritten) << c.what;
    // With no text written by the AI, the summary has to be exactly the one that fallbackSummary
    // derives from the finished report.
    EXPECT_EQ(report.summary, Advisor::fallbackSummary(report)) << c.what;
  }
}

// Builds one report in which five different rules fire and checks what each action carries. The
// expected order follows the impact: disk at 1 % free (high), then login item, processor and
// restart (medium), then the missing agent (low).
TEST(Advisor, ActionsCarryTheirPayloads) {
  testsupport::TestEnv env;
  testsupport::AutostartDefaults defaults;
  const std::vector<ProcInfo> processes = fooLogin(15, 0, 0)(env);
  makeAgent(env, "com.x.gone", "/opt/none");
  std::vector<ProcInfo> all = processes;
  all.push_back(process(77, "hot", 95, 0));
  // Process ids can be reused by the system, so the start time has to survive into the action to
  // tell which process was meant.
  all.back().startTime = 123456;
  // 700,000 seconds is a little over eight days, past the seven-day limit for the restart advice.
  const AdvisorReport report = Advisor::analyze(all, health(0, 1, 700'000), disk(1, 100), 0, true);
  // Fatal on purpose: the indexes below would read past the end of a shorter list.
  ASSERT_EQ(report.advice.size(), 5u);
  // A set drops duplicates, so a size of five proves that the identifiers are distinct.
  std::set<std::string> ids;
  for (const Advice& a : report.advice) ids.insert(a.id);
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(std::get<Section>(report.advice[0].action), Section::cleanup);
  EXPECT_EQ(report.advice[0].actionLabel, "Ouvrir Nettoyage");
  EXPECT_EQ(std::get<LoginApp>(report.advice[1].action), (LoginApp{"Foo", kFooPath}));
  EXPECT_EQ(report.advice[1].actionLabel, "Retirer de l'ouverture");
  EXPECT_EQ(std::get<ProcInfo>(report.advice[2].action).startTime, 123456u);
  EXPECT_EQ(report.advice[2].actionLabel, "Arrêter");
  EXPECT_TRUE(std::holds_alternative<Advice::Restart>(report.advice[3].action));
  EXPECT_EQ(report.advice[3].actionLabel, "Redémarrer…");
  EXPECT_EQ(std::get<monitor::StartupItem>(report.advice[4].action).label, "com.x.gone");
  EXPECT_EQ(report.advice[4].actionLabel, "Désactiver");
  // Numbers outside the known impacts give no value instead of being clamped to the nearest one.
  EXPECT_EQ(Advice::impactOf(0), std::nullopt);
  EXPECT_EQ(Advice::impactOf(2), Advice::Impact::medium);
  EXPECT_EQ(Advice::impactOf(4), std::nullopt);
  EXPECT_LT(Advice::Impact::low, Advice::Impact::high);
}

// Both processes are heavy enough for the memory and the processor advice, so an empty report can
// come only from the exclusion. Each is recognised differently: the first by its process id, since
// its bundle is another one, and the sibling by its bundle path, since its id differs.
TEST(Advisor, NeverNamesTheProgramItself) {
  testsupport::TestEnv env;
  const std::string ownBundle = env.inRoot("/Applications/Zelvan Clean.app");
  // A real process started from the bundle, so that its id is a live one.
  fixtures::FakeProcess sibling = fixtures::startBundleApp(ownBundle, {{"CFBundleName", "Zelvan Clean"}}, "helper");
  ASSERT_TRUE(sibling.started());
  const std::vector<ProcInfo> processes = {
      process(::getpid(), "assistant_tests", 400, 9'000'000'000, true, false, env.inRoot("/Applications/Test.app")),
      process(sibling.pid(), "helper", 300, 8'000'000'000, true, false, ownBundle),
  };
  const Advisor::Self self{static_cast<std::int32_t>(::getpid()), ownBundle};
  // Swap and pressure are both past their limits, so memory advice would be due for any other
  // application of this size.
  const AdvisorReport report = Advisor::analyze(processes, health(5'000'000'000, 4), disk(50, 100), 0, false, self);
  EXPECT_TRUE(report.advice.empty());
  // The running program's own process is recognised by itself.
  EXPECT_TRUE(Advisor::Self::current().owns(processes[0]));
}

// A dismissal is stored under the advice's title with its time. It hides the advice at 29 days and
// no longer at 31; a time one hour in the future, as after a clock change, still hides it.
TEST(Advisor, DismissalsHideByTitleForThirtyDays) {
  testsupport::TestEnv env;
  const auto now = Clock::now();
  struct Case {
    std::chrono::seconds age;
    bool hidden;
  };
  const Case cases[] = {{std::chrono::seconds(29 * kDay), true},
                        {std::chrono::seconds(31 * kDay), false},
                        {std::chrono::seconds(-3600), true}};
  for (const Case& c : cases) {
    // The title has to match the advice letter for letter. Each pass overwrites the same entry, so
    // earlier ages do not linger.
    AdvisorMemory::update([&](AdvisorMemory& m) { m.dismissed["Redémarrer ton Mac"] = now - c.age; });
    // Only the uptime is past a limit here, so an empty report means that the restart advice was
    // hidden.
    const AdvisorReport report = Advisor::analyze({}, health(0, 1, 700'000), disk(50, 100), 0, false);
    EXPECT_EQ(report.advice.empty(), c.hidden) << c.age.count();
  }
}

// The analysis and the dismissals both write AdvisorMemory. If one side saved a copy loaded before
// the other's change, entries would vanish and the count would fall below 100.
TEST(Advisor, AnalysisRacingDismissalsLosesNone) {
  testsupport::TestEnv env;
  std::thread dismisser([] {
    for (int i = 0; i < 100; ++i) {
      // Each title is different, so every lost update shows in the final count.
      AdvisorMemory::update([i](AdvisorMemory& m) { m.dismissed["Conseil " + std::to_string(i)] = Clock::now(); });
    }
  });
  for (int i = 0; i < 3; ++i) Advisor::analyze({}, health(7, 1), disk(123, 1000), 0, false);
  // Joined before loading, so that all hundred updates are finished when they are counted.
  dismisser.join();
  const AdvisorMemory memory = AdvisorMemory::load();
  EXPECT_EQ(memory.dismissed.size(), 100u);
  // Three analyses in a row leave a single snapshot, not three. The unusual values 123 and 7 show
  // that it came from these calls.
  ASSERT_EQ(memory.snapshots.size(), 1u);
  EXPECT_EQ(memory.snapshots[0].diskFree, 123);
  EXPECT_EQ(memory.snapshots[0].swap, 7u);
}

// Runs the same analysis twice, before and after a total of freed bytes is stored, then reads back
// the journal. The trend sentence must be absent the first time and part of the summary the second
// time.
TEST(Advisor, JournalLineAndTrend) {
  testsupport::TestEnv env;
  testsupport::AutostartDefaults defaults;
  makeApp(env.inHome("Applications/Slack.app"), "Slack", 1);
  // The folder name and the bundle name both hold bytes that are not valid UTF-8. JSON text has to
  // be valid, so the journal must show the replacement character (EF BF BD) instead of the stray
  // byte.
  makeApp(env.inHome("Applications/Bad\xff.app"), "Ba\xc3", 2);
  makeAgent(env, "com.e.helper", "helper");
  AdvisorReport report = Advisor::analyze({}, health(0, 1, 700'000), disk(50, 100), 0, false);
  EXPECT_FALSE(report.trend.has_value());
  EXPECT_EQ(report.profile, (std::vector<std::string>{"Communication"}));

  ASSERT_TRUE(platform::defaults::set("totalFreed", std::int64_t{5'000'000}));
  report = Advisor::analyze({}, health(0, 1, 700'000), disk(50, 100), 0, false);
  EXPECT_EQ(report.trend, "Tu as déjà nettoyé " + bytes(5'000'000) + " avec Zelvan Clean.");
  EXPECT_NE(report.summary.find(*report.trend), std::string::npos);

  const auto lines = testsupport::journalEvents("advisor");
  // One line per analysis.
  ASSERT_EQ(lines.size(), 2u);
  // The outer braces become an object because each element is a pair starting with a string; the
  // inner ones become arrays, even with a single name.
  const nlohmann::json expected = {{"advice", {"Redémarrer ton Mac"}},
                                   {"kept", {"helper"}},
                                   {"profile", {"Communication"}},
                                   {"favorites", {"Ba\xef\xbf\xbd", "Slack"}}};
  for (const auto& l : lines) {
    // Just these four keys are compared, so the lines may carry further fields without failing the
    // test.
    for (const char* key : {"advice", "kept", "profile", "favorites"}) EXPECT_EQ(l[key], expected[key]) << key;
  }
}

}  // namespace
