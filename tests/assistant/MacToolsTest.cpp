/*
 * Checks the tools that describe the Mac as French text, by calling MacTools::run with a tool name
 * and comparing the wording that comes back. The tests fill a ToolContext by hand, so most answers
 * follow from its fields alone. Where an answer depends on the home or on the applications folder,
 * a TestEnv is made first, and paths are built from it. Actions that a tool offers do not come
 * back as text alone: they land in the ProposalBox passed with the call, which the proposal test
 * empties and compares. Many expected strings hold a no-break space between number and unit, so an
 * ordinary space there fails the comparison.
 */
#include "assistant/MacTools.hpp"
#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Text.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Formats expected sizes with Files::byteFormatter where the value is an integer limit or is
// measured on disk. Those expectations then check which number was used, while the literal sizes
// elsewhere pin the formatting itself.
std::string sz(std::int64_t bytes) { return Files::byteFormatter(bytes); }

// The box is local and dropped on return, so this helper suits tests that look at the text alone.
// ProposeAction makes its own boxes because it also checks what was added.
std::string run(const std::string& name, const ToolContext& c, std::optional<std::string> arg = std::nullopt) {
  ProposalBox box;
  return MacTools::run(name, arg, c, box);
}

// Here cpu is already a percentage and may exceed 100 (150.7 is shown as 150 %), unlike
// snapshot.cpu, which is a fraction.
monitor::ProcInfo proc(const std::string& name, double cpu, std::uint64_t memory, bool system = false) {
  monitor::ProcInfo p;
  p.name = name;
  p.cpu = cpu;
  p.memory = memory;
  p.system = system;
  return p;
}

SpaceEntry entry(const std::string& path, std::int64_t size, SpaceRisk::Level level) {
  SpaceEntry e;
  e.url = path;
  e.size = size;
  e.risk.level = level;
  return e;
}

}  // namespace

// Each tool gives three lines: name, argument or "-" when it takes none, and description. Any
// change of wording or order therefore needs the same change in the data file. If the file can't
// be opened, the expected text stays empty and the comparison fails.
TEST(MacToolsSpecs, MatchTheCheckedInText) {
  std::ifstream in(std::string(ZELVAN_TEST_DATA) + "/tool_descriptions.txt");
  std::stringstream expected;
  expected << in.rdbuf();
  std::string actual;
  for (const auto& tool : MacTools::specs()) {
    // The blank line goes between tools and not before the first, so the data file must not start
    // with one.
    if (!actual.empty()) actual += "\n";
    actual += tool.name + "\n" + tool.argument.value_or("-") + "\n" + tool.description + "\n";
  }
  EXPECT_EQ(actual, expected.str());
  EXPECT_EQ(MacTools::specs().size(), 10u);
}

TEST(MacTools, UnknownNames) {
  const ToolContext c;
  // Names are matched exactly: a capital or a trailing space is enough to miss. The answer is then
  // an ordinary sentence, not an exception.
  for (const char* name : {"", "Etat_du_mac", "etat_du_mac ", "rm -rf", "../applis"}) {
    EXPECT_EQ(run(name, c), "Outil inconnu.") << name;
  }
}

TEST(MacTools, WholeNumbersAndSaturation) {
  struct Case {
    double value;
    std::string text;
  };
  // Fractions are cut toward zero, so 12.9 gives 12 and -3.7 gives -3. A signed 64-bit integer
  // ends near 9.22e18: 9.2e18 still fits, while 9.3e18 becomes "?". The range has to be tested
  // before the cast, because converting a double that doesn't fit is undefined in C++.
  const Case cases[] = {{12.9, "12"},  {-3.7, "-3"}, {0, "0"},
                        {std::nan(""), "?"}, {INFINITY, "?"}, {-INFINITY, "?"},
                        {9.3e18, "?"}, {-9.3e18, "?"}, {9.2e18, "9200000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(MacTools::whole(c.value), c.text) << c.value;
  // A plain cast would turn this value into -1; the conversion stops at the largest signed value
  // instead.
  EXPECT_EQ(MacTools::toSigned(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(MacTools::toSigned(42), 42);
}

TEST(MacTools, MachineState) {
  ToolContext base;
  // A fraction of one: 0.129 is 12.9 %, shown as 12.
  base.snapshot.cpu = 0.129;
  base.snapshot.memUsed = 8'000'000'000;
  base.snapshot.memTotal = 16'000'000'000;
  base.snapshot.diskFree = 100'000'000'000;
  base.snapshot.diskTotal = 500'000'000'000;
  base.snapshot.uptime = 1;  // not the one shown
  // One second short of three hours. The hours are cut, not rounded, so the text says 2 h.
  base.health.uptime = 10'799;
  const std::string tail = ". Chaleur Normale. Allumé depuis 2 h.\nBatterie : aucune.";
  EXPECT_EQ(run("etat_du_mac", base), "Processeur 12 %. Mémoire 8\u00a0Go sur 16\u00a0Go, échange 0\u00a0octet, "
                                      "pression Normale.\nDisque : 100\u00a0Go libres sur 500\u00a0Go" + tail);
  struct Case {
    int pressure, thermal;
    std::string pressureText, thermalText;
  };
  // Pressure is read in bands: 0 and 1 are Normale, 2 and 3 Tendue, 4 and the 9 tried here
  // Critique. Heat has one word for each value from 0 to 3, and both 4 and -1 give "?".
  const Case cases[] = {{0, 0, "Normale", "Normale"}, {1, 1, "Normale", "Tiède"}, {2, 2, "Tendue", "Chaude"},
                        {3, 3, "Tendue", "Brûlante"}, {4, 4, "Critique", "?"},     {9, -1, "Critique", "?"}};
  for (const Case& c : cases) {
    ToolContext ctx = base;
    ctx.health.pressure = c.pressure;
    ctx.health.thermal = c.thermal;
    const std::string text = run("etat_du_mac", ctx);
    // The words around the value are part of the search because "Normale" can stand for pressure
    // and for heat; a bare search could find the wrong one.
    EXPECT_NE(text.find(", pression " + c.pressureText + ".\n"), std::string::npos) << text;
    EXPECT_NE(text.find(". Chaleur " + c.thermalText + ". "), std::string::npos) << text;
  }
  ToolContext battery = base;
  battery.health.battery = monitor::MacHealth::Battery{};
  battery.health.battery->percent = 80;
  // Health is a fraction, cut to 87 %, whereas percent above is already a whole percentage.
  battery.health.battery->health = 0.876;
  battery.health.battery->cycles = 312;
  EXPECT_TRUE(run("etat_du_mac", battery).ends_with("\nBatterie : 80 %, santé 87 %, 312 cycles."));
  // Figures that are not numbers, or too large, never stop the program.
  ToolContext odd = battery;
  odd.snapshot.cpu = std::nan("");
  odd.health.uptime = INFINITY;
  // Finite, but still far beyond a 64-bit integer once turned into a percentage, so it prints "?"
  // like the infinite uptime.
  odd.health.battery->health = 1e300;
  // Byte counts saturate instead of turning into "?", hence the expected text with the largest
  // signed value.
  odd.snapshot.memUsed = std::numeric_limits<std::uint64_t>::max();
  const std::string text = run("etat_du_mac", odd);
  EXPECT_TRUE(text.starts_with("Processeur ? %. Mémoire " + sz(std::numeric_limits<std::int64_t>::max()))) << text;
  EXPECT_NE(text.find("Allumé depuis ? h."), std::string::npos);
  EXPECT_NE(text.find("santé ? %"), std::string::npos);
}

TEST(MacTools, HeavyUsers) {
  ToolContext c;
  // Empty lists keep their labels and final period, so the shape of the answer doesn't depend on
  // the data.
  EXPECT_EQ(run("gros_consommateurs", c),
            "Processeur : .\nMémoire : .\nApplis favorites (à ne pas fermer d'office) : .");
  // Seven processes for two rankings of six. Ties keep the order given here: a before c at 5 %, b
  // before c at 300 bytes. The process g, whose cpu is not a number, is missing from the first
  // ranking but comes fourth in the second with 4 bytes. The macOS mark appears in the processor
  // line alone.
  c.processes = {proc("a", 5, 100), proc("b", 150.7, 300, true), proc("c", 5, 300), proc("d", 1, 1),
                 proc("e", 2, 2),   proc("f", 3, 3),             proc("g", std::nan(""), 4)};
  c.favorites = {"Safari", "Mail"};
  EXPECT_EQ(run("gros_consommateurs", c),
            "Processeur : b 150 % (macOS), a 5 %, c 5 %, f 3 %, e 2 %, d 1 %.\nMémoire : b 300\u00a0octets, "
            "c 300\u00a0octets, a 100\u00a0octets, g 4\u00a0octets, f 3\u00a0octets, e 2\u00a0octets.\n"
            "Applis favorites (à ne pas fermer d'office) : Safari, Mail.");
}

TEST(MacTools, DiskSpace) {
  testsupport::TestEnv env;
  ToolContext c;
  EXPECT_EQ(run("espace_disque", c), "Par type : pas encore mesuré.\nPlus gros dossiers :\npas encore mesuré");
  c.storage.slices = {{"Applications", "", Color::blue, 2'000'000'000, {}}, {"Autres", "", Color::gray, 1'000, {}}};
  for (int i = 0; i < 20; ++i) c.spaceMap.push_back(entry(env.inHome("f" + std::to_string(i)), 1'000, SpaceRisk::Level::safe));
  // This path begins with the same characters as the home but lies outside it. It must be printed
  // in full, not as "~2/x", so the test for the home has to respect the folder boundary.
  c.spaceMap[0] = entry(env.home() + "2/x", 5'000, SpaceRisk::Level::review);  // a sibling of the home
  c.spaceMap[1] = entry(env.inHome("Library/Keep"), 7'000, SpaceRisk::Level::keep);
  const std::string text = run("espace_disque", c);
  // Folders come out in the order of spaceMap, not by size: 5 ko stands before 7 ko. The caller is
  // expected to supply them already ordered.
  EXPECT_TRUE(text.starts_with("Par type : Applications 2\u00a0Go, Autres 1\u00a0ko.\nPlus gros dossiers :\n" +
                               env.home() + "2/x 5\u00a0ko [À vérifier]\n~/Library/Keep 7\u00a0ko [Ne pas supprimer]\n"
                               "~/f2 1\u00a0ko [Sans risque]\n"))
      << text;
  // Entries 0 to 14 are printed, fifteen of the twenty, with no line break after the last.
  EXPECT_TRUE(text.ends_with("~/f14 1\u00a0ko [Sans risque]"));
}

TEST(MacTools, PossibleCleaning) {
  testsupport::TestEnv env;
  ToolContext c;
  // With no junk in the context the tool scans by itself, which is why a TestEnv must exist before
  // this call.
  EXPECT_EQ(run("nettoyage_possible", c), "");  // scanned an empty home
  JunkCategory caches;
  caches.title = "Caches";
  caches.items.resize(3);
  caches.items[0].size = 1'000'000;
  // Only this item is checked, so the "sans risque" part is 1 Mo and the 500 000 bytes of the next
  // item stay out of it.
  caches.items[0].checked = true;
  caches.items[1].size = 500'000;
  // Added to the 1 500 000 bytes before it, this would overflow a signed 64-bit sum. The expected
  // total is the largest value itself, so the addition has to saturate.
  caches.items[2].size = std::numeric_limits<std::int64_t>::max();
  JunkCategory logs;
  // A category without items still gets its line, with zero for both figures.
  logs.title = "Journaux";
  c.junk = {caches, logs};
  EXPECT_EQ(run("nettoyage_possible", c), "Caches : " + sz(std::numeric_limits<std::int64_t>::max()) +
                                              " dont 1\u00a0Mo sans risque\nJournaux : 0\u00a0octet dont 0\u00a0octet "
                                              "sans risque");
}

TEST(MacTools, StartupAndUpdatesWhenEmpty) {
  ToolContext c;
  EXPECT_EQ(run("demarrage", c), "Ouverture de session : .\nServices : ");
  c.loginApps = {{"Dropbox", "/Applications/Dropbox.app"}, {"Slack", "/Applications/Slack.app"}};
  monitor::StartupItem a;
  a.label = "com.example.sync";
  a.program = "/Applications/Sync.app/Contents/MacOS/Sync";
  monitor::StartupItem b = a;
  b.label = "com.example.helper";
  // The shown name comes from the program path and not from the label: the answer says "helperd",
  // although the label ends in "helper".
  b.program = "/usr/local/bin/helperd";
  b.enabled = false;
  c.startup = {a, b};
  EXPECT_EQ(run("demarrage", c), "Ouverture de session : Dropbox, Slack.\nServices : Sync (actif), helperd (désactivé)");
  EXPECT_EQ(run("mises_a_jour", ToolContext{}), "Aucune mise à jour connue (ou pas encore vérifié).");
}

TEST(MacTools, History) {
  const char* oldTz = std::getenv("TZ");
  // Session dates are printed in local time, so the zone is fixed to make 09:15 come out the same
  // on each machine.
  setenv("TZ", "UTC", 1);
  ToolContext c;
  EXPECT_EQ(run("historique", c), "Aucun nettoyage pour l'instant.");
  for (int i = 0; i < 8; ++i) {
    CleanSession s;
    s.date = std::chrono::sys_days{std::chrono::year{2026} / 3 / (1 + i)} + std::chrono::hours{9} +
             std::chrono::minutes{15};
    // Two reasons have their own title; "auto" gives the general "Nettoyage".
    s.reason = i == 0 ? "uninstall" : i == 1 ? "disable_launch_item" : "auto";
    // Session i holds i items of 1 000 bytes, so its date, total and count all differ from its
    // neighbours'. Counts 0, 1 and 2 also cover the French plural, which starts at two.
    s.items.resize(static_cast<std::size_t>(i));
    for (auto& item : s.items) item.size = 1'000;
    c.sessions.push_back(s);
  }
  const std::string text = run("historique", c);
  EXPECT_TRUE(text.starts_with("Désinstallation le 1 mars 2026, 09:15 : 0\u00a0octet, 0 élément\n"
                               "Service retiré le 2 mars 2026, 09:15 : 1\u00a0ko, 1 élément\n"
                               "Nettoyage le 3 mars 2026, 09:15 : 2\u00a0ko, 2 éléments\n"))
      << text;
  // Five line breaks allow six lines at most, so the eight sessions are not all listed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  if (oldTz) {
    setenv("TZ", oldTz, 1);
  } else {
    unsetenv("TZ");
  }
}

TEST(MacTools, ProposeAction) {
  testsupport::TestEnv env;
  ToolContext c;
  // Each folder has its own size, so comparing proposals shows that the size was taken from the
  // matching entry: d19 must give 1 019. Entry 18 is marked keep and must be refused.
  for (int i = 0; i < 20; ++i) {
    c.spaceMap.push_back(entry(env.inHome("d" + std::to_string(i)), 1'000 + i,
                               i == 18 ? SpaceRisk::Level::keep : SpaceRisk::Level::safe));
  }
  c.spaceMap.push_back(entry(env.inHome("Review"), 9'000, SpaceRisk::Level::review));
  c.spaceMap.push_back(entry(env.home() + "2/x", 9'000, SpaceRisk::Level::safe));
  const std::string refused = "Refusé : ce dossier n'est pas dans la liste ou il est à garder.";
  struct Case {
    std::optional<std::string> argument;
    std::string text;
    std::optional<Proposal> added;
  };
  // Spaces and tabs around the argument are trimmed, a newline is not. The verb must match
  // exactly, while the section after it may vary in case ("Stockage"). Reglages and historique are
  // refused even though such sections exist. A folder must match an entry of spaceMap, in full or
  // with "~"; a final slash or a ".." step is not resolved and leads to refusal. The whole map is
  // searched, so d19 is accepted although espace_disque stops after fifteen entries.
  const Case cases[] = {
      {" \tnettoyage_sans_risque\t ", "Bouton proposé : nettoyage sans risque.", Proposal::cleanSafe()},
      {"nettoyage_sans_risque\n", "Action inconnue.", std::nullopt},
      {"ouvrir:Stockage", "Bouton proposé : ouvrir Stockage.", Proposal::open(Section::storage)},
      {"ouvrir:mises_a_jour", "Bouton proposé : ouvrir Mises à jour.", Proposal::open(Section::updates)},
      {"ouvrir:vie_privee", "Bouton proposé : ouvrir Vie privée.", Proposal::open(Section::privacy)},
      {"ouvrir:applications", "Bouton proposé : ouvrir Applications.", Proposal::open(Section::apps)},
      {"Ouvrir:stockage", "Action inconnue.", std::nullopt},
      {"ouvrir: stockage", "Action inconnue.", std::nullopt},
      {"ouvrir:reglages", "Action inconnue.", std::nullopt},
      {"ouvrir:historique", "Action inconnue.", std::nullopt},
      {std::nullopt, "Action inconnue.", std::nullopt},
      {"", "Action inconnue.", std::nullopt},
      {"supprimer:~/d19", "Bouton proposé : supprimer ~/d19.", Proposal::deleteFolder(env.inHome("d19"), 1'019)},
      {"supprimer:" + env.inHome("d3"), "Bouton proposé : supprimer ~/d3.",
       Proposal::deleteFolder(env.inHome("d3"), 1'003)},
      {"supprimer:~/Review", "Bouton proposé : supprimer ~/Review.", Proposal::deleteFolder(env.inHome("Review"), 9'000)},
      {"supprimer:~/d19/", refused, std::nullopt},
      {"supprimer:~/d18", refused, std::nullopt},
      {"supprimer:~/ailleurs", refused, std::nullopt},
      {"supprimer:~/d1/../d2", refused, std::nullopt},
      // The sibling of the home keeps its full path and is matched exactly.
      {"supprimer:" + env.home() + "2/x", "Bouton proposé : supprimer " + env.home() + "2/x.",
       Proposal::deleteFolder(env.home() + "2/x", 9'000)},
      {"supprimer:~2/x", refused, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.argument.value_or("(none)"));
    // A new box for each case, so that a proposal left by one can't satisfy the next.
    ProposalBox box;
    EXPECT_EQ(MacTools::run("proposer_action", k.argument, c, box), k.text);
    const auto items = box.take();
    if (k.added) {
      // Stops here on a wrong count, since reading items[0] from an empty list would be undefined.
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0], *k.added);
    } else {
      EXPECT_TRUE(items.empty());
    }
  }
  // Asking twice gives the same answer both times, but the box keeps a single copy.
  ProposalBox box;
  EXPECT_EQ(MacTools::run("proposer_action", std::string("nettoyage_sans_risque"), c, box),
            MacTools::run("proposer_action", std::string("nettoyage_sans_risque"), c, box));
  EXPECT_EQ(box.take().size(), 1u);
}

namespace {

// A bundle under the fixture root's /Applications whose executable was last
// read `daysAgo` days ago (never when nothing).
void makeToolApp(const testsupport::TestEnv& env, const std::string& name, const std::string& id,
             std::optional<int> daysAgo) {
  const std::string bundle = env.inRoot("/Applications/" + name + ".app");
  fixtures::makeBundle(bundle, {{"CFBundleName", name}, {"CFBundleIdentifier", id}, {"CFBundleExecutable", name}});
  const std::string exe = bundle + "/Contents/MacOS/" + name;
  fixtures::writeFile(exe, std::string(5000, 'x'));
  const auto now = std::chrono::system_clock::now();
  // The extra hour keeps the age clear of a day boundary: 3 days become 73 hours, which still
  // counts as 3 days however slowly the test runs.
  const auto when = daysAgo ? now - std::chrono::hours(24 * *daysAgo + 1) : std::chrono::system_clock::time_point{};
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  // The first time is the last access and the second the last modification, which UTIME_OMIT
  // leaves alone. An access time of zero stands for an app that was not opened.
  const timespec times[2] = {{static_cast<time_t>(daysAgo ? secs : 0), 0}, {0, UTIME_OMIT}};
  // A failure here leaves this helper only; the calling test goes on, already marked as failed.
  ASSERT_EQ(::utimensat(AT_FDCWD, exe.c_str(), times, 0), 0);
}

}  // namespace

TEST(MacTools, Apps) {
  testsupport::TestEnv env;
  const ToolContext c;
  EXPECT_EQ(run("applis", c), "");  // no applications folder
  makeToolApp(env, "Zed", "dev.zed.Zed", 40);
  makeToolApp(env, "Atlas", "com.example.atlas", 3);
  makeToolApp(env, "Brume", "com.example.brume", std::nullopt);
  makeToolApp(env, "Mail Pro", "com.example.mailpro", 3);
  // A plain file beside the bundles must not show up in the listing.
  fixtures::writeFile(env.inRoot("/Applications/notes.txt"), "pas une appli");
  // Associated data is found through folders named after the bundle identifier, here in two places
  // whose sizes are added up below.
  fixtures::writeFile(env.inHome("Library/Application Support/com.example.atlas/data.bin"), std::string(20000, 'd'));
  fixtures::writeFile(env.inHome("Library/Caches/com.example.atlas/c.bin"), std::string(9000, 'c'));

  // Most recently opened first, with the app that has no date at the end. Atlas and Mail Pro tie
  // at 3 days and come out by name.
  const std::string listing = "Atlas : il y a 3 j, 0 fois\nMail Pro : il y a 3 j, 0 fois\n"
                              "Zed : il y a 40 j, 0 fois\nBrume : jamais ouverte, 0 fois";
  // No argument, an empty one, a text without a match and three spaces all fall back to the whole
  // list.
  for (const std::optional<std::string>& arg : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("introuvable"),
                                                std::optional<std::string>("   ")}) {
    EXPECT_EQ(run("applis", c, arg), listing) << arg.value_or("(none)");
  }
  const std::int64_t associated = Files::size(env.inHome("Library/Application Support/com.example.atlas")) +
                                  Files::size(env.inHome("Library/Caches/com.example.atlas"));
  // Without this check, fixture folders measured as empty would let the next comparison pass on a
  // zero size.
  ASSERT_GT(associated, 0);
  // The search ignores case and accepts part of a name; a match switches from the list to a
  // detailed sentence.
  EXPECT_EQ(run("applis", c, std::string("ATL")),
            "Atlas : dernière ouverture il y a 3 jours, ouverte 0 fois, taille " +
                sz(Files::size(env.inRoot("/Applications/Atlas.app"))) + ", données associées " + sz(associated) + ".");
  EXPECT_TRUE(run("applis", c, std::string("l p")).starts_with("Mail Pro : dernière ouverture il y a 3 jours, ouverte"));
  EXPECT_TRUE(run("applis", c, std::string("brume")).starts_with("Brume : dernière ouverture inconnue, ouverte 0 fois"));
  // A name with spaces is found by a search text of one space.
  EXPECT_TRUE(run("applis", c, std::string(" ")).starts_with("Mail Pro : dernière ouverture"));
}
