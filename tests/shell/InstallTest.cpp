// The program installed as a desktop application: `cmake --install` of the
// running build into a throw-away prefix, its files checked by the desktop's
// own validators (desktop-file-validate, appstreamcli), and the installed
// launcher run.
#include "fixtures/Fixtures.hpp"
#include "shell/Automation.hpp"
#include "support/RunProgram.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Command {
  int status = -1;
  std::string output;  // standard output and error
};

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

Command runCommand(const std::string& command, const std::string& base) {
  const std::string log = base + "/command.txt";
  const int st = std::system((command + " >" + quoted(log) + " 2>&1").c_str());
  Command r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.output = fixtures::readFile(log);
  return r;
}

// Installs the running build under `prefix`, staged under `destdir` when it
// is not empty.
Command install(const std::string& prefix, const std::string& destdir, const std::string& base) {
  std::string command = quoted(ZELVAN_CMAKE) + " --install " + quoted(ZELVAN_BUILD_DIR) + " --prefix " + quoted(prefix);
  command = (destdir.empty() ? "env -u DESTDIR " : "env DESTDIR=" + quoted(destdir) + " ") + command;
  return runCommand(command, base);
}

// Width and height of a PNG file; {0, 0} when it is none.
std::pair<int, int> pngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != 24 || std::string(reinterpret_cast<char*>(head) + 1, 3) != "PNG" ||
      std::string(reinterpret_cast<char*>(head) + 12, 4) != "IHDR") {
    return {0, 0};
  }
  auto big = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  return {big(16), big(20)};
}

bool executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

// The lines of a validator's report that are neither hints nor notes: its
// errors and warnings.
std::vector<std::string> complaints(const std::string& report, const std::vector<std::string>& marks) {
  std::vector<std::string> out;
  for (const std::string& line : fixtures::splitLines(report)) {
    for (const std::string& mark : marks) {
      if (line.find(mark) != std::string::npos) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

constexpr const char* kLauncherTarget = "../lib/zelvanclean/Zelvan Clean.app/Contents/MacOS/ZelvanClean";

TEST(Install, PutsTheBundleLauncherEntryIconsAndMetadataUnderThePrefix) {
  testsupport::TestEnv env;
  // A blank and an accent in the prefix: the Exec line quotes the launcher.
  const std::string prefix = env.base() + "/mon préfixe";
  const Command done = install(prefix, "", env.base());
  ASSERT_EQ(done.status, 0) << done.output;

  // The bundle as the build lays it out, under lib/zelvanclean.
  const std::string bundle = prefix + "/lib/zelvanclean/Zelvan Clean.app";
  const std::string exe = bundle + "/Contents/MacOS/ZelvanClean";
  EXPECT_TRUE(executable(exe));
  EXPECT_NE(fixtures::readFile(bundle + "/Contents/Info.plist").find("<string>com.tovarek.zelvanclean</string>"),
            std::string::npos);
  EXPECT_EQ(pngSize(bundle + "/" + std::string(Notifier::kIconResource)), std::make_pair(256, 256));

  // The launcher: a link relative to itself, to the bundle's executable.
  const std::string launcher = prefix + "/bin/zelvanclean";
  ASSERT_TRUE(fs::is_symlink(launcher));
  EXPECT_EQ(fs::read_symlink(launcher).string(), kLauncherTarget);
  EXPECT_EQ(fs::canonical(launcher), fs::canonical(exe));

  // The menu entry, by the id the notifications give as their desktop entry.
  const std::string entry =
      prefix + "/share/applications/" + std::string(Notifier::kDesktopEntry) + ".desktop";
  ASSERT_EQ(entry, prefix + "/share/applications/com.tovarek.zelvanclean.desktop");
  const std::string text = fixtures::readFile(entry);
  const std::vector<std::string> lines = fixtures::splitLines(text);
  const std::vector<std::string> wanted = {"[Desktop Entry]", "Type=Application", "Name=Zelvan Clean",
                                           "Exec=\"" + launcher + "\"", "Icon=com.tovarek.zelvanclean",
                                           "Categories=System;Utility;", "Terminal=false",
                                           "StartupWMClass=Zelvan Clean"};
  for (const std::string& line : wanted) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << text;
  }
  EXPECT_NE(text.find("\nComment=Libérer de l’espace disque"), std::string::npos) << text;
  const Command entryCheck = runCommand("desktop-file-validate " + quoted(entry), env.base());
  EXPECT_EQ(entryCheck.status, 0) << entryCheck.output;
  EXPECT_TRUE(complaints(entryCheck.output, {"error:", "warning:"}).empty()) << entryCheck.output;

  // The icon theme's pictures, each drawn at its own size.
  for (int n : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    EXPECT_EQ(pngSize(prefix + "/share/icons/hicolor/" + size + "/apps/com.tovarek.zelvanclean.png"),
              std::make_pair(n, n))
        << size;
  }

  // The AppStream data, launching that entry.
  const std::string metainfo = prefix + "/share/metainfo/com.tovarek.zelvanclean.metainfo.xml";
  const std::string metadata = fixtures::readFile(metainfo);
  EXPECT_NE(metadata.find("<id>com.tovarek.zelvanclean</id>"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("<launchable type=\"desktop-id\">com.tovarek.zelvanclean.desktop</launchable>"),
            std::string::npos)
      << metadata;
  const Command metaCheck = runCommand("appstreamcli validate --no-net " + quoted(metainfo), env.base());
  EXPECT_EQ(metaCheck.status, 0) << metaCheck.output;
  EXPECT_TRUE(complaints(metaCheck.output, {"E:", "W:"}).empty()) << metaCheck.output;

  // The installed launcher runs the program.
  const testsupport::RunResult selftest = testsupport::runProgram(launcher, "--selftest", env.base());
  EXPECT_EQ(selftest.status, 0) << selftest.out << selftest.err;
  EXPECT_NE(selftest.out.find(" réussis, 0 échec.\n"), std::string::npos) << selftest.out;

  // Installing again over it replaces every file.
  const Command again = install(prefix, "", env.base());
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(fs::read_symlink(launcher).string(), kLauncherTarget);
}

// A staged install (DESTDIR) places the files under the stage and names the
// final prefix in the entry.
TEST(Install, AStagedInstallNamesTheFinalPrefix) {
  testsupport::TestEnv env;
  const std::string stage = env.base() + "/stage";
  const Command done = install("/usr", stage, env.base());
  ASSERT_EQ(done.status, 0) << done.output;
  EXPECT_TRUE(executable(stage + "/usr/lib/zelvanclean/Zelvan Clean.app/Contents/MacOS/ZelvanClean"));
  EXPECT_EQ(fs::read_symlink(stage + "/usr/bin/zelvanclean").string(), kLauncherTarget);
  const std::vector<std::string> lines =
      fixtures::splitLines(fixtures::readFile(stage + "/usr/share/applications/com.tovarek.zelvanclean.desktop"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Exec=\"/usr/bin/zelvanclean\""), lines.end());
}

}  // namespace
