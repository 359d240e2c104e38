/*
 * Checks how external clean-up commands are run, offered by a scan, looked up by identifier and
 * performed from a URL. The runner and the text helpers are called directly; the scan and perform
 * tests first install shell scripts in place of `brew` and `xcrun` under the test's system root.
 * Those scripts answer from plain files and append their arguments to logs, so a test steers a
 * command by writing files and proves what ran by reading the logs. A scan has to come before a
 * perform, because the scan registers the commands that a URL can name. Performed actions are also
 * compared with the journal's tool_action events.
 */
#include "engine/ToolActions.hpp"

#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using fixtures::splitLines;
using testsupport::journalEvents;
using ToolActions::ToolAction;

// U+FFFD in UTF-8: three bytes but one character, which matters where lengths are counted in
// characters.
const std::string kReplacement = "\xEF\xBF\xBD";

// Sets an environment variable for one scope.
struct ScopedEnv {
  // Only the pointer to the name is kept, so the caller's string must outlive the object; the
  // tests here pass literals.
  ScopedEnv(const char* name, const char* value) : name(name) {
    // The old value is copied before setenv runs, since setenv may invalidate the pointer that
    // getenv returned.
    if (const char* v = std::getenv(name)) old = v;
    setenv(name, value, 1);
  }
  // A variable that was not set before is removed again, not left behind as an empty string.
  ~ScopedEnv() { old ? (void)setenv(name, old->c_str(), 1) : (void)unsetenv(name); }
  const char* name;
  // Without a value the variable was unset on entry; an empty string means it was set but empty.
  std::optional<std::string> old;
};

// Fake `brew` and `xcrun` shell scripts under the throw-away system root.
// Each records its arguments ("[a][b]" per call) in <state>/<tool>.argv and
// answers from files of the state folder that the test writes.
class FakeTools {
 public:
  // The state folder lies under the environment's base folder and must exist before a script
  // appends its first log line there.
  explicit FakeTools(const testsupport::TestEnv& env) : env_(env), state_(env.base() + "/tool-state") {
    fixtures::makeDir(state_);
  }

  // The scripts read these files anew at each call, so a test can change an answer between two
  // calls without installing the script again.
  void set(const std::string& name, const std::string& content) const {
    fixtures::writeFile(state_ + "/" + name, content);
  }

  // The dry run prints <state>/brew-dry.out, the cleanup brew-run.out; each
  // exits with the status in its .status file (0 without one).
  std::string installBrew(const std::string& systemPath = "/opt/homebrew/bin/brew") const {
    // The second argument picks the answer: `cleanup -n` reads the brew-dry files, `cleanup
    // --prune=all` the brew-run files. Before answering, each call adds a line "<no-auto-update
    // value>|<PATH>" to brew.env, which shows the environment the child really got. A missing .out
    // file prints nothing, because the complaint from cat is discarded.
    return install(systemPath,
                   "echo \"$HOMEBREW_NO_AUTO_UPDATE|$PATH\" >> \"$d/brew.env\"\n"
                   "if [ \"$2\" = \"-n\" ]; then v=dry; else v=run; fi\n"
                   "cat \"$d/brew-$v.out\" 2>/dev/null\n"
                   "exit \"$(cat \"$d/brew-$v.status\" 2>/dev/null || echo 0)\"\n",
                   "brew");
  }

  // "simctl runtime list -j" prints <state>/runtimes.json (status in
  // list.status); "simctl runtime delete KEY" prints delete-KEY.out or
  // "Deleted KEY" and exits with delete-KEY.status.
  std::string installXcrun() const {
    // For `simctl runtime delete KEY` the shell sees the verb as $3 and the key as $4, so one key
    // can be made to fail while the others succeed. Both branches exit by themselves; the final
    // `exit 2` is reached by any other verb, so an unexpected command shows up as a failure.
    return install("/usr/bin/xcrun",
                   "case \"$3\" in\n"
                   "  list) cat \"$d/runtimes.json\" 2>/dev/null\n"
                   "        exit \"$(cat \"$d/list.status\" 2>/dev/null || echo 0)\";;\n"
                   "  delete) cat \"$d/delete-$4.out\" 2>/dev/null || echo \"Deleted $4\"\n"
                   "        exit \"$(cat \"$d/delete-$4.status\" 2>/dev/null || echo 0)\";;\n"
                   "esac\n"
                   "exit 2\n",
                   "xcrun");
  }

  // One entry per call, in call order and counted since the fixture was made, so a later check
  // also sees the earlier calls.
  std::vector<std::string> calls(const std::string& tool) const {
    return splitLines(fixtures::readFile(state_ + "/" + tool + ".argv"));
  }
  std::vector<std::string> brewEnvironments() const { return splitLines(fixtures::readFile(state_ + "/brew.env")); }

 private:
  // Puts a shared prologue before the tool's own body: it sets $d to the state folder and logs the
  // arguments. Logging comes first because the bodies end with exit, so failing calls are recorded
  // too. The returned path is the one inside the throw-away root, which tests compare with an
  // action's executable.
  std::string install(const std::string& systemPath, const std::string& body, const std::string& tool) const {
    std::string real = env_.inRoot(systemPath);
    // Brackets around each argument keep the boundaries visible: two arguments give [cleanup][-n],
    // a single one with a space would give [cleanup -n].
    fixtures::writeFile(real, "#!/bin/sh\nd='" + state_ + "'\n" +
                                  "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> \"$d/" + tool +
                                  ".argv\"\n" + body);
    // The execute bit is needed both to start the script and for a scan to accept it as the
    // Homebrew program.
    chmod(real.c_str(), 0755);
    return real;
  }

  // Held by reference: the TestEnv must be declared before the FakeTools and outlive it.
  const testsupport::TestEnv& env_;
  std::string state_;
};

// Keeps the order of the actions, so comparing with a list checks order as well as content.
std::vector<std::string> ids(const std::vector<ToolAction>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) out.push_back(a.id);
  return out;
}

// Runtimes keyed so that the document order is the expected order of offers.
const char* kRuntimes = R"({
  "A-IOS-172": {"runtimeIdentifier": "x.SimRuntime.iOS-17-2", "version": "17.2", "deletable": true, "sizeBytes": 5000000000},
  "B-IOS-1710": {"runtimeIdentifier": "x.SimRuntime.iOS-17-10", "version": "17.10", "deletable": true, "sizeBytes": 6000000000},
  "C-IOS-18-LOCKED": {"runtimeIdentifier": "x.SimRuntime.iOS-18-0", "version": "18.0", "deletable": false, "sizeBytes": 7},
  "D-WATCH-10": {"runtimeIdentifier": "x.SimRuntime.watchOS-10-0", "version": "10.0", "deletable": true, "sizeBytes": 3},
  "E-TV-17": {"runtimeIdentifier": "x.SimRuntime.tvOS-17-0", "version": "17.0", "sizeBytes": 1},
  "E-TV-16": {"runtimeIdentifier": "x.SimRuntime.tvOS-16-0", "version": "16.0", "deletable": true},
  "F-IOS-16": {"runtimeIdentifier": "x.SimRuntime.iOS-16-4", "version": "16.4", "deletable": true},
  "FAILKEY": {"runtimeIdentifier": "x.SimRuntime.xrOS-1-0", "version": "1.0", "deletable": true, "sizeBytes": 100},
  "G-VISION-2": {"runtimeIdentifier": "x.SimRuntime.xrOS-2-0", "version": "2.0", "deletable": true, "sizeBytes": 200},
  "H-NOVERSION": {"runtimeIdentifier": "x.SimRuntime.iOS-15-0", "deletable": true},
  "I-NUMVERSION": {"runtimeIdentifier": "x.SimRuntime.iOS-14-0", "version": 14, "deletable": true},
  "J-STRDELETABLE": {"runtimeIdentifier": "x.SimRuntime.iOS-13-0", "version": "13.0", "deletable": "true"}
})";

// ---------------------------------------------------------------- runner

TEST(ToolRun, ChildGetsFixedPathAndNoAutoUpdateAndInheritsTheRest) {
  testsupport::TestEnv env;
  // The parent holds wrong values for the two variables the runner sets, so the checks below pass
  // only if the child's values replace them.
  ScopedEnv path("PATH", "/nowhere");
  ScopedEnv update("HOMEBREW_NO_AUTO_UPDATE", "0");
  ScopedEnv probe("ZELVAN_TOOL_PROBE", "kept value");
  auto text = ToolActions::run("/usr/bin/env", {});
  ASSERT_TRUE(text);
  auto vars = splitLines(*text);
  auto count = [&](const std::string& prefix) {
    // rfind with start position 0 matches only at the beginning of the line, so MANPATH= is not
    // counted as PATH=.
    return std::count_if(vars.begin(), vars.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // Exactly one entry is required: with duplicates it would depend on the program which value it
  // takes.
  EXPECT_EQ(count("PATH="), 1);
  EXPECT_EQ(count("HOMEBREW_NO_AUTO_UPDATE="), 1);
  EXPECT_NE(std::find(vars.begin(), vars.end(), std::string("PATH=") + ToolActions::kChildPath), vars.end());
  EXPECT_NE(std::find(vars.begin(), vars.end(), "HOMEBREW_NO_AUTO_UPDATE=1"), vars.end());
  EXPECT_NE(std::find(vars.begin(), vars.end(), "ZELVAN_TOOL_PROBE=kept value"), vars.end());
  EXPECT_NE(std::find(vars.begin(), vars.end(), "HOME=" + env.home()), vars.end());
}

TEST(ToolRun, MergesBothStreamsInTheOrderWritten) {
  testsupport::TestEnv env;
  // The lines alternate between the streams. Reading each stream from a pipe of its own would lose
  // the order between them.
  auto text = ToolActions::run("/bin/sh", {"-c", "echo one; echo two >&2; echo three; echo four >&2"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "one\ntwo\nthree\nfour\n");
}

TEST(ToolRun, ExitStatusDecidesUnlessFailureIsAllowed) {
  testsupport::TestEnv env;
  struct Case {
    std::string script;
    bool allowFailure;
    // No value means the run failed; an empty string is a successful run that printed nothing.
    std::optional<std::string> expected;
  };
  // `kill -9 $$` makes the shell kill itself, so it ends by a signal and not with an exit status.
  // It is treated like a non-zero status: nothing by default, the text printed so far when failure
  // is allowed.
  const std::vector<Case> cases = {
      {"printf ok", false, "ok"},
      {"printf ok", true, "ok"},
      {"true", false, ""},  // empty text, not nothing
      {"echo printed; exit 1", false, std::nullopt},
      {"echo printed; exit 1", true, "printed\n"},
      {"echo killed; kill -9 $$", false, std::nullopt},
      {"echo killed; kill -9 $$", true, "killed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + (c.allowFailure ? " (failure allowed)" : ""));
    EXPECT_EQ(ToolActions::run("/bin/sh", {"-c", c.script}, c.allowFailure), c.expected);
  }
}

TEST(ToolRun, ProgramThatCannotStartGivesNothing) {
  testsupport::TestEnv env;
  fixtures::writeFile(env.base() + "/not-executable", "#!/bin/sh\necho ran\n");
  // Without an execute bit the start is refused even for root, although the content is a valid
  // script.
  chmod((env.base() + "/not-executable").c_str(), 0644);
  // The bare name "sh" shows that a program is not searched for in PATH; it has to be given by its
  // path. Allowing failure covers a program that ends badly, not one that never started.
  for (const std::string& path : {env.base() + "/does/not/exist", env.base() + "/not-executable", std::string("sh")}) {
    for (bool allow : {false, true}) {
      SCOPED_TRACE(path + (allow ? " (failure allowed)" : ""));
      EXPECT_EQ(ToolActions::run(path, {"-c", "echo ran"}, allow), std::nullopt);
    }
  }
}

TEST(ToolRun, InvalidUtf8IsReplacedAndTheTextCanBeJournaled) {
  testsupport::TestEnv env;
  // The doubled backslashes hand the octal escapes to the shell's printf. \351 is 3*64 + 5*8 + 1 =
  // 233, the byte 0xE9 (é in Latin-1), and \377 is 0xFF; neither is valid UTF-8 where it stands.
  auto text = ToolActions::run("/bin/sh", {"-c", "printf 'caf\\351 ok\\377\\n'"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "caf" + kReplacement + " ok" + kReplacement + "\n");
  // JSON text must be valid UTF-8, and nlohmann's default output refuses anything else, so the
  // replacement has to happen before the text reaches the journal.
  EXPECT_NE(Journal::formatLine("tool_action", {{"output", *text}}, "2026-03-01T09:15:00Z", "dev"), "");
}

TEST(ToolRun, StandardInputIsEmpty) {
  testsupport::TestEnv env;
  int feed[2];  // our standard input becomes a pipe that never ends
  ASSERT_EQ(pipe(feed), 0);
  // The real standard input is kept aside and put back right after the run, so that later tests do
  // not read from the pipe.
  int savedStdin = dup(0);
  dup2(feed[0], 0);
  // The write end of the pipe stays open in this process, so a child that inherited it would hang
  // in `cat` until the 20 second limit and give nothing. With /dev/null, `cat` meets the end at
  // once and the script goes on to "end".
  auto text = ToolActions::run("/bin/sh", {"-c", "readlink /proc/self/fd/0; cat; echo end"}, false, 20000ms);
  dup2(savedStdin, 0);
  close(savedStdin);
  close(feed[0]);
  close(feed[1]);
  EXPECT_EQ(text, "/dev/null\nend\n");
}

TEST(ToolRun, TimeOutKillsTheProgramAndGivesNothing) {
  testsupport::TestEnv env;
  // Failure is allowed in both runs, yet the time limit still gives nothing. In the second one
  // even the text printed before the limit is dropped.
  EXPECT_EQ(ToolActions::run("/bin/sleep", {"100"}, true, 200ms), std::nullopt);
  EXPECT_EQ(ToolActions::run("/bin/sh", {"-c", "echo started; sleep 100"}, true, 200ms), std::nullopt);
}

// ---------------------------------------------------------------- text helpers

TEST(ToolText, InvalidUtf8SequencesBecomeReplacementCharacters) {
  testsupport::TestEnv env;
  const std::string R = kReplacement;
  // A sequence that begins correctly but is cut short becomes one replacement: E2 82 before "x"
  // gives one. Bytes that cannot belong together are replaced one by one: after E0 the next byte
  // must be A0 to BF, so in E0 80 80 the E0 is bad alone and both 80 are strays, three in all. ED
  // A0 and F4 90 fail in the same way at their second byte. The NUL case passes its length, 8,
  // because a plain C string would end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
      {"\xFF", R},
      {"a\xC3", "a" + R},                         // cut at the end
      {"\xC3(", R + "("},                         // missing continuation
      {"\xE2\x82x", R + "x"},                     // one replacement for a cut sequence
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                        // overlong
      {"\xE0\x80\x80", R + R + R},                // overlong three-byte
      {"\xED\xA0\x80", R + R + R},                // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},        // above U+10FFFF
      {"\x80\xBF", R + R},                        // stray continuations
      {"ok\xE9 fin", "ok" + R + " fin"},          // Latin-1
  };
  for (const auto& [in, expected] : cases) {
    // Prints non-printable bytes as escapes, so a failing case can be read in the output.
    SCOPED_TRACE(::testing::PrintToString(in));
    EXPECT_EQ(ToolActions::toValidUtf8(in), expected);
  }
}

TEST(ToolText, LastCharactersCutAtCharacterBoundaries) {
  testsupport::TestEnv env;
  // The count is in characters, not bytes: the last 2 of "héé" take four bytes. A count beyond the
  // length returns the whole text.
  EXPECT_EQ(ToolActions::lastCharacters("abcdef", 2), "ef");
  EXPECT_EQ(ToolActions::lastCharacters("ab", 5), "ab");
  EXPECT_EQ(ToolActions::lastCharacters("", 3), "");
  EXPECT_EQ(ToolActions::lastCharacters("h\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ToolActions::lastCharacters("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 1), "\xE2\x82\xAC");
  EXPECT_EQ(ToolActions::lastCharacters("x\xF0\x9F\x98\x80y", 2), "\xF0\x9F\x98\x80y");
}

TEST(ToolText, UrlHostIsTheActionIdentifier) {
  testsupport::TestEnv env;
  // The host is what follows "://", without a user part before "@", a port, a path or a query;
  // without "://" it is empty. Its upper-case letters must survive, because identifiers such as
  // sim-0A1B-C2D3 are looked up with it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zelvan-action://brew-cleanup", "brew-cleanup"},
      {"zelvan-action://sim-0A1B-C2D3", "sim-0A1B-C2D3"},
      {"zelvan-action://sim-X/extra?q=1#f", "sim-X"},
      {"zelvan-action://user@brew-cleanup:80", "brew-cleanup"},
      {"zelvan-action://", ""},
      {"zelvan-action:brew-cleanup", ""},
      {"brew-cleanup", ""},
      {"", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(ToolActions::urlHost(url), host) << url;
}

TEST(ToolText, VersionsCompareNumerically) {
  testsupport::TestEnv env;
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Number parts compare by value: 10 is above 2, so 17.10 is above 17.2, where plain text order
  // would say the opposite, and 02 equals 2. The last pair exceeds 64 bits (about 1.8e19 at most),
  // so a conversion to a 64-bit integer could not tell the two apart.
  const std::vector<Case> cases = {
      {"17.10", "17.2", 1}, {"17.2", "17.10", -1}, {"17.2", "17.2", 0}, {"9", "10", -1},
      {"17.02", "17.2", 0}, {"17.2.1", "17.2", 1}, {"1.0b", "1.0a", 1}, {"", "1", -1},
      {"100000000000000000000", "99999999999999999999", 1},
  };
  for (const auto& c : cases) {
    // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1 before
    // comparing.
    int got = ToolActions::compareNumeric(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(ToolText, ParseBrewSize) {
  testsupport::TestEnv env;
  struct Case {
    std::string text;
    // No value means that no usable "approximately <number><unit>" was found or that the size does
    // not fit. Zero means the phrase was there but its number could not be read.
    std::optional<std::int64_t> bytes;
  };
  // Units are decimal: 1.5GB is 1,500,000,000 bytes. With both separators present the last one is
  // the decimal mark, so 1,234.5 and 1.234,5 are the same number. A lone comma groups thousands
  // when three digits follow (1,234 is 1234) and is a decimal mark before one or two (1,5 is 1.5).
  // The first phrase that matches wins; one without a number, like "approximately x", is passed
  // over.
  const std::vector<Case> cases = {
      {"approximately 1.5GB", 1500000000},
      {"==> This operation would free approximately 12KB of disk space.", 12000},
      {"approximately 1,234.5MB", 1234500000},  // thousands separator
      {"approximately 2.0 GB", 2000000000},
      {"approximately 1,5GB", 1500000000},       // decimal comma
      {"approximately 2,25 MB", 2250000},
      {"approximately 1.234,5MB", 1234500000},   // dot grouping, decimal comma
      {"approximately 1,234MB", 1234000000},
      {"approximately 5\n\tMB", 5000000},
      {"approximately 5MB, then approximately 7MB", 5000000},
      {"approximately x, approximately 7MB", 7000000},
      {"approximately ..MB", 0},                 // unreadable number
      {"approximately 1.2.3MB", 0},
      {"approximately 300B", std::nullopt},
      {"would free 434.6MB", std::nullopt},
      {"Approximately 5MB", std::nullopt},
      {"approximately 5mb", std::nullopt},
      {"approximately  5MB", std::nullopt},
      {"approximately MB", std::nullopt},
      {"approximately 99999999999999999999GB", std::nullopt},  // does not fit
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolActions::parseBrewSize(c.text), c.bytes) << c.text;
  }
  auto selfTest = ToolActions::parseBrewSize("would free approximately 434.6MB of disk space");
  ASSERT_TRUE(selfTest);
  // 434.6 has no exact binary form, so the product may miss the round value slightly; hence the
  // tolerance.
  EXPECT_NEAR(static_cast<double>(*selfTest), 434600000.0, 1000.0);
}

// ---------------------------------------------------------------- scan and perform

TEST(ToolScan, OffersHomebrewAndOldSimulatorsAndPerformsThem) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  FakeTools fakes(env);
  std::string brew = fakes.installBrew();
  std::string xcrun = fakes.installXcrun();
  fakes.set("brew-dry.out", "==> This operation would free approximately 434.6MB of disk space.\n");
  fakes.set("brew-run.out", "Removing: /opt/homebrew/Cellar/foo/1.0... (12 files, 3MB)\n");
  fakes.set("runtimes.json", kRuntimes);
  // Only this key has scripted answers; deleting A-IOS-172 uses the script's defaults, "Deleted
  // A-IOS-172" and status 0.
  fakes.set("delete-FAILKEY.out", "Runtime busy\n");
  fakes.set("delete-FAILKEY.status", "3");

  auto actions = ToolActions::scan();
  // The newest usable runtime of each platform stays and the older ones are offered. Entries count
  // only with a text version and a true boolean `deletable`: locked iOS 18.0 is ignored, so 17.10
  // is the newest iOS, and 17.2 and 16.4 are offered. tvOS 17.0 lacks `deletable`, which leaves
  // 16.0 as the newest of its platform and not offered. The single watchOS runtime stays too,
  // while xrOS 1.0 is older than 2.0.
  ASSERT_EQ(ids(actions), (std::vector<std::string>{"brew-cleanup", "sim-A-IOS-172", "sim-F-IOS-16", "sim-FAILKEY"}));
  const ToolAction& b = actions[0];
  EXPECT_EQ(b.title, "Anciennes versions Homebrew");
  EXPECT_NEAR(static_cast<double>(b.size), 434600000.0, 1000.0);
  EXPECT_TRUE(b.recommended);
  EXPECT_EQ(b.executable, brew);
  EXPECT_EQ(b.arguments, (std::vector<std::string>{"cleanup", "--prune=all"}));
  const ToolAction& a = actions[1];
  // The platform name is taken from the runtime identifier: the part after the last dot up to the
  // first dash, so x.SimRuntime.iOS-17-2 gives iOS.
  EXPECT_EQ(a.title, "Simulateur iOS 17.2 (ancienne version)");
  EXPECT_EQ(a.size, 5000000000);
  EXPECT_FALSE(a.recommended);
  EXPECT_EQ(a.executable, xcrun);
  EXPECT_EQ(a.arguments, (std::vector<std::string>{"simctl", "runtime", "delete", "A-IOS-172"}));
  EXPECT_EQ(actions[2].title, "Simulateur iOS 16.4 (ancienne version)");
  // This runtime has no sizeBytes: it is still offered, with size 0.
  EXPECT_EQ(actions[2].size, 0);
  EXPECT_EQ(actions[3].title, "Simulateur xrOS 1.0 (ancienne version)");
  // A scan also stores what it returns, and perform later finds the command there by identifier.
  for (const auto& act : actions) {
    auto stored = ToolActions::action(act.id);
    ASSERT_TRUE(stored) << act.id;
    EXPECT_EQ(stored->size, act.size);
  }
  // Scanning deletes nothing: one dry run and one listing are all it starts.
  EXPECT_EQ(fakes.calls("brew"), (std::vector<std::string>{"[cleanup][-n]"}));
  EXPECT_EQ(fakes.calls("xcrun"), (std::vector<std::string>{"[simctl][runtime][list][-j]"}));
  EXPECT_EQ(fakes.brewEnvironments(), (std::vector<std::string>{std::string("1|") + ToolActions::kChildPath}));

  auto rb = ToolActions::perform("zelvan-action://brew-cleanup");
  EXPECT_TRUE(rb.ok);
  EXPECT_EQ(rb.output, "Removing: /opt/homebrew/Cellar/foo/1.0... (12 files, 3MB)\n");
  auto ra = ToolActions::perform("zelvan-action://sim-A-IOS-172");
  EXPECT_TRUE(ra.ok);
  EXPECT_EQ(ra.output, "Deleted A-IOS-172\n");
  auto rf = ToolActions::perform("zelvan-action://sim-FAILKEY");
  EXPECT_FALSE(rf.ok);  // exit status 3, although the text holds no "error"
  // The status sentence is added after the command's own text and has no line break at its end.
  EXPECT_EQ(rf.output, "Runtime busy\nLa commande s'est terminée avec le code 3.");

  EXPECT_EQ(fakes.calls("brew"), (std::vector<std::string>{"[cleanup][-n]", "[cleanup][--prune=all]"}));
  // Performing starts just the stored command: the runtimes are not listed again first.
  EXPECT_EQ(fakes.calls("xcrun"),
            (std::vector<std::string>{"[simctl][runtime][list][-j]", "[simctl][runtime][delete][A-IOS-172]",
                                      "[simctl][runtime][delete][FAILKEY]"}));

  auto events = journalEvents("tool_action");
  ASSERT_EQ(events.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : events[0].items()) keys.push_back(k);
  // Default nlohmann objects keep their keys sorted, so the list is alphabetical and not in the
  // order of writing. An added or missing field fails the check.
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "id", "ok", "output", "size", "time", "title", "version"}));
  EXPECT_EQ(events[0]["id"], "brew-cleanup");
  EXPECT_EQ(events[0]["title"], "Anciennes versions Homebrew");
  // Checked apart from the value, because a floating-point number would also pass the comparison
  // after conversion.
  EXPECT_TRUE(events[0]["size"].is_number_integer());
  EXPECT_EQ(events[0]["size"].get<std::int64_t>(), b.size);
  EXPECT_EQ(events[0]["ok"], true);
  EXPECT_EQ(events[0]["output"], rb.output);
  EXPECT_EQ(events[1]["id"], "sim-A-IOS-172");
  EXPECT_EQ(events[1]["size"].get<std::int64_t>(), 5000000000);
  EXPECT_EQ(events[1]["ok"], true);
  EXPECT_EQ(events[2]["id"], "sim-FAILKEY");
  EXPECT_EQ(events[2]["title"], "Simulateur xrOS 1.0 (ancienne version)");
  EXPECT_EQ(events[2]["ok"], false);
  EXPECT_EQ(events[2]["output"], rf.output);
}

TEST(ToolScan, HomebrewIsListedOnlyAboveTwentyMebibytesFromASuccessfulDryRun) {
  testsupport::TestEnv env;
  FakeTools fakes(env);
  fakes.installBrew();
  struct Case {
    std::string dryRun;
    std::string status;
    std::optional<std::int64_t> listed;
  };
  // Twenty mebibytes are 20 * 1,048,576 = 20,971,520 bytes, while the text counts in decimal
  // megabytes. So 20.98MB (20,980,000) is listed and 20.9MB (20,900,000) is not. A failing dry run
  // counts for nothing, however large the size it printed.
  const std::vector<Case> cases = {
      {"would free approximately 21MB of disk space", "0", 21000000},
      {"would free approximately 20.98MB of disk space", "0", 20980000},
      {"would free approximately 20.9MB of disk space", "0", std::nullopt},
      {"would free approximately 20MB of disk space", "0", std::nullopt},
      {"would free approximately 1,5GB of disk space", "0", 1500000000},
      {"would free approximately 5GB of disk space", "1", std::nullopt},  // failing dry run
      {"Nothing to clean up", "0", std::nullopt},
      {"would free approximately ..GB", "0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dryRun + " / status " + c.status);
    fakes.set("brew-dry.out", c.dryRun + "\n");
    fakes.set("brew-dry.status", c.status);
    // The returned list reflects this scan alone: an action listed in an earlier round does not
    // come back when the size is now too small.
    auto actions = ToolActions::scan();
    if (c.listed) {
      ASSERT_EQ(ids(actions), (std::vector<std::string>{"brew-cleanup"}));
      EXPECT_EQ(actions[0].size, *c.listed);
    } else {
      EXPECT_TRUE(actions.empty());
    }
  }
}

TEST(ToolScan, HomebrewProgramIsFoundUnderTheSystemRootOnlyWhenExecutable) {
  testsupport::TestEnv env;
  FakeTools fakes(env);
  fakes.set("brew-dry.out", "approximately 50MB\n");
  EXPECT_TRUE(ToolActions::scan().empty());  // no Homebrew at all

  std::string usrLocal = fakes.installBrew("/usr/local/bin/brew");
  auto found = ToolActions::scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].executable, usrLocal);

  std::string opt = fakes.installBrew("/opt/homebrew/bin/brew");
  found = ToolActions::scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].executable, opt);  // the first place wins

  chmod(opt.c_str(), 0644);
  chmod(usrLocal.c_str(), 0644);
  // Both fake programs log to the same brew.argv, so an unchanged count proves that neither was
  // started.
  std::size_t callsBefore = fakes.calls("brew").size();
  EXPECT_TRUE(ToolActions::scan().empty());
  EXPECT_EQ(fakes.calls("brew").size(), callsBefore);  // not run
}

TEST(ToolScan, UnusableRuntimeListsGiveNoSimulators) {
  testsupport::TestEnv env;
  FakeTools fakes(env);
  fakes.installXcrun();
  // Two versions of one platform, so that exactly one of them is old enough to be offered.
  const std::string good =
      R"({"OLD": {"runtimeIdentifier": "x.iOS-1", "version": "1", "deletable": true},
          "NEW": {"runtimeIdentifier": "x.iOS-2", "version": "2", "deletable": true}})";
  struct Case {
    std::string json;
    std::string status;
    bool offered;
  };
  // The first two cases share the same text, so only the exit status makes the difference. The
  // long row of brackets is JSON nested 100,000 levels deep and never closed; it must end as an
  // empty result and not exhaust the stack.
  const std::vector<Case> cases = {
      {good, "0", true},
      {good, "1", false},  // failing listing
      {"not json at all", "0", false},
      {"[1, 2]", "0", false},
      {R"({"OLD": {"runtimeIdentifier": "x.iOS-1", "version": "1", "deletable": true}, "odd": 3})", "0", false},
      {std::string(100000, '['), "0", false},
      {"\xFF\xFE{", "0", false},
      {"", "0", false},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, because one case is 100,000 long.
    SCOPED_TRACE(c.json.substr(0, 60) + " / status " + c.status);
    fakes.set("runtimes.json", c.json);
    fakes.set("list.status", c.status);
    auto actions = ToolActions::scan();
    if (c.offered) {
      EXPECT_EQ(ids(actions), (std::vector<std::string>{"sim-OLD"}));
    } else {
      EXPECT_TRUE(actions.empty());
    }
  }
}

TEST(ToolScan, RegistryKeepsEntriesAndReplacesThemByIdentifier) {
  testsupport::TestEnv env;
  FakeTools fakes(env);
  fakes.installXcrun();
  // These keys occur in no other test here, so an entry registered by another test cannot satisfy
  // the checks below.
  fakes.set("runtimes.json", R"({
    "REG-OLD-A": {"runtimeIdentifier": "x.iOS-1", "version": "1.0", "deletable": true, "sizeBytes": 10},
    "REG-OLD-B": {"runtimeIdentifier": "x.iOS-2", "version": "2.0", "deletable": true, "sizeBytes": 20},
    "REG-NEW": {"runtimeIdentifier": "x.iOS-3", "version": "3.0", "deletable": true}})");
  EXPECT_EQ(ids(ToolActions::scan()), (std::vector<std::string>{"sim-REG-OLD-A", "sim-REG-OLD-B"}));

  fakes.set("runtimes.json", R"({
    "REG-OLD-B": {"runtimeIdentifier": "x.iOS-2", "version": "2.0", "deletable": true, "sizeBytes": 99},
    "REG-NEW": {"runtimeIdentifier": "x.iOS-3", "version": "3.0", "deletable": true}})");
  EXPECT_EQ(ids(ToolActions::scan()), (std::vector<std::string>{"sim-REG-OLD-B"}));
  auto gone = ToolActions::action("sim-REG-OLD-A");
  ASSERT_TRUE(gone);  // no longer found, still registered
  EXPECT_EQ(gone->size, 10);
  auto replaced = ToolActions::action("sim-REG-OLD-B");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->size, 99);
  // The newest runtime was never offered, so it was never registered either.
  EXPECT_FALSE(ToolActions::action("sim-REG-NEW"));

  // The stored command still runs although the latest listing no longer contains this runtime.
  auto r = ToolActions::perform("zelvan-action://sim-REG-OLD-A");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(ToolActions::action("sim-REG-OLD-A"));  // performing keeps it
}

TEST(ToolPerform, UnknownActionRunsAndJournalsNothing) {
  testsupport::TestEnv env;
  // The first URL has a host that nobody registered; the others give an empty host. All of them
  // must end in the same answer.
  for (const char* url : {"zelvan-action://never-registered-action", "zelvan-action://", "never-registered-action",
                          ""}) {
    auto r = ToolActions::perform(url);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_EQ(r.output, "action inconnue") << url;
  }
  EXPECT_TRUE(journalEvents("tool_action").empty());
}

TEST(ToolPerform, FailuresAreNeverReportedAsSuccess) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  FakeTools fakes(env);
  std::string brew = fakes.installBrew();
  fakes.set("brew-dry.out", "approximately 30MB\n");
  // Registers the action that every case below performs; 30MB is above the listing limit, and
  // without a status file the dry run exits with 0.
  ASSERT_EQ(ids(ToolActions::scan()), (std::vector<std::string>{"brew-cleanup"}));
  struct Case {
    std::string out;
    std::string status;
    bool ok;
    std::string output;
  };
  // Success needs exit status 0 and a text without "error" in any letter case, even inside a word
  // such as "stderrors". Empty output with status 0 is a success. For a non-zero status the
  // sentence with the code follows the text, or stands alone when there is none.
  const std::vector<Case> cases = {
      {"Removing old versions\n", "0", true, "Removing old versions\n"},
      {"", "0", true, ""},
      {"Error: Permission denied\n", "0", false, "Error: Permission denied\n"},
      {"AN ERROR HAPPENED", "0", false, "AN ERROR HAPPENED"},
      {"stderrors here\n", "0", false, "stderrors here\n"},
      {"done\n", "1", false, "done\nLa commande s'est terminée avec le code 1."},
      {"", "2", false, "La commande s'est terminée avec le code 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + " / status " + c.status);
    fakes.set("brew-run.out", c.out);
    fakes.set("brew-run.status", c.status);
    auto r = ToolActions::perform("zelvan-action://brew-cleanup");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.output, c.output);
    // Events pile up over the cases, so the one just written is the last.
    auto events = journalEvents("tool_action");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["ok"], c.ok);
  }

  // The program has gone since the scan: it cannot start.
  std::filesystem::remove(brew);
  auto r = ToolActions::perform("zelvan-action://brew-cleanup");
  EXPECT_FALSE(r.ok);
  // The message names the system path, without the throw-away root under which the program was
  // really looked for.
  EXPECT_EQ(r.output, "Impossible de lancer « /opt/homebrew/bin/brew ».");
  auto events = journalEvents("tool_action");
  // One event for each perform, including the one whose program could not start.
  ASSERT_EQ(events.size(), cases.size() + 1);
  EXPECT_EQ(events.back()["ok"], false);
  EXPECT_EQ(events.back()["output"], r.output);
}

TEST(ToolPerform, JournalKeepsTheLast400CharactersAsValidUtf8) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  FakeTools fakes(env);
  fakes.installBrew();
  fakes.set("brew-dry.out", "approximately 30MB\n");
  ASSERT_EQ(ids(ToolActions::scan()), (std::vector<std::string>{"brew-cleanup"}));

  // "Error at start" is pushed out of the last 400 characters on purpose: the verdict has to come
  // from the whole output, not from the part that is logged.
  std::string raw = "Error at start\n";
  for (int i = 0; i < 500; ++i) raw += "\xC3\xA9";  // "é"
  raw += "\xFF fin";                                // not UTF-8
  fakes.set("brew-run.out", raw);
  auto r = ToolActions::perform("zelvan-action://brew-cleanup");
  EXPECT_FALSE(r.ok);  // "Error"
  EXPECT_EQ(r.output, ToolActions::toValidUtf8(raw));  // returned whole

  auto events = journalEvents("tool_action");
  ASSERT_EQ(events.size(), 1u);  // not dropped for invalid UTF-8
  std::string logged = events[0]["output"].get<std::string>();
  // The cleaned text has 15 + 500 + 1 + 4 = 520 characters. The last 400 drop the opening 15 and
  // 105 of the "é", leaving 395 "é", the replacement and " fin".
  EXPECT_EQ(logged, ToolActions::lastCharacters(r.output, 400));
  std::size_t codePoints = 0;
  // Continuation bytes have the form 10xxxxxx; counting all other bytes counts the characters.
  for (unsigned char c : logged) codePoints += (c & 0xC0) != 0x80;
  EXPECT_EQ(codePoints, 400u);
  // Nine bytes: two for "é", three for the replacement and four for " fin".
  EXPECT_EQ(logged.substr(logged.size() - 9), "\xC3\xA9" + kReplacement + " fin");
  EXPECT_EQ(logged.substr(0, 2), "\xC3\xA9");  // starts on a whole character
}

}  // namespace
