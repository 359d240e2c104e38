// The protection screen: the trust card, the launch items with their risk,
// and the confirmed removal of one.
#include <QMessageBox>
#include <QPushButton>

#include "AppsScreensFixture.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/ProtectionView.hpp"

namespace {

using appstest::uuid;

// Shows the protection screen over a Store whose fake services return the launch items and trust
// results a test puts in fakes. The usual order is to fill fakes, call scanned() to build the
// Store and finish one scan, then open the view in a window and look for its texts, badges and
// buttons. The view draws what the Store already holds, so only the test about appearing calls
// appeared(). Behind the screen, rec counts the service calls and fakes->batches keeps what was
// sent for removal.
class ProtectionViewTest : public appstest::ScreenTest {
 protected:
  // n gives both the id and the label, so item(1, ...) carries "com.example.item1", the text that
  // tests look for. Items in one list take different numbers to keep their ids apart. Without a
  // signer the card of a suspicious item reads "Pas de signature valide".
  LaunchItem item(int n, const std::string& plist, LaunchItem::Risk risk, std::optional<std::string> signer = {},
                  std::optional<std::string> program = {}, std::vector<std::string> reasons = {}) {
    LaunchItem i;
    i.id = uuid(n);
    i.plist = plist;
    i.label = "com.example.item" + std::to_string(n);
    i.program = std::move(program);
    i.signer = std::move(signer);
    i.risk = risk;
    i.reasons = std::move(reasons);
    return i;
  }

  // The bundle path is built from the name under the test's own root, so no installed application
  // is involved.
  AppTrust trust(const std::string& name, AppTrust::Level level, const std::string& detail = "Détail.") {
    return AppTrust{env.inRoot("/Applications/" + name + ".app"), name, level, detail};
  }

  // Takes its results from fakes during the awaited scan, so fakes must be filled before the call.
  // What is changed afterwards shows only after another scan.
  Store& scanned() {
    Store& s = makeStore();
    statetest::await(s.scanProtection());
    return s;
  }

  // The folder decides how a removal is described: a plist under the home folder just goes to the
  // Trash, while one in the system folder below is stopped first and needs the password.
  std::string homeAgent(const std::string& name) { return env.home() + "/Library/LaunchAgents/" + name; }
  std::string systemDaemon(const std::string& name) { return env.inRoot("/Library/LaunchDaemons/" + name); }
};

TEST_F(ProtectionViewTest, NoLaunchItemShowsOnlyTheHintEvenWithTrustResults) {
  // Even the worst trust level doesn't bring up the trust card: with no launch item the screen
  // keeps to its hint.
  fakes->trust = {trust("Keeper", AppTrust::Level::adware)};
  Store& s = scanned();
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  EXPECT_TRUE(appstest::shows(view, "Aucun élément de démarrage tiers trouvé."));
  EXPECT_TRUE(appstest::shows(view,
                              "Zelvan Clean n'est pas un antivirus : il repère les comportements douteux, il ne "
                              "connaît pas les logiciels malveillants par leur nom."));
  EXPECT_FALSE(appstest::shows(view, "Tes applis"));
  EXPECT_FALSE(appstest::shows(view, "Ce qui se lance au démarrage"));
  EXPECT_TRUE(uitest::pictures(window.get(), "protection", "empty").empty());
}

TEST_F(ProtectionViewTest, LaunchItemsWithoutTrustResultsStartWithTheTitle) {
  // The trust results stay empty here, the reverse of the test above, so the trust card is left
  // out but the list is shown.
  fakes->launchItems = {item(1, homeAgent("a.plist"), LaunchItem::Risk::unknown)};
  Store& s = scanned();
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  EXPECT_FALSE(appstest::shows(view, "Tes applis"));
  EXPECT_TRUE(appstest::shows(view, "Ce qui se lance au démarrage"));
  EXPECT_TRUE(appstest::shows(view, "com.example.item1"));
}

TEST_F(ProtectionViewTest, AllValidatedShowsTheSentenceAndNoRow) {
  // A launch item has to be present, or the screen would show only its empty hint and no trust
  // card.
  fakes->launchItems = {item(1, homeAgent("a.plist"), LaunchItem::Risk::ok, "Zelvan Clean (toi)")};
  fakes->trust = {trust("Pages", AppTrust::Level::apple), trust("Numbers", AppTrust::Level::apple)};
  Store& s = scanned();
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  EXPECT_TRUE(appstest::shows(view, "2 sur 2 validées par Apple"));
  EXPECT_TRUE(appstest::shows(view,
                              "Toutes tes applis sont vérifiées par Apple et aucun logiciel publicitaire connu "
                              "n'est installé."));
  // Validated applications are counted in the sentence but get no row or badge of their own.
  EXPECT_FALSE(appstest::shows(view, "Pages"));
  EXPECT_TRUE(view->findChildren<QLabel*>(QStringLiteral("trustBadge")).isEmpty());
}

TEST_F(ProtectionViewTest, EachTrustLevelHasItsBadgeAndOnlyAdwareAndUnsignedOfferTheUninstaller) {
  struct Case {
    AppTrust::Level level;
    const char* badge;
    ui::Named color;
    bool uninstall;
  } cases[] = {
      {AppTrust::Level::adware, "Logiciel publicitaire connu", ui::Named::red, true},
      {AppTrust::Level::unsigned_, "Non signée", ui::Named::red, true},
      {AppTrust::Level::local, "Signature locale", ui::Named::yellow, false},
      {AppTrust::Level::signed_, "Signée, non validée par Apple", ui::Named::orange, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badge);
    fakes->launchItems = {item(1, homeAgent("a.plist"), LaunchItem::Risk::ok)};
    // The Apple application makes the count 1 of 2 and adds no badge, so the single badge found
    // below belongs to the case under test. The ampersand in the name must reach the screen as
    // written.
    fakes->trust = {trust("Odd & Co", c.level, "Pourquoi."), trust("Pages", AppTrust::Level::apple)};
    Store& s = scanned();
    auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
    EXPECT_TRUE(appstest::shows(view, "1 sur 2 validées par Apple"));
    EXPECT_TRUE(appstest::shows(view, "Odd & Co"));
    EXPECT_TRUE(appstest::shows(view, "Pourquoi."));
    auto badges = view->findChildren<QLabel*>(QStringLiteral("trustBadge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->text().toStdString(), c.badge);
    // The colour is looked for as its hex name inside the badge's style sheet, so a style sheet
    // that writes it in another form would fail here.
    EXPECT_TRUE(badges[0]->styleSheet().contains(ui::theme::named(c.color).name()));
    auto* uninstall = appstest::button(view, QStringLiteral("Désinstaller…"));
    EXPECT_EQ(uninstall != nullptr, c.uninstall);
    if (uninstall != nullptr) {
      uninstall->click();
      // The button leads to the applications section; nothing is uninstalled from this screen.
      EXPECT_EQ(s.section(), Section::apps);
    }
  }
}

TEST_F(ProtectionViewTest, LaunchItemCardsFollowTheirRisk) {
  // One item for each risk. The first is in the system folder and has no signer, the second is in
  // the home folder and signed, the third is the user's own and gets no removal button.
  fakes->launchItems = {
      item(1, systemDaemon("bad.plist"), LaunchItem::Risk::suspicious, std::nullopt, "/tmp/x/run",
           {"Programme introuvable.", "Emplacement douteux."}),
      item(2, homeAgent("maybe.plist"), LaunchItem::Risk::unknown, "Example Corp"),
      item(3, homeAgent("mine.plist"), LaunchItem::Risk::ok, "Zelvan Clean (toi)", "Zelvan Clean",
           {"Nettoyage automatique de Zelvan Clean, activé par toi."}),
  };
  Store& s = scanned();
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  EXPECT_TRUE(appstest::shows(view, "Pas de signature valide"));
  EXPECT_TRUE(appstest::shows(view, "Signé par Example Corp"));
  EXPECT_TRUE(appstest::shows(view, "/tmp/x/run"));
  EXPECT_TRUE(appstest::shows(view, "• Programme introuvable."));
  EXPECT_TRUE(appstest::shows(view, "• Emplacement douteux."));
  // "Retirer" on the two doubtful items only, with the help of their road.
  auto removes = view->findChildren<QPushButton*>(QStringLiteral("removeLaunchItem"));
  ASSERT_EQ(removes.size(), 2);
  // The buttons come in the order of the items, so index 0 is the system daemon and index 1 the
  // home agent.
  EXPECT_EQ(removes[0]->toolTip(),
            QStringLiteral("Élément système : arrêté puis rangé dans ta Corbeille, avec ton mot de passe"));
  EXPECT_EQ(removes[1]->toolTip(), QStringLiteral("Envoie le fichier de lancement à la Corbeille"));
  EXPECT_TRUE(uitest::pictures(window.get(), "protection", "items").empty());
}

TEST_F(ProtectionViewTest, RemovalAsksFirstCancelClearsAndConfirmDisables) {
  fakes->launchItems = {item(1, homeAgent("maybe.plist"), LaunchItem::Risk::unknown)};
  // The fake removal reports one item moved.
  fakes->clean.moved = 1;
  Store& s = scanned();
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);

  view->findChildren<QPushButton*>(QStringLiteral("removeLaunchItem")).front()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->informativeText(), QStringLiteral("Le fichier de lancement « com.example.item1 » part à la Corbeille. "
                                                   "Il ne se lancera plus au prochain démarrage."));
  // The view remembers the item for as long as the question is open.
  ASSERT_TRUE(view->pending().has_value());
  EXPECT_TRUE(uitest::pictures(window.get(), "protection", "confirm").empty());
  // Escape counts as cancelling. Pending events are run before the checks, so that a removal
  // started by mistake would have a chance to show.
  uitest::pressEscape(box);
  uitest::settle();
  EXPECT_FALSE(view->pending().has_value());
  EXPECT_EQ(rec->count("trash"), 0u);

  // The button is looked up again, so the test doesn't depend on the earlier widget still being
  // there.
  view->findChildren<QPushButton*>(QStringLiteral("removeLaunchItem")).front()->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Envoyer à la Corbeille")));
  // The first scan came from scanned(); the second follows the removal and shows that the list was
  // read again.
  statetest::awaitCalls(rec, "scanLaunchItems", 2);
  uitest::settle();
  ASSERT_EQ(fakes->batches.size(), 1u);
  // What goes to the Trash is the launch file itself, not the program it starts.
  EXPECT_EQ(fakes->batches[0].front().path, homeAgent("maybe.plist"));
  EXPECT_FALSE(view->pending().has_value());
}

TEST_F(ProtectionViewTest, AppearingScansOnlyWhenNoItemIsOnHand) {
  // Built without scanned(), so the Store begins with no item on hand.
  Store& s = makeStore();
  {
    auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
    // Opening the window alone scans nothing; appeared() is what starts it.
    EXPECT_EQ(rec->count("scanLaunchItems"), 0u);
    view->appeared();
    statetest::waitFor([&] { return !s.scanningProtection(); });
    EXPECT_EQ(rec->count("scanLaunchItems"), 1u);
    // Still nothing found: the next showing scans again.
    fakes->launchItems = {item(1, homeAgent("a.plist"), LaunchItem::Risk::unknown)};
    view->appeared();
    statetest::waitFor([&] { return !s.scanningProtection(); });
    EXPECT_EQ(rec->count("scanLaunchItems"), 2u);
  }
  // A new view on the same Store: the item found by the second scan is kept there, not in the
  // closed view, so appearing again leaves the count at 2.
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  view->appeared();
  // There is no scan to wait for, so events are run to give an unwanted one time to start.
  uitest::settle();
  EXPECT_EQ(rec->count("scanLaunchItems"), 2u);
}

TEST_F(ProtectionViewTest, ScanningKeepsTheListAndMakesTheButtonBusy) {
  // The long path and the long reason put the card's layout to the test in the picture.
  fakes->launchItems = {item(1, homeAgent("a.plist"), LaunchItem::Risk::suspicious, std::nullopt,
                             "/Users/someone/Library/Application Support/Very Long Vendor Name/Helpers/"
                             "helper-with-a-long-name.app/Contents/MacOS/helper-with-a-long-name",
                             {"Le programme n'a pas de signature valide et se trouve dans un dossier où un "
                              "logiciel douteux se cache souvent."})};
  fakes->trust = {trust("Keeper", AppTrust::Level::adware, "Connu pour afficher des publicités."),
                  trust("Homemade", AppTrust::Level::local, "Signée sur cet ordinateur."),
                  trust("Pages", AppTrust::Level::apple)};
  Store& s = scanned();
  // Set only after scanned() has finished, because a gate in place earlier would leave that first
  // scan waiting forever.
  auto gate = statetest::hold(fakes, "scanLaunchItems");
  auto [window, view] = appstest::inWindow<ui::ProtectionView>(s);
  // The scan is started on the Store, not through the button, and the button must still turn busy.
  auto running = s.scanProtection();
  EXPECT_TRUE(view->scanButton()->busy());
  EXPECT_TRUE(appstest::shows(view, "Tes applis"));
  EXPECT_TRUE(uitest::pictures(window.get(), "protection", "scanning").empty());
  gate->open();
  // The future is awaited before the last check, since opening the gate only lets the scan go on.
  statetest::await(running);
  EXPECT_FALSE(view->scanButton()->busy());
}

}  // namespace
