#include "shell/LaunchAtLogin.hpp"

#include "assistant/LoginItems.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Paths.hpp"
#include "shell/Automation.hpp"
#include "shell/RenameMigration.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TestEnv;

// The autostart folders at their defaults inside the test's folders and the
// running bundle chosen by the test.
class AutostartHome {
 public:
  AutostartHome(const TestEnv& env, std::optional<std::string> bundle) : folder_(env.inHome(".config/autostart")) {
    platform::setMainBundleForTests(std::move(bundle));
  }
  ~AutostartHome() { platform::setMainBundleForTests(std::nullopt); }
  AutostartHome(const AutostartHome&) = delete;
  AutostartHome& operator=(const AutostartHome&) = delete;

  const std::string& folder() const { return folder_; }

  std::vector<std::string> entryFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // An entry of another program, as a desktop writes it.
  void writeEntry(const std::string& file, const std::string& bundle) const {
    fixtures::writeFile(folder_ + "/" + file, LaunchAtLogin::entryText(bundle + "/Contents/MacOS/App"));
  }

 private:
  testsupport::AutostartDefaults defaults_;
  std::string folder_;
};

std::vector<std::string> loginPaths() {
  std::vector<std::string> paths;
  for (const LoginApp& app : LoginItems::list()) paths.push_back(app.path);
  return paths;
}

TEST(LaunchAtLogin, QuotesTheExecArgumentAsTheDesktopEntrySpecificationSays) {
  const struct {
    const char* in;
    const char* argument;  // inside the double quotes
    const char* value;     // then as a string value
  } cases[] = {
      {"a\"; do shell script \"x", "a\\\"; do shell script \\\"x", "a\\\\\"; do shell script \\\\\"x"},
      {"a\\b", "a\\\\b", "a\\\\\\\\b"},
      {"$HOME `id` 100%", "\\$HOME \\`id\\` 100%%", "\\\\$HOME \\\\`id\\\\` 100%%"},
      {"a\nb\tc\rd", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchAtLogin::quoteArgument(c.in), c.argument) << c.in;
    EXPECT_EQ(LaunchAtLogin::escapeValue(LaunchAtLogin::quoteArgument(c.in)), c.value) << c.in;
  }
}

TEST(LaunchAtLogin, AnEntryForAnyBundlePathIsValidAndReadsBackToIt) {
  const char* names[] = {"Mes Applis", "gui\"llemet", "anti\\slash", "dollar$HOME", "cent%pour",
                         "accent`grave", "saut\nde ligne", "tab\tet\rretour"};
  for (const char* name : names) {
    TestEnv env;
    const std::string bundle = env.inHome(std::string("Apps/") + name + "/Zelvan Clean.app");
    AutostartHome home(env, bundle);
    LaunchAtLogin::setEnabled(true);
    ASSERT_EQ(home.entryFiles(), (std::vector<std::string>{"Zelvan Clean.desktop"})) << name;
    const std::string file = home.folder() + "/Zelvan Clean.desktop";
    const std::string text = fixtures::readFile(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    const std::string validate = "desktop-file-validate '" + file + "' >/dev/null 2>&1";
    const int st = std::system(validate.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
    EXPECT_EQ(loginPaths(), (std::vector<std::string>{bundle})) << name;
    EXPECT_TRUE(LaunchAtLogin::enabled()) << name;
    const auto records = testsupport::journalEvents("setting_launch_at_login");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["on"], true);
    EXPECT_EQ(records[0]["error"], "");
  }
}

// Run from an install, the entry starts the installed launcher, which
// outlives the build tree; the entry is the program's own, and switching off
// deletes it (also once the launcher is gone).
TEST(LaunchAtLogin, FromAnInstallTheEntryStartsTheInstalledLauncher) {
  TestEnv env;
  const std::string prefix = env.inRoot("/opt/mon préfixe");
  AutostartHome home(env, fixtures::makeInstall(prefix));
  const std::string launcher = prefix + "/bin/zelvanclean";
  LaunchAtLogin::setEnabled(true);
  ASSERT_EQ(home.entryFiles(), (std::vector<std::string>{"Zelvan Clean.desktop"}));
  const std::string file = home.folder() + "/Zelvan Clean.desktop";
  const std::string text = fixtures::readFile(file);
  EXPECT_NE(text.find("\nExec=\"" + launcher + "\" --hidden\n"), std::string::npos) << text;
  const std::string validate = "desktop-file-validate '" + file + "' >/dev/null 2>&1";
  const int st = std::system(validate.c_str());
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
  EXPECT_EQ(loginPaths(), (std::vector<std::string>{launcher}));
  EXPECT_TRUE(LaunchAtLogin::enabled());

  LaunchAtLogin::setEnabled(true);
  std::filesystem::remove(launcher);
  EXPECT_TRUE(LaunchAtLogin::enabled());
  LaunchAtLogin::setEnabled(false);
  EXPECT_TRUE(home.entryFiles().empty());
  EXPECT_FALSE(LaunchAtLogin::enabled());
}

// Run from the build tree, the entry keeps starting the running executable.
TEST(LaunchAtLogin, FromTheBuildTreeTheEntryStartsTheRunningExecutable) {
  TestEnv env;
  const std::string bundle = env.inHome("src/build/Zelvan Clean.app");
  AutostartHome home(env, bundle);
  LaunchAtLogin::setEnabled(true);
  const std::string text = fixtures::readFile(home.folder() + "/Zelvan Clean.desktop");
  EXPECT_NE(text.find("\nExec=\"" + bundle + "/Contents/MacOS/ZelvanClean\" --hidden\n"), std::string::npos) << text;
  EXPECT_EQ(loginPaths(), (std::vector<std::string>{bundle}));
}

TEST(LaunchAtLogin, OnTwiceLeavesTwoEntriesAndOffDeletesBothNames) {
  TestEnv env;
  const std::string bundle = env.inHome("Applications/Zelvan Clean.app");
  AutostartHome home(env, bundle);
  home.writeEntry("pellor.desktop", env.inHome("Old/Pellor.app"));
  home.writeEntry("glued.desktop", env.inHome("Old/XPellor.app"));
  home.writeEntry("other.desktop", env.inHome("Other/Notes.app"));
  LaunchAtLogin::setEnabled(true);
  LaunchAtLogin::setEnabled(true);
  EXPECT_EQ(home.entryFiles(), (std::vector<std::string>{"Zelvan Clean 2.desktop", "Zelvan Clean.desktop",
                                                         "glued.desktop", "other.desktop", "pellor.desktop"}));
  EXPECT_TRUE(LaunchAtLogin::enabled());
  EXPECT_TRUE(LaunchAtLogin::hasEarlierItem());

  LaunchAtLogin::setEnabled(false);
  EXPECT_EQ(home.entryFiles(), (std::vector<std::string>{"other.desktop"}));
  EXPECT_FALSE(LaunchAtLogin::enabled());
  const auto records = testsupport::journalEvents("setting_launch_at_login");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2]["on"], false);
  EXPECT_EQ(records[2]["error"], "");
}

TEST(LaunchAtLogin, AGluedEarlierNameIsNotReportedButDeleted) {
  TestEnv env;
  AutostartHome home(env, env.inHome("Applications/Zelvan Clean.app"));
  home.writeEntry("glued.desktop", env.inHome("Old/XPellor.app"));
  EXPECT_FALSE(LaunchAtLogin::enabled());
  EXPECT_FALSE(LaunchAtLogin::hasEarlierItem());
  LaunchAtLogin::setEnabled(false);
  EXPECT_TRUE(home.entryFiles().empty());
}

TEST(LaunchAtLogin, AnUnwritableFolderIsJournaledAndLeavesItOff) {
  TestEnv env;
  AutostartHome home(env, env.inHome("Applications/Zelvan Clean.app"));
  fixtures::writeFile(home.folder(), "not a folder");
  LaunchAtLogin::setEnabled(true);
  EXPECT_FALSE(LaunchAtLogin::enabled());
  const auto records = testsupport::journalEvents("setting_launch_at_login");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["on"], true);
  EXPECT_NE(records[0]["error"], "");
}

TEST(RenameMigration, RunReplacesLoginItemsOfTheEarlierNameInOnePass) {
  TestEnv env;
  AutostartHome home(env, env.inRoot("/Applications/Zelvan Clean.app"));
  home.writeEntry("pellor.desktop", env.inRoot("/Applications/Pellor.app"));
  home.writeEntry("pellor-2.desktop", env.inHome("Downloads/Pellor.app"));
  RenameMigration::run();
  EXPECT_EQ(home.entryFiles(), (std::vector<std::string>{"Zelvan Clean.desktop"}));
  EXPECT_TRUE(LaunchAtLogin::enabled());
  EXPECT_FALSE(LaunchAtLogin::hasEarlierItem());
  EXPECT_EQ(testsupport::eventNames(testsupport::journalRecords()),
            (std::vector<std::string>{"setting_launch_at_login", "setting_launch_at_login", "rename_migration"}));
  EXPECT_EQ(testsupport::journalEvents("rename_migration").at(0)["login_item"], true);

  // Started elsewhere, run() touches no login item.
  platform::setMainBundleForTests(env.inHome("Downloads/Zelvan Clean.app"));
  home.writeEntry("pellor.desktop", env.inRoot("/Applications/Pellor.app"));
  RenameMigration::run();
  EXPECT_EQ(home.entryFiles().size(), 2u);
}

}  // namespace
