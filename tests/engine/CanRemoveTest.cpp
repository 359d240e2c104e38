/*
 * Checks which paths Safety::canRemove lets the program delete, and how Safety::shellQuote
 * prepares text for a shell. Each test builds a throw-away home and system root, fills them with
 * bundles, files and links, then compares the verdicts with expected ones. One test goes through
 * hand-written cases, another through the rule tables themselves, so entries added there are
 * covered too. The verdicts depend on HOME and on what is on the disk, so the folders must be set
 * up before the question is asked.
 */
#include "engine/Safety.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tells place() which folder a case's path starts from.
enum class Where { Home, Root, Absolute };

// One row of the rule: a path and the verdict expected for it.
struct Case {
  const char* what;
  Where where;
  std::string path;  // relative to the home, or an absolute system path
  bool allowed;
};

// Turns a row into the full path handed to canRemove. An empty path under Home stands for the home
// itself, and an absolute path is passed on unchanged.
std::string place(const testsupport::TestEnv& env, const Case& c) {
  switch (c.where) {
    case Where::Home:
      return c.path.empty() ? env.home() : env.inHome(c.path);
    case Where::Root:
      return env.inRoot(c.path);
    case Where::Absolute:
      break;
  }
  return c.path;
}

// A fresh file in the temporary folder, outside the throw-away home.
struct TempFile {
  std::string path;
  TempFile() {
    // mkstemp writes the chosen name over the six X, so it needs a string it can modify.
    std::string tmpl = "/tmp/zelvan-canremove-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    // When the file cannot be created, path stays empty; the test asserts on that and the
    // destructor then has nothing to remove.
    if (fd >= 0) {
      // Only the name is needed, so the descriptor is closed at once while the file stays until
      // the destructor.
      close(fd);
      path = tmpl;
    }
  }
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

// Everything on the disk is prepared first and the rows are judged afterwards, so a row can rely
// on any bundle or link made above it.
TEST(CanRemove, TheRuleOnHomeAndSystemPaths) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  TempFile temp;
  ASSERT_FALSE(temp.path.empty());

  // Bundles under the throw-away system root, seen as /Applications/...
  const std::string apps = env.inRoot("/Applications");
  // The identifier decides for applications: com.apple.Safari is refused, com.example.editor is
  // allowed.
  fixtures::makeBundle(apps + "/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}});
  fixtures::makeBundle(apps + "/Notes Binary.app", {{"CFBundleIdentifier", "com.apple.Notes"}}, true);
  fixtures::makeBundle(apps + "/Editor.app", {{"CFBundleIdentifier", "com.example.editor"}});
  fixtures::makeBundle(apps + "/NoId.app", {{"CFBundleName", "Sans identifiant"}});
  // The Apple prefix includes the final dot, so plain "com.apple" does not count as Apple and this
  // bundle may go.
  fixtures::makeBundle(apps + "/Almost.app", {{"CFBundleIdentifier", "com.apple"}});
  // An application may sit one folder below /Applications. Editeur X/Appli X.app is accepted,
  // while Editeur X/Sous/Appli X.app, two folders down, is refused.
  fixtures::makeBundle(apps + "/Editeur X/Appli X.app", {{"CFBundleIdentifier", "com.editeur.appli"}});
  fixtures::makeBundle(apps + "/Editeur X/Sans Id.app", {});
  fixtures::makeBundle(apps + "/Editeur X/Pages.app", {{"CFBundleIdentifier", "com.apple.iWork.Pages"}});
  fixtures::makeBundle(apps + "/Editeur X/Sous/Appli X.app", {{"CFBundleIdentifier", "com.editeur.sous"}});
  // Both bundles within Outer.app have harmless identifiers, so it is their place inside another
  // bundle that gets them refused.
  fixtures::makeBundle(apps + "/Outer.app/Inner.app", {{"CFBundleIdentifier", "com.example.inner"}});
  fixtures::makeBundle(apps + "/Outer.app/Contents/Helpers/Helper.app",
                       {{"CFBundleIdentifier", "com.example.helper"}});
  // The suffix is compared with its case: ".APP" does not make an application that may be removed.
  fixtures::makeBundle(apps + "/Upper.APP", {{"CFBundleIdentifier", "com.example.upper"}});
  fixtures::makeBundle(env.inRoot("/opt/Tool.app"), {{"CFBundleIdentifier", "com.example.tool"}});
  fixtures::makeFile(env.inRoot("/System/Library/x"), 10);

  // Links inside the home are judged by their targets.
  fixtures::makeFile(env.inHome("Documents/letter.txt"), 10);
  fixtures::makeLink("/usr", env.inHome("Library/Caches/to-usr"));
  fixtures::makeLink(env.inHome("Documents"), env.inHome("Library/Caches/to-documents"));
  fixtures::makeLink(env.inHome("Documents/letter.txt"), env.inHome("Library/Caches/to-letter"));
  fixtures::makeDir(env.inHome("Library/Keychains"));
  fixtures::makeLink(env.inHome("Library/Keychains"), env.inHome("Library/Caches/to-keychains"));
  // The target lies in the forbidden Mail tree but does not exist. Deleting the path can then only
  // take the link away, so the verdict is yes.
  fixtures::makeLink(env.inHome("Library/Mail/gone"), env.inHome("Library/Caches/dangling"));
  // The target is created on the next line; only its state when canRemove is called matters.
  fixtures::makeLink(env.inHome("Library/Caches/real"), env.inHome("Library/Caches/to-cache"));
  fixtures::makeDir(env.inHome("Library/Caches/real"));
  // The link sits in the home but leads to an Apple bundle, and is refused like the bundle itself.
  fixtures::makeLink(apps + "/Safari.app", env.inHome("Applications/Safari link.app"));

  // Two kinds of protection meet in the home. A standard folder protects only itself: Documents is
  // refused, Documents/letter.txt is allowed. A forbidden tree also protects what lies below:
  // Library/Keychains and its login file are both refused. Names are compared whole and with their
  // case, so Library/Keychains-old and "library" are allowed. Dot-dot is worked out first:
  // Library/Caches/../Keychains/x counts as Library/Keychains/x. Outside the home, only
  // applications in the permitted places can pass.
  const std::vector<Case> cases = {
      // Inside the home: the standard folders themselves, the forbidden trees.
      {"the home itself", Where::Home, "", false},
      {"Documents", Where::Home, "Documents", false},
      {"a file in Documents", Where::Home, "Documents/letter.txt", true},
      {"Library", Where::Home, "Library", false},
      {"keychain", Where::Home, "Library/Keychains/login.keychain-db", false},
      {"Keychains itself", Where::Home, "Library/Keychains", false},
      {"iCloud Drive", Where::Home, "Library/Mobile Documents/x", false},
      {"cookies", Where::Home, "Library/Cookies/x", false},
      {"messages", Where::Home, "Library/Messages/chat.db", false},
      {"mail deep", Where::Home, "Library/Mail/V10/a/b/c", false},
      {"photo library", Where::Home, "Pictures/Photos Library.photoslibrary", false},
      {"inside the photo library", Where::Home, "Pictures/Photos Library.photoslibrary/x", false},
      {"a cache", Where::Home, "Library/Caches/com.example.test", true},
      {"Caches itself", Where::Home, "Library/Caches", false},
      {"Keychains-old", Where::Home, "Library/Keychains-old", true},
      {"Mailbox beside Mail", Where::Home, "Library/Mailbox", true},
      {"DerivedData itself", Where::Home, "Library/Developer/Xcode/DerivedData", false},
      {"a DerivedData project", Where::Home, "Library/Developer/Xcode/DerivedData/App-abc", true},
      {"simulator caches", Where::Home, "Library/Developer/CoreSimulator/Caches", false},
      {"the Trash", Where::Home, ".Trash", false},
      {"in the Trash", Where::Home, ".Trash/old.txt", true},
      {"missing path judged by text", Where::Home, "Library/Caches/none/deeper", true},
      {"missing path in a tree", Where::Home, "Library/Keychains/none", false},
      {"dot-dot into a tree", Where::Home, "Library/Caches/../Keychains/x", false},
      {"dot-dot onto Library", Where::Home, "Library/Caches/..", false},
      {"trailing slash", Where::Home, "Documents/", false},
      {"case differs", Where::Home, "library", true},
      // Links inside the home.
      {"link into /usr", Where::Home, "Library/Caches/to-usr", false},
      {"link to Documents", Where::Home, "Library/Caches/to-documents", false},
      {"link to a file in Documents", Where::Home, "Library/Caches/to-letter", true},
      {"link to the keychains", Where::Home, "Library/Caches/to-keychains", false},
      {"link to a cache folder", Where::Home, "Library/Caches/to-cache", true},
      {"dangling link (only the link goes)", Where::Home, "Library/Caches/dangling", true},
      {"link to Safari", Where::Home, "Applications/Safari link.app", false},
      // Outside the home.
      {"/System/Library/x", Where::Absolute, "/System/Library/x", false},
      {"/usr", Where::Absolute, "/usr", false},
      {"a file in /tmp", Where::Absolute, temp.path, false},
      {"/System/Library/x under the root", Where::Root, "/System/Library/x", false},
      {"Apple application", Where::Root, "/Applications/Safari.app", false},
      {"Apple application, binary list", Where::Root, "/Applications/Notes Binary.app", false},
      {"other application", Where::Root, "/Applications/Editor.app", true},
      {"application without identifier", Where::Root, "/Applications/NoId.app", true},
      {"identifier com.apple without dot", Where::Root, "/Applications/Almost.app", true},
      {"missing application", Where::Root, "/Applications/Gone.app", true},
      {"application with trailing slash", Where::Root, "/Applications/Editor.app/", true},
      {"in a vendor folder", Where::Root, "/Applications/Editeur X/Appli X.app", true},
      {"in a vendor folder, no identifier", Where::Root, "/Applications/Editeur X/Sans Id.app", true},
      {"in a vendor folder, Apple", Where::Root, "/Applications/Editeur X/Pages.app", false},
      {"two vendor levels", Where::Root, "/Applications/Editeur X/Sous/Appli X.app", false},
      {"the vendor folder", Where::Root, "/Applications/Editeur X", false},
      {"the Applications folder", Where::Root, "/Applications", false},
      {"bundle inside a bundle", Where::Root, "/Applications/Outer.app/Inner.app", false},
      {"helper deep in a bundle", Where::Root, "/Applications/Outer.app/Contents/Helpers/Helper.app",
       false},
      {"upper-case suffix", Where::Root, "/Applications/Upper.APP", false},
      {"application outside /Applications", Where::Root, "/opt/Tool.app", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Safety::canRemove(place(env, c)), c.allowed) << c.what << ": " << place(env, c);
  }
}

// Runs over the tables used by the rule, so a new entry is tested without a new row.
TEST(CanRemove, EveryStandardFolderAndTreeOfTheTables) {
  testsupport::TestEnv env;
  const std::string home = Safety::home();
  // The paths below are built from Safety::home(), so it must be the throw-away home.
  EXPECT_EQ(home, env.home());
  for (std::string_view folder : Safety::protectedHomeFolders) {
    // The empty entry stands for the home; joining it as usual would leave a trailing slash.
    const std::string path = folder.empty() ? home : home + "/" + std::string(folder);
    EXPECT_FALSE(Safety::canRemove(path)) << folder;
    // Protecting a folder must not block its contents. The child does not exist, so it is judged
    // by its path alone.
    EXPECT_TRUE(Safety::canRemove(path + "/child")) << folder;
  }
  for (std::string_view tree : Safety::forbiddenHomeTrees) {
    const std::string path = home + "/" + std::string(tree);
    EXPECT_FALSE(Safety::canRemove(path)) << tree;
    EXPECT_FALSE(Safety::canRemove(path + "/a/b")) << tree;
    // A tree ends at a path separator: a sibling whose name merely starts the same, such as
    // Library/Keychains-old, stays removable, and so does what lies in "Library/Keychains copy".
    EXPECT_TRUE(Safety::canRemove(path + "-old")) << tree;
    EXPECT_TRUE(Safety::canRemove(path + " copy/x")) << tree;
  }
  // The loops would still pass if entries vanished from the tables, so the first and last of each
  // are pinned here.
  EXPECT_EQ(Safety::protectedHomeFolders.front(), "");
  EXPECT_EQ(Safety::protectedHomeFolders.back(), "Library/Developer/CoreSimulator/Caches");
  EXPECT_EQ(Safety::forbiddenHomeTrees.front(), "Library/Keychains");
  EXPECT_EQ(Safety::forbiddenHomeTrees.back(), "Pictures/Photos Library.photoslibrary");
}

// Shows the strict side of the rule: when HOME is a link, even an ordinary cache folder is
// refused.
TEST(CanRemove, AHomeReachedThroughALinkPutsEveryPathOutside) {
  testsupport::TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::makeDir(env.inHome("Library/Caches/com.example.test"));
  fixtures::makeFile(env.inHome("Documents/letter.txt"), 10);
  const std::string link = env.base() + "/home-link";
  fixtures::makeLink(env.home(), link);
  // The candidate is resolved, the home only standardized: nothing matches.
  setenv("HOME", link.c_str(), 1);
  EXPECT_EQ(Safety::home(), link);
  for (const char* rel : {"Library/Caches/com.example.test", "Documents/letter.txt", "Downloads/x"}) {
    EXPECT_FALSE(Safety::canRemove(link + "/" + rel)) << rel;
    // Writing the real path directly does not help, as it is compared with the same unresolved
    // home.
    EXPECT_FALSE(Safety::canRemove(env.home() + "/" + rel)) << rel;
  }
  // Back on the real home the same cache folder is allowed, which shows that the link alone caused
  // the refusals.
  setenv("HOME", env.home().c_str(), 1);
  EXPECT_TRUE(Safety::canRemove(env.inHome("Library/Caches/com.example.test")));
}

// The quoted text must reach a shell as one word, with nothing in it expanded.
TEST(CanRemove, ShellQuoteWrapsAndEscapesSingleQuotes) {
  // Text goes between single quotes, where the shell expands nothing. A single quote cannot appear
  // there, so each one closes the quoting, adds an escaped quote and opens it again: l'outil
  // becomes 'l'\''outil'. Empty text still gives '', so the argument does not vanish from the
  // command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"/Applications/Appli X.app", "'/Applications/Appli X.app'"},
      {"l'outil", "'l'\\''outil'"},
      {"''", "''\\'''\\'''"},
      {"$(rm -rf ~) `x` \"y\" ; z", "'$(rm -rf ~) `x` \"y\" ; z'"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Safety::shellQuote(text), quoted) << text;
}
