// scripts/install-deps against stand-ins for dpkg-query, apt-cache, apt-get
// and sudo that note every call: nothing is ever installed.
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ScriptRun {
  int status = -1;
  std::string out, err;
  std::vector<std::string> calls;  // apt-cache, apt-get and sudo, in order
};

class Stubs {
 public:
  explicit Stubs(const testsupport::TestEnv& env) : dir_(env.base() + "/stubs") {
    write("dpkg-query",
          "shift 2\nfor p in \"$@\"; do\n"
          "  if grep -qx \"$p\" \"$STUBS/missing\"; then echo \"$p unknown ok not-installed\";\n"
          "  else echo \"$p install ok installed\"; fi\ndone\n");
    write("apt-cache",
          "echo \"apt-cache $*\" >> \"$STUBS/calls\"\n"
          "name=\"${!#}\"\n"
          "if [ \"$1\" = show ]; then grep -qx \"$name\" \"$STUBS/virtual\" || echo \"Package: $name\"; exit 0; fi\n"
          "echo \"Package: $name\"; echo 'Reverse Provides: '\n"
          "grep -qx \"$name\" \"$STUBS/virtual\" && echo \"$name-real 1.0 (= 1.0)\"\nexit 0\n");
    write("apt-get", "echo \"apt-get $*\" >> \"$STUBS/calls\"\n");
    write("sudo", "echo \"sudo $1\" >> \"$STUBS/calls\"\nshift\n\"$@\"\n");
    fixtures::writeFile(dir_ + "/missing", "");
    fixtures::writeFile(dir_ + "/virtual", "");
  }

  void set(const std::string& list, const std::string& names) { fixtures::writeFile(dir_ + "/" + list, names); }

  ScriptRun run() {
    std::filesystem::remove(dir_ + "/calls");
    const std::string cmd = "env STUBS='" + dir_ + "' PATH='" + dir_ + ":/usr/bin:/bin' bash '" +
                            ZELVAN_SOURCE_DIR + "/scripts/install-deps' >'" + dir_ + "/out' 2>'" + dir_ +
                            "/err'";
    ScriptRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = fixtures::readFile(dir_ + "/out");
    r.err = fixtures::readFile(dir_ + "/err");
    for (const auto& line : fixtures::splitLines(fixtures::readFile(dir_ + "/calls"))) {
      if (line.rfind("sudo ", 0) != 0) r.calls.push_back(line);
    }
    return r;
  }

 private:
  void write(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    fixtures::writeFile(path, "#!/bin/bash\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string dir_;
};

TEST(InstallDeps, EverythingInstalledPrintsNothingAndCallsNoApt) {
  testsupport::TestEnv env;
  Stubs stubs(env);
  for (int round = 0; round < 2; ++round) {
    const ScriptRun r = stubs.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST(InstallDeps, AMissingRealPackageIsInstalled) {
  testsupport::TestEnv env;
  Stubs stubs(env);
  stubs.set("missing", "qt6-svg-dev\njq\n");
  const ScriptRun r = stubs.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "install-deps: installation de qt6-svg-dev jq\n");
  EXPECT_EQ(r.calls, (std::vector<std::string>{
                         "apt-cache show --no-all-versions qt6-svg-dev",
                         "apt-cache show --no-all-versions jq",
                         "apt-get update -qq",
                         "apt-get install -y -qq --no-install-recommends qt6-svg-dev jq",
                     }));
}

TEST(InstallDeps, AVirtualNameStopsBeforeAnyInstall) {
  testsupport::TestEnv env;
  Stubs stubs(env);
  stubs.set("missing", "qt6-svg-dev\n");
  stubs.set("virtual", "qt6-svg-dev\n");
  const ScriptRun r = stubs.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("« qt6-svg-dev » est un nom virtuel"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qt6-svg-dev-real"), std::string::npos) << r.err;
  for (const auto& call : r.calls) EXPECT_EQ(call.rfind("apt-get", 0), std::string::npos) << call;
}

// The tests of the install check its files with the desktop's validators:
// desktop-file-validate (desktop-file-utils) and appstreamcli (appstream).
TEST(InstallDeps, TheListHoldsTheValidatorsOfTheInstall) {
  const std::string script = fixtures::readFile(std::string(ZELVAN_SOURCE_DIR) + "/scripts/install-deps");
  const std::size_t start = script.find("packages=(");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = script.find(')', start);
  ASSERT_NE(end, std::string::npos);
  std::set<std::string> names;
  std::istringstream words(script.substr(start + 10, end - start - 10));
  for (std::string word; words >> word;) names.insert(word);
  EXPECT_EQ(names.count("desktop-file-utils"), 1u);
  EXPECT_EQ(names.count("appstream"), 1u);
}

}  // namespace
