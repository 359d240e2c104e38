/*
 * Checks the advice report at two levels: in this process, where hand-made values are printed into
 * a string stream and compared as text, and through the real program run with "--advise" on a
 * fixture home. For the second level, small helpers plant application bundles with a chosen
 * last-use time and launch agents whose programs exist under the fixture root. The program also
 * reads live figures of the machine, so the end-to-end test compares the fixtures' own lines
 * exactly and accepts a few known kinds of other advice between them. What the runs leave behind,
 * the advisor's memory and the journal, is read back afterwards.
 */
#include "shell/Reports.hpp"

#include "assistant/AdvisorMemory.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "monitor/StartupItems.hpp"
#include "support/RunProgram.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::splitLines;

// Dates the last use through the access time. The added hour keeps the age safely past the day
// boundary: 2 days become 49 hours, which still count as 2 whole days when the program looks a
// little later.
void setUsedDaysAgo(const std::string& file, std::int64_t days) {
  const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days + 1);
  const auto secs = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  // The first entry is the access time, the second the modification time, which UTIME_OMIT leaves
  // as it was.
  struct timespec times[2] = {{static_cast<time_t>(secs), 0}, {0, UTIME_OMIT}};
  // A failed ASSERT returns from this helper alone; the calling test is marked failed but goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void app(const testsupport::TestEnv& env, const std::string& file, const std::string& name, std::int64_t days) {
  const std::string bundle = env.inRoot("/Applications/" + file);
  fixtures::makeBundle(bundle, {{"CFBundleName", name}, {"CFBundleExecutable", "Main"}});
  fixtures::writeFile(bundle + "/Contents/MacOS/Main", "#!/bin/sh\n");
  // Must come after the write above, since creating the file sets its access time to now.
  setUsedDaysAgo(bundle + "/Contents/MacOS/Main", days);
}

// Label and program go into the XML unescaped, so neither may hold "&" or "<".
void agent(const testsupport::TestEnv& env, const std::string& label, const std::string& program) {
  fixtures::writeFile(env.inHome("Library/LaunchAgents/" + label + ".plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>Label</key><string>" + label + "</string><key>Program</key><string>" + program +
                          "</string></dict></plist>\n");
  // The plist names the path as the system would see it, while the file itself lies under the
  // fixture root.
  fixtures::writeFile(env.inRoot(program), "#!/bin/sh\n");
}

TEST(AdviseReport, ListsPrintInTheirStandardForm) {
  struct Case {
    std::vector<std::string> items;
    const char* expected;
  };
  // The explicit length 5 keeps the NUL and the "z" after it; built from the literal alone, the
  // string would end at "nul".
  const Case cases[] = {
      {{}, "[]"},
      {{"Xcode"}, "[\"Xcode\"]"},
      {{"a", "b"}, "[\"a\", \"b\"]"},
      {{"Say \"Hi\"", "l'appli", "back\\slash"}, "[\"Say \\\"Hi\\\"\", \"l\\'appli\", \"back\\\\slash\"]"},
      {{"tab\there", "nl\nx", "cr\ry", std::string("nul\0z", 5), "esc\x1b", "Développeur"},
       "[\"tab\\there\", \"nl\\nx\", \"cr\\ry\", \"nul\\u{0}z\", \"esc\\u{1b}\", \"Développeur\"]"},
  };
  for (const Case& c : cases) EXPECT_EQ(CLI::listText(c.items), c.expected);
}

TEST(AdviseReport, PrintsEveryLineOfTheReport) {
  AdvisorReport report;
  report.profile = {"Développeur", "Musique"};
  report.favorites = {"Xcode", "Say \"Hi\""};
  Advice high, low;
  high.title = "Libérer de l'espace disque";
  high.reason = "Il ne reste que 3 Go.";
  high.impact = Advice::Impact::high;
  low.title = "2 applis pas ouvertes depuis 4 mois";
  low.reason = "A, B. À toi de voir si tu les gardes.";
  low.impact = Advice::Impact::low;
  // A copy of the low advice, so its line repeats that reason under another title and label.
  Advice medium = low;
  medium.title = "Redémarrer ton Mac";
  medium.impact = Advice::Impact::medium;
  report.advice = {high, medium, low};
  report.kept = {Kept{"1", "Docker", "Service d'une appli que tu as installée."}};
  std::ostringstream out;
  CLI::printAdvisorReport(report, out);
  CLI::printSummary(std::nullopt, out);
  CLI::printSummary(std::string("Ton Mac va bien."), out);
  // The profile line ends with a space after its bracket and the favourites line does not; both
  // are part of the expected text.
  EXPECT_EQ(out.str(),
            "Profil: [\"Développeur\", \"Musique\"] \n"
            "Favoris: [\"Xcode\", \"Say \\\"Hi\\\"\"]\n"
            "[Gain élevé] Libérer de l'espace disque — Il ne reste que 3 Go.\n"
            "[Gain moyen] Redémarrer ton Mac — A, B. À toi de voir si tu les gardes.\n"
            "[Petit gain] 2 applis pas ouvertes depuis 4 mois — A, B. À toi de voir si tu les gardes.\n"
            "[garde] Docker — Service d'une appli que tu as installée.\n"
            "IA: indisponible\n"
            "IA: Ton Mac va bien.\n");
}

// Xcode was used more recently than "Say "Hi"" yet is listed after it, so favourites are not
// ordered by last use. Old, at 130 days, is past the four months and becomes advice instead.
TEST(AdviseReport, EndToEndOnAFixtureHome) {
  testsupport::TestEnv env;
  app(env, "Say \"Hi\".app", "Say \"Hi\"", 2);
  app(env, "Xcode.app", "Xcode", 1);
  app(env, "Old.app", "Old", 130);
  agent(env, "com.oracle.mysql.server", "/usr/local/bin/mysql-server");
  agent(env, "com.google.keystone.agent", "/opt/google/keystone");
  // Derived from the same label and program as the planted agent, so the expected line follows the
  // naming rule instead of repeating its result.
  const std::string server = monitor::StartupItem{"com.oracle.mysql.server", "", "/usr/local/bin/mysql-server"}.displayName();

  // The second run finds the memory saved by the first and must still print the same fixture
  // lines.
  for (int run = 0; run < 2; ++run) {
    const testsupport::RunResult r = testsupport::runProgram(ZELVAN_EXE, "--advise", env.base());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Profil: [\"Développeur\"] ");
    EXPECT_EQ(lines[1], "Favoris: [\"Say \\\"Hi\\\"\", \"Xcode\"]");
    EXPECT_EQ(lines.back(), "IA: indisponible");

    // The advice of the fixtures, in order, among those the live figures of
    // this machine may add (memory, processor, uptime, disk).
    const std::vector<std::string> expected = {
        "[Gain moyen] « " + server +
            " » tourne en permanence — Serveur de développement lancé à chaque démarrage. Si tu ne codes pas "
            "tous les jours, désactive-le et lance-le quand tu en as besoin.",
        "[Petit gain] 1 appli pas ouverte depuis 4 mois — Old. À toi de voir si tu la gardes.",
    };
    std::vector<std::string> advice, kept;
    // Skips the two heading lines and the final AI line. Writing i + 1 < size avoids the unsigned
    // wrap that size - 1 would give on an empty list.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("[garde] ", 0) == 0) {
        kept.push_back(lines[i]);
        continue;
      }
      EXPECT_TRUE(kept.empty()) << "advice after a kept item: " << lines[i];
      const bool known = std::find(expected.begin(), expected.end(), lines[i]) != expected.end();
      // Live advice is recognised by a piece of its title, because its figures and application
      // names change with the machine.
      const bool live = lines[i].find("Fermer « ") != std::string::npos ||
                        lines[i].find(" » fait chauffer le processeur — ") != std::string::npos ||
                        lines[i].find("] Redémarrer ton Mac — ") != std::string::npos ||
                        lines[i].find("] Libérer de l'espace disque — ") != std::string::npos;
      EXPECT_TRUE(known || live) << lines[i];
      if (known) advice.push_back(lines[i]);
    }
    // Comparing whole lists also catches a fixture line that is missing, doubled or out of order.
    EXPECT_EQ(advice, expected);
    EXPECT_EQ(kept, std::vector<std::string>{"[garde] keystone — Mises à jour de sécurité : on le laisse."});
  }

  const AdvisorMemory memory = AdvisorMemory::load();
  // Two runs close together leave a single snapshot, while the journal below gets one event per
  // run.
  EXPECT_EQ(memory.snapshots.size(), 1u);
  EXPECT_EQ(testsupport::journalEvents("advisor").size(), 2u);
}

TEST(AdviseReport, AnEmptyHomeThenTheHistory) {
  testsupport::TestEnv env;
  const testsupport::RunResult r = testsupport::runProgram(ZELVAN_EXE, "--advise", env.base());
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = splitLines(r.out);
  // Three lines is the least possible here: live advice may or may not stand between the
  // favourites and the AI line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Profil: [] ");
  EXPECT_EQ(lines[1], "Favoris: []");
  EXPECT_EQ(lines.back(), "IA: indisponible");
  const std::vector<std::string> history = splitLines(testsupport::runProgram(ZELVAN_EXE, "--history", env.base()).out);
  ASSERT_FALSE(history.empty());
  // The one measure comes from the "--advise" run above, so the order of the two runs matters.
  EXPECT_EQ(history.back(), "Mémoire : 1 mesure, 0 conseil ignoré");
}

}  // namespace
