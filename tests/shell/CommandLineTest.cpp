/*
 * Tests how arguments become a job, first in memory through CLI::choose, then by starting the real
 * executable and reading its exit status, output and journal. The tests that start it create a
 * TestEnv first and pass its base folder on, so that the child process works on the same home,
 * settings and journal that the test prepares and inspects. The cleaning tests compare three
 * records of one run: the files left on disk, the journal events and the saved total.
 */
#include "shell/CommandLine.hpp"

#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Defaults.hpp"
#include "support/ModelServer.hpp"
#include "support/RunProgram.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <map>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CLI::Job;

// Given to CLI::choose as the availability check, so the table below tests the order of options
// whatever jobs this build has.
bool everything(Job) { return true; }

// One row of the table: the arguments, and the job and value they must give. value stays empty for
// jobs that take none.
struct ChoiceCase {
  const char* what;
  std::vector<std::string> args;  // without the executable
  Job job;
  std::string value;
};

// The rank of an option decides, not its place on the line: "--clutter --bench" gives Bench. An
// option that needs a value and stands last is passed over, so "--snapshot out --icon" gives
// Snapshot with "out".
TEST(CommandLine, ChoosesByTheFixedOrderOfOptions) {
  const std::vector<ChoiceCase> cases = {
      {"nothing", {}, Job::None, ""},
      {"--ask as the last argument", {"--ask"}, Job::None, ""},
      {"--icon takes the next argument whatever it is", {"--icon", "--scan"}, Job::Icon, "--scan"},
      {"--scan and --selftest: self-test first", {"--scan", "--selftest"}, Job::SelfTest, ""},
      {"--selftest and --scan", {"--selftest", "--scan"}, Job::SelfTest, ""},
      {"--snapshot with folder, --icon last", {"--snapshot", "out", "--icon"}, Job::Snapshot, "out"},
      {"--ask beats options without value", {"--scan", "--ask", "où va l'espace ?"}, Job::Ask,
       "où va l'espace ?"},
      {"capitals are not an option", {"--SCAN"}, Job::None, ""},
      {"single dash is not an option", {"-scan"}, Job::None, ""},
      {"equals form is not an option", {"--scan=1"}, Job::None, ""},
      {"plain arguments are ignored", {"foo", "--bench", "bar"}, Job::Bench, ""},
      {"first occurrence of --icon decides", {"--icon", "a", "--icon", "b"}, Job::Icon, "a"},
      {"--bench before --clutter in the order", {"--clutter", "--bench"}, Job::Bench, ""},
      {"--autoclean before --timing", {"--timing", "--autoclean"}, Job::AutoClean, ""},
  };
  for (const auto& c : cases) {
    // CLI::choose expects the executable's path as the first element, as in argv, so each row gets
    // one in front.
    std::vector<std::string> args = {"/x/ZelvanClean"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CLI::Choice choice = CLI::choose(args, everything);
    EXPECT_EQ(choice.job, c.job) << c.what;
    EXPECT_EQ(choice.value, c.value) << c.what;
  }
}

TEST(CommandLine, OptionsNotBuiltYetFallThrough) {
  // Jobs this build lacks are absent: each alone chooses nothing; a valid
  // --snapshot wins over --selftest.
  for (const CLI::Option& opt : CLI::options()) {
    if (CLI::available(opt.job)) continue;
    // The extra "value" makes sure that an option needing one is turned down because its job is
    // unavailable, not because its value is missing.
    EXPECT_EQ(CLI::choose({"zc", std::string(opt.name), "value"}).job, Job::None) << opt.name;
  }
  EXPECT_EQ(CLI::choose({"zc", "--scan"}).job, Job::Scan);
  EXPECT_EQ(CLI::choose({"zc", "--snapshot", "d", "--selftest", "--bench"}).job, Job::Snapshot);
  EXPECT_EQ(CLI::choose({"zc", "--icon", "dir", "--bench"}).job, Job::Icon);
  // Here --icon has nothing after it, so the choice falls through to --bench.
  EXPECT_EQ(CLI::choose({"zc", "--bench", "--icon"}).job, Job::Bench);
  const std::string line = CLI::offeredOptionsLine();
  EXPECT_NE(line.find("--bench"), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

using testsupport::RunResult;

RunResult runProgram(const std::string& args, const std::string& base) {
  return testsupport::runProgram(ZELVAN_EXE, args, base);
}

using fixtures::splitLines;

TEST(CommandLine, BenchOnAnEmptyHomePrintsFiveZeroLines) {
  testsupport::TestEnv env;
  const RunResult r = runProgram("--bench", env.base());
  EXPECT_EQ(r.status, 0);
  const auto got = splitLines(r.out);
  // The program prints the folders in this order, and the next test relies on it when it picks a
  // line by index.
  const std::array<const char*, 5> folders = {"Library/Application Support", "Library/Developer",
                                              "Library/Caches", ".npm", "Library/Containers"};
  ASSERT_EQ(got.size(), folders.size()) << r.out;
  for (size_t i = 0; i < folders.size(); ++i) {
    // The size is written with a no-break space (U+00A0) between number and unit; a plain space
    // would not match.
    const std::string prefix = std::string(folders[i]) + ": ancien 0\u00a0octet en ";
    EXPECT_EQ(got[i].rfind(prefix, 0), 0u) << got[i];
    EXPECT_NE(got[i].find(" s \u2014 nouveau 0\u00a0octet en "), std::string::npos) << got[i];
    EXPECT_EQ(got[i].substr(got[i].size() - 2), " s") << got[i];
  }
}

// The two measuring methods may take different times but must agree on the size, so only the size
// texts are cut out and compared.
TEST(CommandLine, BenchMeasuresBothWaysAlike) {
  testsupport::TestEnv env;
  fixtures::makeFile(env.inHome("Library/Caches/com.example.app/blob.bin"), 3 * 1000 * 1000);
  fixtures::makeFile(env.inHome(".npm/_cacache/x"), 5000);
  const RunResult r = runProgram("--bench", env.base());
  ASSERT_EQ(r.status, 0);
  const auto got = splitLines(r.out);
  ASSERT_EQ(got.size(), 5u);
  for (const auto& line : got) {
    // "... ancien S en T s — nouveau S en T s": both sizes are the same text.
    const auto a = line.find(": ancien ") + 9;
    // The search starts at a, so it finds the " en " that ends the first size; d does the same for
    // the second size. The offsets 9 and 8 are the lengths of ": ancien " and "nouveau ".
    const auto b = line.find(" en ", a);
    const auto c = line.find("nouveau ") + 8;
    const auto d = line.find(" en ", c);
    EXPECT_EQ(line.substr(a, b - a), line.substr(c, d - c)) << line;
  }
  EXPECT_EQ(got[2].find("Library/Caches: ancien 0"), std::string::npos) << got[2];
}

TEST(CommandLine, NoOptionPrintsTheOfferedOptionsAndExitsTwo) {
  testsupport::TestEnv env;
  for (const char* args : {"", "--SCAN", "--bench=1"}) {
    const RunResult r = runProgram(args, env.base());
    EXPECT_EQ(r.status, 2) << args;
    // The help goes to the error stream alone, so a caller that reads standard output gets nothing
    // to mistake for a result.
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(splitLines(r.err).size(), 1u) << args;
    EXPECT_NE(r.err.find("--bench"), std::string::npos) << args;
  }
}

bool present(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
  // present.
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(CommandLine, AutocleanRemovesTheSafeRecommendedItemsAndHistoryListsIt) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const fixtures::JunkHome home = fixtures::makeJunkHome(env, {.tools = false});
  const auto& safe = fixtures::JunkHome::safeCategories();

  const RunResult clean = runProgram("--autoclean", env.base());
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");

  int removed = 0;
  for (const auto& item : home.proposed) {
    // An item must be gone only if its category is in the safe list and it is recommended; failing
    // either condition, it must still be on disk.
    const bool isSafe = std::find(safe.begin(), safe.end(), item.category) != safe.end();
    if (isSafe && item.recommended) {
      EXPECT_FALSE(present(item.path)) << item.path;
      ++removed;
    } else {
      EXPECT_TRUE(present(item.path)) << item.category << " " << item.path;
    }
  }
  // Despite the name, these paths must exist after the cleaning.
  for (const auto& path : home.absent) EXPECT_TRUE(present(path)) << path;
  // Without this, a run that removed nothing could pass if the junk home proposed nothing safe and
  // recommended.
  ASSERT_GT(removed, 0);

  // A second process prints the history, so the session must have been written to disk by the
  // first. Two lines are expected: the one session, then the memory line.
  const RunResult history = runProgram("--history", env.base());
  EXPECT_EQ(history.status, 0);
  const auto got = splitLines(history.out);
  ASSERT_EQ(got.size(), 2u) << history.out;
  EXPECT_NE(got[0].find(" Nettoyage "), std::string::npos) << got[0];
  // The plural "éléments" is part of the match, so the junk home must give at least two removed
  // items.
  EXPECT_NE(got[0].find(" — " + std::to_string(removed) + " éléments, "), std::string::npos)
      << got[0];
  EXPECT_EQ(got[1], "Mémoire : 0 mesure, 0 conseil ignoré");
}


// The caches of a sandboxed application that is no longer installed are
// still taken by the weekly job (its container is also a leftover, which the
// job leaves alone), and journaled once.
TEST(CommandLine, AutocleanTakesTheCachesOfAContainerAndJournalsThemOnce) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string cache = env.inHome("Library/Containers/com.example.notes/Data/Library/Caches/c.bin");
  fixtures::makeFile(cache, 8192);
  const RunResult clean = runProgram("--autoclean", env.base());
  EXPECT_EQ(clean.status, 0);
  EXPECT_FALSE(present(cache));
  // Only the contents are taken; the Caches folder itself stays in the container.
  EXPECT_TRUE(present(env.inHome("Library/Containers/com.example.notes/Data/Library/Caches")));
  int lines = 0;
  for (const auto& r : testsupport::journalEvents("trash_item")) {
    lines += r["path"] == "~/Library/Containers/com.example.notes/Data/Library/Caches/c.bin" ? 1 : 0;
  }
  // The journal is counted by path, so a file reached by two routes would show up as 2 here.
  EXPECT_EQ(lines, 1);
  const auto starts = testsupport::journalEvents("clean_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["count"], 1);
}

// Four weekly jobs started together clean one after another: each item is
// journaled once and its bytes are added to the lifetime total once.
TEST(CommandLine, FourAutocleansAtOnceTakeEachItemOnce) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  (void)fixtures::makeJunkHome(env, {.tools = false});
  std::string script;
  for (int i = 0; i < 4; ++i) {
    // The shell starts the jobs directly, without the runProgram helper, so each command sets its
    // own runtime and configuration folders under the test's base. The trailing & puts each job in
    // the background so that the four overlap.
    script += "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='" + env.base() + "' XDG_CONFIG_HOME='" +
              env.base() + "/home/.config' '" + ZELVAN_EXE + "' --autoclean >/dev/null 2>&1 & ";
  }
  // wait holds the shell until all four jobs have ended, so the journal is complete when it is
  // read. Without operands it returns 0 whatever the jobs returned, so the results are judged from
  // the journal.
  script += "wait";
  ASSERT_EQ(std::system(script.c_str()), 0);

  std::map<std::string, int> times;
  std::int64_t freed = 0;
  for (const auto& r : testsupport::journalEvents("trash_item")) {
    times[r["path"].get<std::string>()] += 1;
    // Only items that were really deleted or moved to the Trash add to the expected total; other
    // results are counted in times but free nothing.
    if (r["result"] == "deleted" || r["result"] == "trashed") freed += r["size"].get<std::int64_t>();
  }
  ASSERT_FALSE(times.empty());
  for (const auto& [path, n] : times) EXPECT_EQ(n, 1) << path;
  // Each of the four jobs closes a session of its own, even when an earlier one has already taken
  // the items.
  EXPECT_EQ(testsupport::journalEvents("clean_done").size(), 4u);
  EXPECT_EQ(platform::defaults::getInt("totalFreed"), freed);
}

}  // namespace

TEST(CommandLine, AskAnswersWithTheModelServerOfThisMachine) {
  testsupport::TestEnv env;
  testsupport::ModelServer server;
  ASSERT_TRUE(server.running());
  // The variable has to be set before the program starts, because a child process gets its
  // environment at launch.
  testsupport::ScopedEnv host("OLLAMA_HOST", "http://" + server.host());
  // The server plays these turns in order: a call to espace_disque, a call to proposer_action,
  // then the final text. The action "ouvrir:applications" comes out as the button "Ouvrir «
  // Applications »", while the "[bouton]" line inside the text is printed after "> ".
  server.setScript(
      {{"models", {"petit-modele"}},
       {"turns", nlohmann::json::array({testsupport::ModelServer::call("espace_disque"),
                                        testsupport::ModelServer::call("proposer_action",
                                                                       R"({"action": "ouvrir:applications"})"),
                                        testsupport::ModelServer::text("Ton disque est plein de caches.\n"
                                                                       "[bouton] Tout effacer")})}});
  const RunResult r = runProgram("--ask 'Pourquoi mon disque est plein ?'", env.base());
  EXPECT_EQ(r.status, 0) << r.err;
  // The model's text, where a line of its own cannot pass for a button,
  // then the buttons: the keyword's, then the model's.
  EXPECT_EQ(r.out,
            "Ton disque est plein de caches.\n> [bouton] Tout effacer\n"
            "[bouton] Lancer le nettoyage sans risque\n[bouton] Ouvrir « Applications »\n");
  // One request per scripted turn: two tool calls and the closing text.
  EXPECT_EQ(server.chatRequests().size(), 3u);
}

TEST(CommandLine, AskWithoutNetworkGivesTheThreeFixedAnswers) {
  struct Case {
    // Without a value, aiEngine is left unset and the answer is the one for the default engine.
    std::optional<std::string> engine;
    std::string answer;
  };
  const Case cases[] = {
      {std::nullopt,
       "L'IA d'Apple n'est pas disponible sur ce Mac (il faut macOS 26 et Apple Intelligence), choisis Zelvan IA ou "
       "le modèle avancé."},
      {"openrouter", "Ajoute ta clé OpenRouter dans les réglages de l'assistant pour utiliser le modèle avancé."},
      {"zelvan", "Zelvan IA n'est pas encore en service. Utilise l'IA d'Apple en attendant."},
  };
  for (const Case& c : cases) {
    // A new environment for each case keeps the engine set by one from reaching the next.
    testsupport::TestEnv env;
    if (c.engine) platform::defaults::set("aiEngine", *c.engine);
    const RunResult r = runProgram("--ask 'Pourquoi mon Mac rame ?'", env.base());
    // An engine that cannot answer is no failure of the command: the explanation goes to standard
    // output with status 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.answer + "\n");
  }
}
