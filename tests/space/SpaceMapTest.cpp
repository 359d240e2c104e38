/*
 * Checks two things about a disk index, a map from path to byte size: which entries make the list
 * of large items in the home, and which risk level and reason a path gets. The ranking tests fill
 * DiskIndex by hand and create no files at those paths. The risk tests put application bundles on
 * disk first, because SpaceRisk collects the installed names once and its verdict on application
 * folders depends on them. Both halves meet in the entries of SpaceMap::top(), whose risk must
 * equal what SpaceRisk::of() gives for the same path.
 */
#include "space/SpaceMap.hpp"

#include "engine/Leftovers.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/SpaceTestBase.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// 200 * 1024 * 1024 bytes, the size an item must exceed to be listed. The 64-bit type matters for
// the products below: 50 * k200MiB is 10,485,760,000, more than a 32-bit int can hold.
constexpr std::int64_t k200MiB = 209'715'200;

class SpaceMapTest : public testsupport::SpaceTestBase {};

// Thirteen entries go in and four must come out. Apart from "exact", the rejected ones are at
// least ten times as large as the largest survivor, so a filter that lets one through puts it at
// the head of the list, where the comparison shows it.
TEST_F(SpaceMapTest, TopKeepsLargeHomeItemsLargestFirst) {
  DiskIndex index;
  const std::string h = env.home();
  index.sizes[h] = 50 * k200MiB;                        // the home itself
  index.sizes[h + "/.Trash"] = 40 * k200MiB;            // the Trash
  index.sizes[h + "/Projects/.Trash"] = 40 * k200MiB;   // another Trash folder
  index.sizes[h + "/.Trash/kept"] = 3 * k200MiB;        // inside a Trash, not a Trash
  index.sizes[h + "/exact"] = k200MiB;                  // not more than 200 MiB
  index.sizes[h + "/justOver"] = k200MiB + 1;
  index.sizes[env.inRoot("/Applications/Big.app")] = 30 * k200MiB;  // outside the home
  index.sizes["/opt/elsewhere"] = 30 * k200MiB;
  index.sizes[h + "Sibling/x"] = 30 * k200MiB;  // shares the home's text, not inside it
  index.sizes[h + "/Library/Caches/c"] = 2 * k200MiB;
  index.sizes[h + "/.local/share/Trash/files"] = 40 * k200MiB;  // the desktop's Trash
  index.sizes[h + "/.local/share/Trash/info"] = 40 * k200MiB;
  index.sizes[h + "/.local/share/Trashy"] = k200MiB + 2;  // only shares its text

  // The limit of 30 is above the number of entries, so the filters and the sort alone decide the
  // result and truncation plays no part.
  const std::vector<SpaceEntry> top = SpaceMap::top(index, 30);
  std::vector<std::string> paths;
  for (const SpaceEntry& e : top) paths.push_back(e.url);
  // The sizes behind this order are 3 and 2 times 200 MiB, then 200 MiB + 2 and 200 MiB + 1. The
  // last two differ by a single byte, so a sort on rounded sizes would not be enough.
  EXPECT_EQ(paths, (std::vector<std::string>{h + "/.Trash/kept", h + "/Library/Caches/c",
                                             h + "/.local/share/Trashy", h + "/justOver"}));
  // A set drops duplicates, so its final size equals the number of entries only if no two of them
  // share an id.
  std::set<std::string> ids;
  for (const SpaceEntry& e : top) {
    // at() throws for an unknown key, so this also requires the entry's url to be an index key,
    // unchanged.
    EXPECT_EQ(e.size, index.sizes.at(e.url));
    EXPECT_EQ(e.risk, SpaceRisk::of(e.url));
    EXPECT_EQ(e.id.size(), 36u);
    ids.insert(e.id);
  }
  EXPECT_EQ(ids.size(), top.size());
  // Entry 1 is the Library/Caches item. Naming its level outright pins one real value, which the
  // comparison with SpaceRisk::of() above cannot do.
  EXPECT_EQ(top[1].risk.level, SpaceRisk::Level::safe);

  // Zero means no entries, not "no limit": four items of this index would qualify.
  EXPECT_TRUE(SpaceMap::top(index, 0).empty());
  EXPECT_TRUE(SpaceMap::top(DiskIndex{}, 30).empty());
}

TEST_F(SpaceMapTest, TopTruncatesToTheLargest) {
  DiskIndex index;
  // Each item is over the threshold and no two sizes are equal, so there is one right order. It is
  // not the text order of the names, where "item10" comes before "item2".
  for (int i = 1; i <= 45; ++i) index.sizes[env.inHome("item" + std::to_string(i))] = k200MiB + i;
  const std::vector<SpaceEntry> top = SpaceMap::top(index, 30);
  // Has to stop the test on a mismatch, since the loop below indexes 30 elements without a bounds
  // check.
  ASSERT_EQ(top.size(), 30u);
  // Counts down from the largest: top[0] is 200 MiB + 45 and top[29] is 200 MiB + 16, so item1 to
  // item15 are the ones cut off.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(top[i].size, k200MiB + 45 - i);
}

TEST_F(SpaceMapTest, LevelsHaveTheirLabelsSymbolsAndColours) {
  using L = SpaceRisk::Level;
  EXPECT_EQ(SpaceRisk::label(L::safe), "Sans risque");
  EXPECT_EQ(SpaceRisk::label(L::review), "À vérifier");
  EXPECT_EQ(SpaceRisk::label(L::keep), "Ne pas supprimer");
  EXPECT_EQ(SpaceRisk::icon(L::safe), "checkmark.shield.fill");
  EXPECT_EQ(SpaceRisk::icon(L::review), "exclamationmark.triangle.fill");
  EXPECT_EQ(SpaceRisk::icon(L::keep), "lock.fill");
  EXPECT_EQ(SpaceRisk::color(L::safe), Color::green);
  EXPECT_EQ(SpaceRisk::color(L::review), Color::orange);
  EXPECT_EQ(SpaceRisk::color(L::keep), Color::red);
  // The numbers 0, 1 and 2 run from the least to the most protected level. Reordering them would
  // change what a stored or passed number means to levelOf().
  EXPECT_EQ(SpaceRisk::levelOf(0), L::safe);
  EXPECT_EQ(SpaceRisk::levelOf(1), L::review);
  EXPECT_EQ(SpaceRisk::levelOf(2), L::keep);
  // A number just past either end gives no level instead of the nearest one, so the caller has to
  // handle the empty result.
  EXPECT_EQ(SpaceRisk::levelOf(3), std::nullopt);
  EXPECT_EQ(SpaceRisk::levelOf(-1), std::nullopt);
}

// Every rule of the risk table in order, with installed applications from
// fake bundles under the test's system root and home.
TEST_F(SpaceMapTest, RiskRuleTable) {
  // The bundles and the process must exist before the first SpaceRisk::of() call, because the
  // installed names are not collected again for later additions. "Foo Bar" is the application that
  // the "Foo" folder under Application Support is matched to.
  fixtures::makeBundle(env.inRoot("/Applications/Foo Bar.app"),
                       {{"CFBundleIdentifier", "com.foobar.mac"}});
  fixtures::makeBundle(env.inRoot("/Applications/Editor.app"),
                       {{"CFBundleIdentifier", "com.example.editor"}});
  // Lies one folder deeper than the applications that are listed, so its group container is
  // expected to look uninstalled. Runner Pro lies in the same folder but counts, because it is
  // running.
  fixtures::makeBundle(env.inRoot("/Applications/Utilities/Hidden Tool.app"), {});
  fixtures::makeBundle(env.inRoot("/System/Applications/Notes.app"), {});
  fixtures::makeBundle(env.inHome("Applications/Local Thing.app"), {});
  // A program started from inside a bundle counts as a running application.
  fixtures::FakeProcess runner(env.inRoot("/Applications/Utilities/Runner Pro.app/Contents/MacOS/Runner Pro"));
  // Without the running process, the RunnerPro case would fail for a reason that has nothing to do
  // with the rules. The process object lives until the end of the test, past the last lookup.
  ASSERT_TRUE(runner.started());

  using L = SpaceRisk::Level;
  // Reasons are compared as whole strings, so a changed accent, space or full stop in the shown
  // text fails its cases.
  const std::string photos = "Ta photothèque : tes photos et vidéos.";
  const std::string personal = "Données personnelles (messages, mails, mots de passe ou clés).";
  const std::string macos = "Données de macOS : le système s'en sert.";
  const std::string tools =
      "Outils en ligne de commande que tu as installés : tes commandes du Terminal en dépendent.";
  const std::string extensions =
      "Les extensions de ton éditeur de code : il en a besoin pour fonctionner.";
  const std::string node = "Tes versions de Node.js installées : tes projets s'en servent.";
  const std::string toolData = "Données d'outils que tu utilises (modèles, réglages, historique).";
  const std::string spotify =
      "Cache de Spotify : peut contenir ta musique téléchargée pour l'écoute hors ligne.";
  const std::string cache =
      "Cache ou fichiers temporaires : ils se recréent tout seuls. Le Nettoyage s'en occupe.";
  const std::string deps =
      "Dépendances d'un projet : « npm install » les retélécharge, mais le projet ne se lancera "
      "plus d'ici là.";
  const std::string deviceSupport =
      "Symboles de ton iPhone pour Xcode : recopiés (longuement) au prochain branchement.";
  const std::string simulators = "Simulateurs Xcode : retéléchargeables depuis Xcode.";
  // Builds the reason around the folder's name exactly as the path spells it. The folder
  // "RunnerPro" is matched to the application "Runner Pro", yet the text must say "RunnerPro", and
  // a decomposed accent must stay decomposed.
  auto appData = [](const std::string& name) {
    return "Données de « " + name +
           " », une appli installée : comptes, réglages, fichiers. La supprimer la "
           "réinitialiserait.";
  };
  const std::string uninstalled =
      "Semble appartenir à une appli désinstallée. Vérifie avant de supprimer.";
  const std::string mine = "Tes fichiers personnels : Zelvan Clean ne les supprime jamais à ta place.";
  const std::string sort = "Téléchargements ou vidéos : à trier toi-même.";
  const std::string gone = "Dossier d'une appli qui n'est plus installée.";
  const std::string unknown = "Contenu inconnu : ouvre-le pour voir avant de décider.";

  struct Case {
    std::string path;  // "~/..." under the home, else under the system root
    L level;
    std::string reason;
  };
  // The first matching rule wins, so several rows match two rules on purpose.
  // Library/Caches/com.apple.Safari is also a cache but must stop at the macOS rule with level
  // keep, and Documents/projet/node_modules must be taken as dependencies before the personal
  // files rule sees it. Moving a rule in the table can therefore change a level without any rule's
  // own test changing.
  const std::vector<Case> cases = {
      // 1: photo libraries, wherever they are
      {"~/Pictures/Photos Library.photoslibrary", L::keep, photos},
      {"~/Desktop/Old.PhotosLibrary", L::keep, photos},
      // 2: personal data
      {"~/Library/Messages", L::keep, personal},
      {"~/Library/Mail", L::keep, personal},
      {"~/Library/Keychains", L::keep, personal},
      {"~/.ssh", L::keep, personal},
      {"~/.gnupg", L::keep, personal},
      {"~/Library/Mobile Documents/x", L::keep, personal},
      {"~/Library/\u212Aeychains", L::keep, personal},  // lower-cased as text: the Kelvin sign is a k
      // 3: macOS data, by name (before the cache rule) or by folder
      {"~/Library/Application Support/com.apple.wallpaper", L::keep, macos},
      {"~/Library/Caches/com.apple.Safari", L::keep, macos},
      {"~/Library/Application Support/Apple/x", L::keep, macos},
      // 4: command-line tools
      {"~/.local/bin", L::keep, tools},
      {"~/.cargo/bin", L::keep, tools},
      {"~/go/bin", L::keep, tools},
      {"~/.bun/bin", L::keep, tools},
      // 5: editor extensions
      {"~/.vscode/extensions", L::keep, extensions},
      // 6: Node.js versions
      {"~/.nvm/versions", L::keep, node},
      // 7: tool data
      {"~/.local/share/models", L::keep, toolData},
      {"~/.docker", L::keep, toolData},
      {"~/.claude", L::keep, toolData},
      {"~/.lmstudio", L::keep, toolData},
      // 8: Spotify (before the cache rule)
      {"~/Library/Caches/com.spotify.client", L::review, spotify},
      {"~/Library/Application Support/Spotify", L::review, spotify},
      // 9: caches
      {"~/Library/Caches/x", L::safe, cache},
      {"~/.npm/_cacache", L::safe, cache},
      {"~/.cache/pip", L::safe, cache},
      {"~/.bun/install/cache", L::safe, cache},
      {"~/Library/Developer/Xcode/DerivedData", L::safe, cache},
      {"~/Library/Developer/CoreSimulator/Caches", L::safe, cache},
      {"~/Library/Logs/x", L::safe, cache},
      // 10: project dependencies (before personal files)
      {"~/Documents/projet/node_modules", L::review, deps},
      // 11, 12: Xcode device support and simulators
      {"~/Library/Developer/Xcode/iOS DeviceSupport", L::review, deviceSupport},
      {"~/Library/Developer/CoreSimulator/Devices", L::review, simulators},
      // 13: application data, installed or not
      {"~/Library/Containers/com.example.editor", L::keep, appData("com.example.editor")},
      {"~/Library/Containers/com.gone.app", L::review, uninstalled},
      {"~/Library/Application Support/ab", L::keep, appData("ab")},
      // two characters, the accent stored decomposed after its letter
      {"~/Library/Application Support/Re\u0301", L::keep, appData("Re\u0301")},
      {"~/Library/Application Support/Foo", L::keep, appData("Foo")},
      {"~/Library/Application Support/Local Thing", L::keep, appData("Local Thing")},
      {"~/Library/Group Containers/Notes", L::keep, appData("Notes")},
      {"~/Library/Application Support/RunnerPro", L::keep, appData("RunnerPro")},
      {"~/Library/Group Containers/Hidden Tool", L::review, uninstalled},
      // 14: personal files (a plain prefix test)
      {"~/Desktop/x", L::keep, mine},
      {"~/Documents-old", L::keep, mine},
      {"~/Musicproduction", L::keep, mine},
      // 15: downloads and videos
      {"~/Downloads/film.mkv", L::review, sort},
      {"~/Movies", L::review, sort},
      // 16: a Library folder of no installed application (the split folders
      // themselves included)
      {"~/Library/Zorglub", L::review, gone},
      {"~/Library/Application Support", L::review, gone},
      // 17: everything else
      {"~/Library/Foo", L::review, unknown},  // "foobar" begins with "foo"
      {"~/Projects", L::review, unknown},
      {"/Library/Whatever", L::review, unknown},
      // outside the home only the unanchored tests can match
      {"/opt/x/DerivedData", L::safe, cache},
      {"/Users/other/node_modules", L::review, deps},
      {"/Library/Caches/x", L::review, unknown},
  };
  for (const Case& c : cases) {
    // rfind with position 0 is a prefix test: "~/go/bin" becomes "go/bin" under the test home. A
    // path without "~/" goes to SpaceRisk::of() as written, which is how the rows outside the home
    // reach it.
    const std::string path = c.path.rfind("~/", 0) == 0 ? env.inHome(c.path.substr(2)) : c.path;
    const SpaceRisk risk = SpaceRisk::of(path);
    // The path printed on failure identifies the row, and EXPECT lets the remaining rows run.
    EXPECT_EQ(risk.level, c.level) << c.path;
    EXPECT_EQ(risk.reason, c.reason) << c.path;
  }
}

TEST_F(SpaceMapTest, InstalledNamesComeFromTheApplicationFoldersOnly) {
  fixtures::makeBundle(env.inRoot("/Applications/Foo Bar.app"), {});
  fixtures::makeBundle(env.inRoot("/Applications/Utilities/Hidden Tool.app"), {});
  // A plain folder without the .app ending, beside real bundles, to show that lying in
  // /Applications is not enough.
  fixtures::makeDir(env.inRoot("/Applications/NotAnApp"));
  fixtures::makeBundle(env.inRoot("/System/Applications/Notes.app"), {});
  fixtures::makeBundle(env.inHome("Applications/Local Thing.app"), {});
  const std::set<std::string>& names = SpaceRisk::installedNames();
  // Names are stored folded: the .app ending is dropped, letters are lower-cased and spaces
  // removed, so "Foo Bar.app" becomes "foobar". The three names cover the system root's two
  // application folders and the one in the home.
  for (const char* n : {"foobar", "notes", "localthing"}) EXPECT_TRUE(names.count(n)) << n;
  // "hiddentool" is a bundle one level too deep, and the other two are folders that are not
  // bundles.
  for (const char* n : {"hiddentool", "notanapp", "utilities"}) EXPECT_FALSE(names.count(n)) << n;
  // Computed once: an application installed later changes nothing until
  // the sets are built again.
  fixtures::makeBundle(env.inRoot("/Applications/Later.app"), {});
  EXPECT_FALSE(SpaceRisk::installedNames().count("later"));
  // The lookup by name has to agree with the cached set, so it must not find the new bundle by
  // going back to the disk.
  EXPECT_FALSE(SpaceRisk::appInstalled("Later"));
}

}  // namespace
