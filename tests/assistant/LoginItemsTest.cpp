/*
 * Checks how autostart entries become the list of programs that start at login, and what removing
 * one leaves behind. Tests write desktop files into a throwaway home and root, call
 * LoginItems::list or LoginItems::remove, then compare names, paths, files on disk and journal
 * lines. User and system folders are read together, with a user file masking the system file of
 * the same name. Removal builds on that masking: a system entry stays on disk and is hidden by a
 * user file.
 */
#include "assistant/LoginItems.hpp"

#include "fixtures/Fixtures.hpp"
#include "platform/Autostart.hpp"
#include "support/Guards.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnv;

// A throw-away home and root whose autostart folders are the default ones,
// a desktop named GNOME and a PATH of /usr/bin and /bin (under the root).
struct AutostartEnv {
  testsupport::TestEnv env;
  testsupport::AutostartDefaults defaults;

  std::string user(const std::string& file) const { return env.inHome(".config/autostart/" + file); }
  std::string system(const std::string& file) const { return env.inRoot("/etc/xdg/autostart/" + file); }
  // Takes a full path, as user and system return, not a bare name. The header is fixed, so tests
  // that need another type or group call fixtures::writeFile themselves.
  void entry(const std::string& file, const std::string& body) const {
    fixtures::writeFile(file, "[Desktop Entry]\nType=Application\n" + body);
  }
  void program(const std::string& logical) const {
    fixtures::writeFile(env.inRoot(logical), "#!/bin/sh\n");
    ::chmod(env.inRoot(logical).c_str(), 0755);
  }
};

std::vector<LoginApp> apps(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<LoginApp> out;
  for (const auto& [name, path] : list) out.push_back(LoginApp{name, path});
  return out;
}

TEST(LoginItems, ListsTheAutostartEntriesThatStartAtLogin) {
  AutostartEnv a;
  a.program("/usr/bin/found-tool");
  // Names: Name[fr] first, then Name, then the file name.
  a.entry(a.user("a-names.desktop"), "Name=Nom\nName[fr]=Nom français\nExec=/opt/a\n");
  a.entry(a.user("b-plain.desktop"), "Name=Simple\nExec=/opt/b --flag\n");
  a.entry(a.user("c-file.desktop"), "Exec=/opt/c\n");
  // Exec with quotes, escapes and field codes.
  a.entry(a.user("d-quoted.desktop"),
          "Name=Guillemets\nExec=\"/opt/My App/run \\\\\"x\\\\\"\" %U\n");
  // The program is the first word left once field codes are dropped, and %% stands for one %,
  // which gives /opt/e%1.
  a.entry(a.user("e-codes.desktop"), "Name=Codes\nExec=%U /opt/e%%1 %f\n");
  // The \s escape is decoded before Exec is split into words, so the path ends at /opt/with and
  // the rest becomes an argument.
  a.entry(a.user("f-escape.desktop"), "Name=Échappé\\sici\nExec=/opt/with\\sspace\n");
  // A program inside a bundle is the bundle.
  a.entry(a.user("g-bundle.desktop"), "Name=Paquet\nExec=/Applications/Tool.app/Contents/MacOS/Tool -x\n");
  // Bare names: found along PATH, or left bare.
  a.entry(a.user("h-found.desktop"), "Name=Trouvé\nExec=found-tool --start\n");
  a.entry(a.user("i-bare.desktop"), "Name=Absent\nExec=nowhere-tool\n");
  // Entries that do not start.
  a.entry(a.user("j-hidden.desktop"), "Name=Caché\nHidden=true\nExec=/opt/j\n");
  a.entry(a.user("k-gnome-off.desktop"), "Name=Éteint\nX-GNOME-Autostart-enabled=false\nExec=/opt/k\n");
  a.entry(a.user("l-only-kde.desktop"), "Name=KDE\nOnlyShowIn=KDE;XFCE;\nExec=/opt/l\n");
  // One match in the list is enough: GNOME is there, so this entry stays while the KDE;XFCE one
  // above goes.
  a.entry(a.user("m-only-gnome.desktop"), "Name=GNOME seul\nOnlyShowIn=KDE;GNOME;\nExec=/opt/m\n");
  a.entry(a.user("n-not-gnome.desktop"), "Name=Pas GNOME\nNotShowIn=GNOME;\nExec=/opt/n\n");
  a.entry(a.user("o-no-exec.desktop"), "Name=Sans Exec\n");
  a.entry(a.user("p-empty-exec.desktop"), "Name=Exec vide\nExec=%U\n");
  fixtures::writeFile(a.user("q-link.desktop"), "[Desktop Entry]\nType=Link\nName=Lien\nExec=/opt/q\n");
  fixtures::writeFile(a.user("r-other-group.desktop"), "[Other]\nType=Application\nExec=/opt/r\n");
  // Noise before the group, a line without an equals sign and one with an empty key are passed
  // over; the entry still counts.
  fixtures::writeFile(a.user("s-garbage.desktop"), "\xff\xfe garbage\n[Desktop Entry]\nnot a line\n=x\nType=Application\nName=Bruit\nExec=/opt/s\n");
  // Oversized and non-regular entries are skipped.
  a.entry(a.user("t-huge.desktop"), "Name=Énorme\nExec=/opt/t\n#" + std::string(70 * 1024, 'x') + "\n");
  fixtures::makeDir(a.user("u-folder.desktop"));
  // A plain open for reading would block on a pipe that has no writer, so the file type has to be
  // checked first.
  ASSERT_EQ(::mkfifo(a.user("v-fifo.desktop").c_str(), 0600), 0);
  a.entry(a.user("w-not-desktop.txt"), "Name=Texte\nExec=/opt/w\n");
  // A user entry hides the system entry of the same file name; system entries count.
  a.entry(a.system("b-plain.desktop"), "Name=Système caché\nExec=/opt/sys-b\n");
  // A user entry that does not start still masks its system twin, even when it is oversized or not
  // a regular file, as the t-huge and v-fifo pairs below show.
  a.entry(a.system("j-hidden.desktop"), "Name=Système masqué\nExec=/opt/sys-j\n");
  a.entry(a.system("x-system.desktop"), "Name=Système\nExec=/usr/bin/sys-x\n");
  a.entry(a.system("t-huge.desktop"), "Name=Sous l'énorme\nExec=/opt/under-t\n");
  a.entry(a.system("v-fifo.desktop"), "Name=Sous le tube\nExec=/opt/under-v\n");

  // Rows follow the file names. In the quoted row, the doubled backslashes of the file become
  // single ones, then each escaped quote inside the quoted argument becomes a plain quote.
  const std::vector<LoginApp> expected = apps({
      {"Nom français", "/opt/a"},
      {"Simple", "/opt/b"},
      {"c-file", "/opt/c"},
      {"Guillemets", "/opt/My App/run \"x\""},
      {"Codes", "/opt/e%1"},
      {"Échappé ici", "/opt/with"},
      {"Paquet", "/Applications/Tool.app"},
      {"Trouvé", "/usr/bin/found-tool"},
      {"Absent", "nowhere-tool"},
      {"GNOME seul", "/opt/m"},
      {"Bruit", "/opt/s"},
      {"Système", "/usr/bin/sys-x"},
  });
  EXPECT_EQ(LoginItems::list(), expected);
  EXPECT_FALSE(platform::autostart::programExists("nowhere-tool"));
  EXPECT_TRUE(platform::autostart::programExists("/usr/bin/found-tool"));
  // Listed above all the same: an entry is shown even if its program does not exist.
  EXPECT_FALSE(platform::autostart::programExists("/opt/a"));
}

TEST(LoginItems, FoldersFromTheEnvironment) {
  AutostartEnv a;
  ScopedEnv config("XDG_CONFIG_HOME", a.env.inHome("conf"));
  ScopedEnv dirs("XDG_CONFIG_DIRS", std::string("/first:/second"));
  a.entry(a.env.inHome("conf/autostart/one.desktop"), "Name=Un\nExec=/opt/1\n");
  a.entry(a.env.inRoot("/first/autostart/two.desktop"), "Name=Deux\nExec=/opt/2\n");
  // /first comes earlier in XDG_CONFIG_DIRS, so its two.desktop wins and this one is masked.
  a.entry(a.env.inRoot("/second/autostart/two.desktop"), "Name=Deux bis\nExec=/opt/2b\n");
  a.entry(a.env.inRoot("/second/autostart/three.desktop"), "Name=Trois\nExec=/opt/3\n");
  a.entry(a.system("ignored.desktop"), "Name=Ignoré\nExec=/opt/i\n");
  // The order is that of the file names (one, three, two), not of the folders. ignored.desktop
  // sits in the default system folder, which the variable replaces.
  EXPECT_EQ(LoginItems::list(), apps({{"Un", "/opt/1"}, {"Trois", "/opt/3"}, {"Deux", "/opt/2"}}));
}

TEST(LoginItems, RemovalAndItsJournal) {
  AutostartEnv a;
  // A user entry that is a link: the link goes, its target stays.
  a.entry(a.env.inHome("kept/target.desktop"), "Name=Lié\nExec=/opt/linked\n");
  fixtures::makeLink(a.env.inHome("kept/target.desktop"), a.user("linked.desktop"));
  // Two entries sharing a name.
  a.entry(a.user("twin1.desktop"), "Name=Jumeau\nExec=/opt/twin1\n");
  a.entry(a.user("twin2.desktop"), "Name=Jumeau\nExec=/opt/twin2\n");
  // A system entry.
  a.entry(a.system("sys.desktop"), "Name=Système\nExec=/opt/sys\n");
  a.entry(a.user("locked.desktop"), "Name=Verrou\nExec=/opt/locked\n");

  struct Case {
    LoginApp app;
    bool ok;
    std::string error;
  };
  // Order matters: the journal lines are compared with these rows by index. The twins share a
  // name, so the path picks the file, and a known name with an unknown path removes nothing.
  const Case cases[] = {
      {{"Lié", "/opt/linked"}, true, ""},
      {{"Jumeau", "/opt/twin2"}, true, ""},
      {{"Système", "/opt/sys"}, true, ""},
      {{"Fantôme", "/opt/none"}, false, "Le fichier n’existe pas."},
      {{"Jumeau", "/opt/other"}, false, "Le fichier n’existe pas."},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginItems::remove(c.app), c.ok) << c.app.name;
  {
    // The fault lasts for this block only, so the checks below reach the files normally.
    testsupport::FaultGuard fault({a.user("locked.desktop")}, EACCES);
    EXPECT_FALSE(LoginItems::remove({"Verrou", "/opt/locked"}));
  }

  EXPECT_TRUE(fixtures::exists(a.env.inHome("kept/target.desktop")));
  EXPECT_FALSE(fixtures::exists(a.user("linked.desktop")));
  EXPECT_TRUE(fixtures::exists(a.system("sys.desktop")));
  EXPECT_NE(fixtures::readFile(a.user("sys.desktop")).find("Hidden=true"), std::string::npos);
  EXPECT_EQ(LoginItems::list(), apps({{"Verrou", "/opt/locked"}, {"Jumeau", "/opt/twin1"}}));

  const std::vector<nlohmann::json> lines = testsupport::journalEvents("login_item_removed");
  // Failed removals are journaled too; the extra line is the locked entry's.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[i]["name"], cases[i].app.name);
    EXPECT_EQ(lines[i]["path"], cases[i].app.path);
    EXPECT_EQ(lines[i]["error"], cases[i].error);
  }
  EXPECT_EQ(lines.back()["error"], "Vous n’avez pas l’autorisation d’accéder à cet élément.");
}

TEST(LoginItems, HidingFailsWhenTheUserFolderCannotBeWritten) {
  AutostartEnv a;
  a.entry(a.system("sys.desktop"), "Name=Système\nExec=/opt/sys\n");
  // A plain file stands where the user's autostart folder should be, so the hiding file cannot be
  // created and the system entry stays listed.
  fixtures::writeFile(a.env.inHome(".config/autostart"), "not a folder");
  EXPECT_FALSE(LoginItems::remove({"Système", "/opt/sys"}));
  const auto lines = testsupport::journalEvents("login_item_removed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["error"], "Un élément du chemin n’est pas un dossier.");
  EXPECT_EQ(LoginItems::list().size(), 1u);
}

TEST(LoginItems, EqualityAndHashingUseNameAndPath) {
  const LoginApp a{"Nom", "/a"}, b{"Nom", "/b"}, c{"Nom", "/a"};
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
  // The id does not depend on the path, so entries that share a name share it without being equal.
  EXPECT_EQ(a.id(), b.id());
  EXPECT_EQ(std::hash<LoginApp>{}(a), std::hash<LoginApp>{}(c));
}

}  // namespace
