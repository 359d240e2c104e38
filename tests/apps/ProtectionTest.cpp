// Launch item rating: one table of property lists in the home and under the
// system root, with signed, unsigned, script, Homebrew, hidden, interpreter
// and FIFO programs.
#include "apps/Protection.hpp"
#include "platform/CodeSigner.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace signer = platform::codesigner;
using Risk = LaunchItem::Risk;

namespace {

// These texts are compared word for word with the reasons of a LaunchItem, so a change of wording
// in the product has to be copied here, accents included.
const char* kUnsigned = "Programme non signé par un développeur identifié.";
const char* kHidden = "Programme rangé dans un dossier caché ou temporaire.";
const char* kScript = "Script : il ne peut pas être signé, vérifie que tu l'as installé toi-même.";
const char* kBrew = "Installé par Homebrew, sans signature de développeur.";
const char* kGone = "Le programme lancé n'existe plus (reste d'une appli supprimée).";
const char* kNothing = "Aucun programme indiqué : ce fichier ne lance rien.";
const char* kShell = "Lance un script, à vérifier.";
const char* kOwn = "Nettoyage automatique de Zelvan Clean, activé par toi.";

// Nothing is escaped, so the fragments passed as body must already be valid XML.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}
// Writes string values only. Rows that need another type, such as an integer Program, spell out
// their XML by hand.
std::string key(const std::string& k, const std::string& value) {
  return "<key>" + k + "</key><string>" + value + "</string>";
}
// An empty list still writes the key with an empty array. The "nolabel" row uses that to have
// arguments present but no program in them.
std::string args(const std::vector<std::string>& items) {
  std::string s = "<key>ProgramArguments</key><array>";
  for (const auto& i : items) s += "<string>" + i + "</string>";
  return s + "</array>";
}

struct ProtectionRow {
  // Any value but "home" is handed to folderOf as an absolute path and placed under the test's
  // system root.
  const char* where;  // "home" for ~/Library/LaunchAgents, else the system folder
  // The name without its extension is also the expected label where the property list gives none:
  // "nolabel.plist" is rated as "nolabel", and the unreadable "broken" file takes its label the
  // same way.
  const char* file;
  std::string content;
  const char* label;
  // The path as the property list writes it, so "~/bin/agent" stays unexpanded and the trailing
  // space of "/bin/sh " is kept. No value means that no program could be named; an empty string
  // means that Program was present but empty, and the two lead to different reasons.
  std::optional<std::string> program;
  // The name given to the signing identity, for instance "Jane Dev", or no value where the program
  // is unsigned or does not exist.
  std::optional<std::string> signer;
  Risk risk;
  // Compared in order, so a program that is both unsigned and in a temporary place must list
  // kUnsigned before kHidden.
  std::vector<std::string> reasons;
};

class ProtectionTest : public ::testing::Test {
 protected:
  // Lays out the programs that the table points at. Content is written before signing, because a
  // signature covers the bytes present at that moment. A failed assertion here keeps the test body
  // from running on half-built fixtures.
  void SetUp() override {
    ca = signer::makeAuthority(env.base() + "/ca");
    ASSERT_TRUE(ca.ok);
    const auto apple = ca.platform("apple", {"Apple Code", "APPLE", false, false});
    const auto dev = ca.developer("dev", {"Jane Dev", "TEAM1", false, false});
    const std::string sh = env.inRoot("/bin/sh");
    fixtures::writeFile(sh, fixtures::readFile("/bin/true"));
    ASSERT_TRUE(signer::signExecutable(sh, "com.apple.sh", apple));
    // Three programs with the same content and signer, so that only their place can change the
    // rating: /opt/signed is expected to be ok, the other two suspicious.
    for (const char* p : {"/private/tmp/signed", "/tmpfiles/agent", "/opt/signed"}) {
      fixtures::writeFile(env.inRoot(p), "binary");
      ASSERT_TRUE(signer::signExecutable(env.inRoot(p), "x", dev));
    }
    // Reached through "~/bin/agent" in the table. Its signer can be found only if the tilde is
    // expanded to the test's home.
    fixtures::writeFile(env.inHome("bin/agent"), "binary");
    ASSERT_TRUE(signer::signExecutable(env.inHome("bin/agent"), "x", dev));
    // Left without a signature. Here too the place matters: the Cellar path is merely unknown,
    // with the Homebrew reason, while /usr/local/bin/bash is suspicious.
    for (const char* p : {"/private/tmp/plain", "/Users/Shared/x", "/usr/local/Cellar/x/bin/y",
                          "/usr/local/bin/bash"})
      fixtures::writeFile(env.inRoot(p), "binary");
    fixtures::writeFile(env.inHome(".local/bin/agent"), "binary");
    // Unsigned, under the Homebrew prefix and starting with "#!". The table expects the script
    // reason alone, so being a script is decided before being from Homebrew.
    fixtures::writeFile(env.inRoot("/opt/homebrew/bin/s.sh"), "#!/bin/sh\necho\n");
    // One byte is shorter than the "#!" mark. This file and the empty one below must be rated as
    // plain unsigned programs, without a read past their end.
    fixtures::writeFile(env.inRoot("/opt/one"), "#");
    fixtures::writeFile(env.inRoot("/opt/empty"), "");
    // A blocking open of a FIFO for reading waits until a writer appears, and none does here. An
    // inspection that opened it that way would hang the test instead of giving the unsigned
    // rating.
    ASSERT_EQ(::mkfifo(env.inRoot("/opt/fifo").c_str(), 0644), 0);
  }
  std::string folderOf(const char* where) {
    return std::string(where) == "home" ? env.inHome("Library/LaunchAgents") : env.inRoot(where);
  }
  testsupport::TestEnv env;
  // Declared after env because its files live under env.base(): members are destroyed in reverse
  // order, so the folder outlasts the authority.
  signer::Authority ca;
};

TEST_F(ProtectionTest, InspectRatesEachItem) {
  const char* kDaemons = "/Library/LaunchDaemons";
  const char* kAgents = "/Library/LaunchAgents";
  // The first three rows show that the program's own items are recognised before anything else is
  // judged: a missing program, a file that is no property list and an older label all stay ok. The
  // next rows cover Program against ProgramArguments. An integer Program is passed over in favour
  // of the arguments, but an empty string Program is taken as it is and counts as gone. An array
  // holding a non-string yields no program, even though its first entry is "/bin/sh".
  const std::vector<ProtectionRow> rows = {
      {"home", "com.tovarek.zelvanclean.autoclean.plist",
       plist(key("Label", "com.tovarek.zelvanclean.autoclean") + args({"/nowhere/ZelvanClean", "--autoclean"})),
       "com.tovarek.zelvanclean.autoclean", "Zelvan Clean", "Zelvan Clean (toi)", Risk::ok, {kOwn}},
      {"home", "com.tovarek.zelvanclean.broken.plist", "not a plist", "com.tovarek.zelvanclean.broken",
       "Zelvan Clean", "Zelvan Clean (toi)", Risk::ok, {kOwn}},
      {"home", "old.plist", plist(key("Label", "com.tovarek.pellor.autoclean")), "com.tovarek.pellor.autoclean",
       "Zelvan Clean", "Zelvan Clean (toi)", Risk::ok, {kOwn}},
      {kAgents, "none.plist", plist(key("Label", "a.none")), "a.none", std::nullopt, std::nullopt, Risk::unknown,
       {kNothing}},
      {kAgents, "mixed.plist",
       plist(key("Label", "a.mixed") + "<key>ProgramArguments</key><array><string>/bin/sh</string>"
                                       "<integer>1</integer></array>"),
       "a.mixed", std::nullopt, std::nullopt, Risk::unknown, {kNothing}},
      {kAgents, "nolabel.plist", plist(args({})), "nolabel", std::nullopt, std::nullopt, Risk::unknown, {kNothing}},
      {kAgents, "number.plist",
       plist(key("Label", "a.number") + "<key>Program</key><integer>3</integer>" + args({"/bin/sh", "-c", "x"})),
       "a.number", "/bin/sh", "Apple Code", Risk::unknown, {kShell}},
      {kAgents, "emptyprog.plist", plist(key("Label", "a.empty") + key("Program", "") + args({"/bin/sh"})),
       "a.empty", "", std::nullopt, Risk::unknown, {kGone}},
      {kAgents, "gone.plist", plist(key("Label", "a.gone") + key("Program", "/Applications/Gone.app/x")), "a.gone",
       "/Applications/Gone.app/x", std::nullopt, Risk::unknown, {kGone}},
      {kAgents, "blank.plist", plist(key("Label", "a.blank") + key("Program", "/bin/sh ")), "a.blank", "/bin/sh ",
       std::nullopt, Risk::unknown, {kGone}},
      {kDaemons, "tmpsigned.plist", plist(key("Label", "d.tmp") + key("Program", "/private/tmp/signed")), "d.tmp",
       "/private/tmp/signed", "Jane Dev", Risk::suspicious, {kHidden}},
      {kDaemons, "tmpplain.plist", plist(key("Label", "d.plain") + key("Program", "/private/tmp/plain")), "d.plain",
       "/private/tmp/plain", std::nullopt, Risk::suspicious, {kUnsigned, kHidden}},
      {kDaemons, "tmpfiles.plist", plist(key("Label", "d.tmpf") + key("Program", "/tmpfiles/agent")), "d.tmpf",
       "/tmpfiles/agent", "Jane Dev", Risk::suspicious, {kHidden}},
      {kDaemons, "shared.plist", plist(key("Label", "d.shared") + key("Program", "/Users/Shared/x")), "d.shared",
       "/Users/Shared/x", std::nullopt, Risk::suspicious, {kUnsigned, kHidden}},
      {"home", "local.plist", plist(key("Label", "h.local") + key("Program", "~/.local/bin/agent")), "h.local",
       "~/.local/bin/agent", std::nullopt, Risk::suspicious, {kUnsigned, kHidden}},
      // Examined at the expanded path (its signer is found) but reported as
      // written; the throw-away home lies in /tmp, a temporary place.
      {"home", "tilde.plist", plist(key("Label", "h.tilde") + args({"~/bin/agent", "--run"})), "h.tilde",
       "~/bin/agent", "Jane Dev", Risk::suspicious, {kHidden}},
      {kAgents, "signed.plist", plist(key("Label", "a.signed") + key("Program", "/opt/signed")), "a.signed",
       "/opt/signed", "Jane Dev", Risk::ok, {}},
      {kAgents, "script.plist", plist(key("Label", "a.script") + key("Program", "/opt/homebrew/bin/s.sh")),
       "a.script", "/opt/homebrew/bin/s.sh", std::nullopt, Risk::unknown, {kScript}},
      {kAgents, "cellar.plist", plist(key("Label", "a.cellar") + key("Program", "/usr/local/Cellar/x/bin/y")),
       "a.cellar", "/usr/local/Cellar/x/bin/y", std::nullopt, Risk::unknown, {kBrew}},
      {kAgents, "bash.plist", plist(key("Label", "a.bash") + key("Program", "/usr/local/bin/bash")), "a.bash",
       "/usr/local/bin/bash", std::nullopt, Risk::suspicious, {kUnsigned}},
      {kAgents, "fifo.plist", plist(key("Label", "a.fifo") + key("Program", "/opt/fifo")), "a.fifo", "/opt/fifo",
       std::nullopt, Risk::suspicious, {kUnsigned}},
      {kAgents, "one.plist", plist(key("Label", "a.one") + key("Program", "/opt/one")), "a.one", "/opt/one",
       std::nullopt, Risk::suspicious, {kUnsigned}},
      {kAgents, "emptyfile.plist", plist(key("Label", "a.emptyfile") + key("Program", "/opt/empty")), "a.emptyfile",
       "/opt/empty", std::nullopt, Risk::suspicious, {kUnsigned}},
  };
  // The files stay in place after their row, since the scan below has to find them again. Two rows
  // may therefore not share both folder and file name, or the second would overwrite the first and
  // the count would no longer match.
  for (const ProtectionRow& row : rows) {
    const std::string path = folderOf(row.where) + "/" + row.file;
    fixtures::writeFile(path, row.content);
    const LaunchItem item = ProtectionScanner::inspect(path);
    EXPECT_EQ(item.plist, path);
    EXPECT_EQ(item.label, row.label) << row.file;
    EXPECT_EQ(item.program, row.program) << row.file;
    EXPECT_EQ(item.signer, row.signer) << row.file;
    EXPECT_EQ(item.risk, row.risk) << row.file;
    EXPECT_EQ(item.reasons, row.reasons) << row.file;
  }

  // The scan: riskiest first, equal risks in folder then listing order.
  fixtures::writeFile(folderOf(kAgents) + "/ignored.PLIST", plist(key("Label", "x")));
  // The size check also shows that "ignored.PLIST" is left out: the extension is matched with its
  // case.
  const auto items = ProtectionScanner::scan();
  EXPECT_EQ(items.size(), rows.size());
  std::vector<std::string> listed;
  // The order given by readdir is not sorted and depends on the file system, so the test reads the
  // folders itself instead of assuming names in order. Nothing may be added to the folders between
  // the scan and this listing.
  for (const auto& folder : ProtectionScanner::folders()) {
    DIR* dir = ::opendir(folder.c_str());
    // Opening succeeds because the table has at least one row in each of the three folders.
    ASSERT_NE(dir, nullptr) << folder;
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // The length test comes first so that substr never starts before the beginning; it drops
      // ".", ".." and a file called just ".plist".
      if (name.size() > 6 && name.substr(name.size() - 6) == ".plist") listed.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  std::vector<std::string> expected;
  // Going through the risks outside and the listing inside keeps the listing order among equals. A
  // suspicious daemon, from the last folder, thus comes before an unknown item of the home, from
  // the first.
  for (Risk r : {Risk::suspicious, Risk::unknown, Risk::ok})
    for (const auto& p : listed)
      if (ProtectionScanner::inspect(p).risk == r) expected.push_back(p);
  std::vector<std::string> got;
  for (const auto& i : items) got.push_back(i.plist);
  EXPECT_EQ(got, expected);
}

// Fixes the numbers behind the risks, since a stored or exchanged raw value would change meaning
// if the enumerators were moved.
TEST(LaunchItemRisk, RawValuesAndOrder) {
  EXPECT_EQ(riskFromRaw(0), Risk::ok);
  EXPECT_EQ(riskFromRaw(2), Risk::suspicious);
  // A number beyond the last risk gives no value rather than the nearest risk.
  EXPECT_FALSE(riskFromRaw(3));
  // The comparison grows with the danger, which is the reverse of the order in which the scan
  // lists its items.
  EXPECT_TRUE(Risk::ok < Risk::unknown);
  EXPECT_TRUE(Risk::unknown < Risk::suspicious);
  EXPECT_EQ(riskName(Risk::unknown), "unknown");
  testsupport::TestEnv env;
  // The home folder comes first. This order settles which of two equally risky items the scan
  // lists first.
  EXPECT_EQ(ProtectionScanner::folders(),
            (std::vector<std::string>{env.inHome("Library/LaunchAgents"), env.inRoot("/Library/LaunchAgents"),
                                      env.inRoot("/Library/LaunchDaemons")}));
  // With no property list written, the scan must give an empty result and not fail.
  EXPECT_TRUE(ProtectionScanner::scan().empty());
}

}  // namespace
