// Administrator commands and the emptying of the Trash: results as texts,
// and their "admin_command" and "empty_trash" records.
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/AdminRunner.hpp"
#include "platform/FileError.hpp"
#include "platform/FileOps.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace admin = platform::admin;
namespace fs = std::filesystem;
using fixtures::readFile;
using fixtures::writeFile;
using nlohmann::json;
using testsupport::journalRecords;
using testsupport::RunnerGuard;

// The commands really run here, and each leaves one journal record, so the records can be compared
// with the cases by position.
TEST(RunAsAdmin, RealCommandsAndTheirRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the shell directly only as root";
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  // A command holding quotes, backslashes and "$" reaches the shell as it is.
  const std::string out = env.inHome("out.txt");
  // Once the C++ escapes are gone, the shell sees two printf calls. The single-quoted a"b\c$d is
  // taken literally, while "x\"y" loses its backslash inside double quotes. The file therefore
  // ends as a"b\c$dx"y, and one more round of quoting or expansion on the way would change it.
  const std::string ok = "printf '%s' 'a\"b\\c$d' > '" + out + "'; printf '%s' \"x\\\"y\" >> '" + out + "'";
  struct Case {
    std::string command;
    std::optional<std::string> result;
    std::string recorded;
  };
  // No result means success. A failing command gives back what it wrote to stderr, without the
  // newline that echo adds, whatever its non-zero exit code: 1 and 3 behave alike.
  const Case cases[] = {
      {ok, std::nullopt, ""},
      {"echo 'rm: impossible de supprimer' >&2; exit 1", "rm: impossible de supprimer",
       "rm: impossible de supprimer"},
      {"true; echo ignoré >&2; exit 3", "ignoré", "ignoré"},
  };
  for (const Case& c : cases) EXPECT_EQ(Safety::runAsAdmin(c.command), c.result) << c.command;
  EXPECT_EQ(readFile(out), "a\"b\\c$dx\"y");

  const std::vector<json> lines = journalRecords();
  // This has to stop the test on a mismatch, because the loop below uses the same index for both
  // lists.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("event"), "admin_command");
    EXPECT_EQ(lines[i].at("command"), cases[i].command);
    EXPECT_EQ(lines[i].at("error"), cases[i].recorded);
    EXPECT_EQ(lines[i].size(), 5u);  // command, error, event, time, version
  }
}

// A fake runner answers instead of the shell, so this needs no root and the rm command is never
// executed.
TEST(RunAsAdmin, FailureWithoutTextIsUnknownAndRecordedWithItsEnd) {
  testsupport::TestEnv env;
  struct Case {
    admin::RunResult answer;
    std::optional<std::string> result;
    std::string recorded;
  };
  // The caller and the journal may get different texts. With nothing on stderr the caller sees
  // "Erreur inconnue", while the record keeps the more precise ending, code 9 in the second case.
  // A refusal text goes to both and wins over the ending with code 126.
  const Case cases[] = {
      {{true, "", ""}, std::nullopt, ""},
      {{false, "", "Le script s’est terminé avec le code 9."}, "Erreur inconnue",
       "Le script s’est terminé avec le code 9."},
      {{false, "", ""}, "Erreur inconnue", "Erreur inconnue"},
      {{false, admin::kRefused, "pkexec s’est terminé avec le code 126."}, std::string(admin::kRefused),
       admin::kRefused},
  };
  int calls = 0;
  for (const Case& c : cases) {
    // The guard lives for one pass of the loop, so each command meets the answer of its own case.
    RunnerGuard guard([&](const std::string& script) {
      ++calls;
      EXPECT_EQ(script, "rm -rf -- '/x'");
      return c.answer;
    });
    EXPECT_EQ(Safety::runAsAdmin("rm -rf -- '/x'"), c.result);
  }
  // The checks inside the fake prove nothing if it is never called; four calls for four cases show
  // that each command went through it.
  EXPECT_EQ(calls, static_cast<int>(std::size(cases)));
  const std::vector<json> lines = journalRecords();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("event"), "admin_command");
    EXPECT_EQ(lines[i].at("command"), "rm -rf -- '/x'");
    EXPECT_EQ(lines[i].at("error"), cases[i].recorded) << i;
  }
}

// The Trash is emptied four times: missing, empty, filled, and with one item that cannot be
// removed. Each call adds a record, even when there was nothing to do.
TEST(EmptyTrash, EmptiesAndRecords) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  const std::string trash = env.inHome(".Trash");
  EXPECT_EQ(Safety::emptyTrash(), std::nullopt);  // no Trash yet
  fixtures::makeDir(trash);
  EXPECT_EQ(Safety::emptyTrash(), std::nullopt);  // an empty Trash
  writeFile(env.inHome("Documents/kept.txt"), "kept");
  writeFile(trash + "/a.txt", "a");
  writeFile(trash + "/folder/sub/b.txt", "b");
  // Emptying must remove this link without entering it; kept.txt in Documents would otherwise be
  // lost.
  fixtures::makeLink(env.inHome("Documents"), trash + "/link");
  EXPECT_EQ(Safety::emptyTrash(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(trash));
  EXPECT_TRUE(fs::is_empty(trash));
  EXPECT_EQ(readFile(env.inHome("Documents/kept.txt")), "kept");

  // A failure comes back as its text and is recorded with it.
  writeFile(trash + "/stuck.txt", "s");
  writeFile(trash + "/free.txt", "f");
  // The fault hits one path, whichever operation touches it, and lets the others proceed.
  // Permission bits would not do, since root ignores them.
  platform::fileops::setFaultForTests([&](platform::fileops::Op, const std::string& path) -> std::optional<int> {
    if (path == trash + "/stuck.txt") return EACCES;
    return std::nullopt;
  });
  const std::optional<std::string> failure = Safety::emptyTrash();
  // The fault refers to local variables of this test, so it is cleared before any check that
  // follows.
  platform::fileops::setFaultForTests({});
  const std::string text = platform::fsError(EACCES).description;
  EXPECT_EQ(failure, text);
  EXPECT_TRUE(fs::exists(trash + "/stuck.txt"));
  // One stuck item does not keep the rest of the Trash from being deleted.
  EXPECT_FALSE(fs::exists(trash + "/free.txt"));

  const std::vector<json> lines = journalRecords();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].at("event"), "empty_trash");
    EXPECT_EQ(lines[i].size(), 4u);  // error, event, time, version
    EXPECT_EQ(lines[i].at("error"), i < 3 ? "" : text);
  }
}

}  // namespace
