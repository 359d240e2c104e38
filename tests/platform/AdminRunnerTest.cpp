// The administrator road: the script is one argument of /bin/sh (through
// pkexec for an ordinary user), its error output becomes the error text, and
// pkexec's refusal codes become a French refusal text.
#include "fixtures/Fixtures.hpp"
#include "platform/AdminRunner.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace admin = platform::admin;
namespace fs = std::filesystem;
using testsupport::RunnerGuard;

TEST(AdminRunner, CommandLineKeepsTheScriptAsOneArgument) {
  const std::string script = "rm -rf -- '/x/it'\\''s'; echo \"$HOME\" \\ ;\nnext";
  std::vector<std::string> expected = {"/bin/sh", "-c", script};
  if (::geteuid() != 0) expected.insert(expected.begin(), "pkexec");
  EXPECT_EQ(admin::commandLine(script), expected);
}

TEST(AdminRunner, RealRunsGiveStatusAndErrorText) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the shell directly only as root";
  struct Case {
    const char* script;
    bool ok;
    const char* error;
    const char* inDetail;  // part of the description of how the run ended
  };
  const Case cases[] = {
      {"exit 0", true, "", ""},
      {"true; true", true, "", ""},
      {"cat", true, "", ""},  // the input is empty: no waiting
      {"echo boom >&2; exit 3", false, "boom", "code 3"},
      {"echo out; echo err >&2; false", false, "err", "code 1"},
      {"echo only-out; exit 2", false, "only-out", "code 2"},
      {"printf 'one\\ntwo\\n\\n' >&2; exit 4", false, "one\ntwo", "code 4"},
      {"exit 9", false, "", "code 9"},
      {"kill -9 $$", false, "", "signal 9"},
      {"false; true", true, "", ""},  // only the last command decides
  };
  for (const Case& c : cases) {
    admin::RunResult r = admin::runReal(c.script);
    EXPECT_EQ(r.ok, c.ok) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
    if (!c.ok) {
      EXPECT_FALSE(r.detail.empty()) << c.script;
      EXPECT_NE(r.detail.find(c.inDetail), std::string::npos) << c.script << " / " << r.detail;
    }
  }
}

TEST(AdminRunner, TheShellReceivesTheScriptUnchanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the shell directly only as root";
  testsupport::TestEnv env;
  const std::string out = env.inHome("out.txt");
  // Quotes, a backslash, a command substitution, a semicolon and a line
  // feed, inside single quotes: printed as they are, nothing run.
  const std::string payload = "a\"b\\c $(touch " + env.inHome("pwned") + "); d\ne";
  std::string quoted = "'";
  for (char ch : payload) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  quoted += "'";
  admin::RunResult r = admin::runReal("printf '%s' " + quoted + " > '" + out + "'");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fixtures::readFile(out), payload);
  EXPECT_FALSE(fs::exists(env.inHome("pwned")));
}

TEST(AdminRunner, TheSeamReplacesTheRunner) {
  int calls = 0;
  std::string seen;
  {
    RunnerGuard guard([&](const std::string& script) {
      ++calls;
      seen = script;
      return admin::RunResult{false, "refusé", "détail"};
    });
    admin::RunResult r = admin::run("exit 0");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "refusé");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "exit 0");
  if (::geteuid() == 0) {
    EXPECT_TRUE(admin::run("exit 0").ok);  // the real one again
  }
}

// Runs `script` through the real runner in a child that has dropped root,
// so that the road goes through the `pkexec` found first in `path`.
admin::RunResult runAsNobody(const std::string& script, const std::string& path) {
  int p[2];
  if (::pipe(p) != 0) return {false, "pipe", "pipe"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    ::setenv("PATH", path.c_str(), 1);
    admin::RunResult r = admin::runReal(script);
    std::string msg = std::string(r.ok ? "1" : "0") + r.error;
    ssize_t w = ::write(p[1], msg.data(), msg.size());
    ::_exit(w == static_cast<ssize_t>(msg.size()) ? 0 : 91);
  }
  ::close(p[1]);
  std::string msg;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || msg.empty()) return {false, "child failed", ""};
  return {msg[0] == '1', msg.substr(1), ""};
}

TEST(AdminRunner, OrdinaryUsersGoThroughPkexec) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  // A folder the dropped user can read, with stand-ins for pkexec.
  char tmpl[] = "/tmp/zelvan-pkexec-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ::chmod(dir.c_str(), 0755);
  const std::string argvFile = dir + "/argv";
  fixtures::writeFile(argvFile, "");
  ::chmod(argvFile.c_str(), 0666);
  auto makeFake = [&](const std::string& sub, const std::string& body) {
    fixtures::writeFile(dir + "/" + sub + "/pkexec", "#!/bin/sh\n" + body);
    ::chmod((dir + "/" + sub).c_str(), 0755);
    ::chmod((dir + "/" + sub + "/pkexec").c_str(), 0755);
    return dir + "/" + sub + ":/usr/bin:/bin";
  };
  const std::string record = "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + argvFile + "'\n";
  const std::string refuses126 = makeFake("r126", record + "exit 126\n");
  const std::string refuses127 = makeFake("r127", record + "exit 127\n");
  const std::string passes = makeFake("pass", "exec \"$@\"\n");
  const std::string script = "echo \"it's\" >&2; exit 5 ; # $(x) \\ \"";

  for (const std::string& path : {refuses126, refuses127}) {
    admin::RunResult r = runAsNobody(script, path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, admin::kRefused);
    const std::string expected = std::string("/bin/sh") + '\0' + "-c" + '\0' + script + '\0';
    EXPECT_EQ(fixtures::readFile(argvFile), expected);
  }
  admin::RunResult failed = runAsNobody(script, passes);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "it's");
  EXPECT_TRUE(runAsNobody("exit 0", passes).ok);

  // No pkexec at all: a French failure, not a hang or a crash.
  admin::RunResult none = runAsNobody("exit 0", dir + "/empty-nothing-here");
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("pkexec"), std::string::npos) << none.error;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
