// The uninstaller: the list and its search, the detail of the chosen
// application with its associated files, and the confirmed removal.
#include <QCheckBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "AppsScreensFixture.hpp"
#include "ui/foundation/ConfirmModifier.hpp"
#include "ui/screens/AppsList.hpp"
#include "ui/screens/AppsView.hpp"

namespace {

using appstest::uuid;

// Drives a real ui::AppsView over a store on fake engines, and checks what it lists, which
// associated files it offers and what a confirmed removal takes. A test fills `user`, `system` and
// `claimed`, calls loaded(), puts the view in a window and then chooses an application. That
// choice makes the view call the two lookups faked in the constructor, which answer from those
// maps and note their call in `rec`. The tests wait on these notes, then drain the workers, before
// they read the view. The outcome of a removal is read in `fakes->batches` and
// `fakes->adminLists`.
class AppsViewTest : public appstest::ScreenTest {
 protected:
  // The lookups are put in `table` here, before makeStore() puts the table in use. They capture
  // `this`, so they must have ended before the maps below are destroyed; the drain in TearDown
  // sees to that.
  AppsViewTest() {
    table.userLeftovers = [this](const std::string& id, const std::string& name,
                                 const std::vector<Leftovers::OtherApp>& others) {
      // Noted before the gate is waited on, so a test can tell that a lookup has begun while its
      // answer is still held back.
      rec->note("user " + id + "|" + name);
      // find() and not []: for a name without a gate, [] would add a null pointer and the wait
      // would go through it.
      if (auto it = userGates.find(name); it != userGates.end()) it->second->wait();
      othersSeen[name] = others;
      // A name that no test filled gets an empty list from [], which stands for an application
      // that left nothing.
      return matches(user[name]);
    };
    table.systemLeftovers = [this](const std::string& id, const std::string& name,
                                   const std::vector<Leftovers::OtherApp>&) {
      rec->note("system " + id + "|" + name);
      return matches(system[name]);
    };
    // The removal rule refuses anything named "Protected".
    table.canRemove = [](const std::string& path) { return path.find("Protected") == std::string::npos; };
  }

  // Applications in one list need different `n`: the id is built from its low 8 bits and the
  // view's selection goes by id. Without `opened` the application counts as never opened.
  InstalledApp app(int n, const std::string& name, const std::string& bundleID = "com.example.app",
                   std::optional<std::chrono::system_clock::time_point> opened = std::nullopt) {
    InstalledApp a;
    a.id = uuid(n);
    a.url = env.inRoot("/Applications/" + name + ".app");
    a.name = name;
    a.bundleID = bundleID;
    a.size = 1'200'000;
    a.lastOpened = opened;
    return a;
  }

  // A store holding `apps`, loaded.
  Store& loaded(AppList apps) {
    fakes->apps = {std::move(apps)};
    Store& s = makeStore();
    // The listing is complete before any view is built on the store. The tests wait for a store's
    // first listing as "listApps 0" and for the one that follows a removal as "listApps 1".
    statetest::await(s.loadApps());
    return s;
  }

  // Reads the model behind the list widget and not filtered(), so a test can check that both give
  // the same rows.
  std::vector<std::string> shownNames(ui::AppsView& view) {
    std::vector<std::string> out;
    auto* model = view.list()->model();
    for (int i = 0; i < model->rowCount(); ++i) out.push_back(model->index(i, 0).data().toString().toStdString());
    return out;
  }

  // Chooses `a` and returns once its associated files are in the view. A failed ASSERT leaves only
  // this helper: the calling test goes on.
  void selectAndWait(ui::AppsView& view, const InstalledApp& a) {
    // Counted before the selection because a test may choose the same application twice. The
    // second time `before` is 1 and the wait is for 2 calls; a wait for 1 would end at once on the
    // old note.
    const std::size_t before = rec->count("system " + a.bundleID + "|" + a.name);
    view.setSelection(a.id);
    ASSERT_TRUE(view.selected().has_value());
    statetest::awaitCalls(rec, "system " + a.bundleID + "|" + a.name, before + 1);
    // The note is taken when the lookup starts, so its answer is still on the way here; draining
    // lets it reach the view.
    appstest::drain();
  }

  // The engine's answer: the paths of `claimed` were found by name only and
  // another application claims them.
  std::vector<Leftovers::Match> matches(const std::vector<std::string>& paths) {
    std::vector<Leftovers::Match> out;
    for (const std::string& path : paths) {
      const bool byName = claimed.contains(path);
      // One value fills both flags, so no test here has a file found by name only that nobody else
      // claims.
      out.push_back({path, byName, byName});
    }
    return out;
  }

  // Both maps go from an application's name to full paths. The order of the paths matters:
  // related() keeps it, with the user files before the system ones.
  std::map<std::string, std::vector<std::string>> user;
  std::map<std::string, std::vector<std::string>> system;
  std::set<std::string> claimed;
  std::map<std::string, std::vector<Leftovers::OtherApp>> othersSeen;
  std::map<std::string, std::shared_ptr<statetest::Gate>> userGates;
};

// The same view goes through all the cases, so each search must replace the one before it. "y K"
// matches across the space of "safety kit", while " saf" finds nothing because no name has a space
// before those letters.
TEST_F(AppsViewTest, SearchFiltersByNameIgnoringCaseInTheStoresOrder) {
  Store& s = loaded({app(1, "Alpha"), app(2, "Safari"), app(3, "safety kit"), app(4, "Zed")});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  struct Case {
    QString search;
    std::vector<std::string> shown;
  } cases[] = {
      {"", {"Alpha", "Safari", "safety kit", "Zed"}},
      {"SAF", {"Safari", "safety kit"}},
      {"y K", {"safety kit"}},
      {" saf", {}},  // used as typed: no trimming
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    view->setSearch(c.search);
    EXPECT_EQ(shownNames(*view), c.shown) << c.search.toStdString();
    std::vector<std::string> filtered;
    for (const auto& a : view->filtered()) filtered.push_back(a.name);
    EXPECT_EQ(filtered, c.shown);
  }
}

TEST_F(AppsViewTest, RowTextsSayWhenTheApplicationWasOpened) {
  auto never = app(1, "Never");
  auto recent =
      app(2, "Recent", "x", std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000 - 3 * 86400)));
  // No list is needed here: the call puts the fixture's table in use, whose clock stands at
  // 1'800'000'000 seconds. The recent date is 3 * 86400 seconds earlier, hence the 3 days.
  makeStore();
  EXPECT_EQ(ui::lastOpenedText(never), QStringLiteral("—"));
  EXPECT_EQ(ui::lastOpenedText(recent), QStringLiteral("Ouverte il y a 3 jours"));
}

TEST_F(AppsViewTest, DetailListsTheLockedBundleThenTheFilesItLeft) {
  const std::string home = env.home();
  // The second path contains "Protected", which canRemove refuses. That leaves 2 user files and 1
  // system file in related(), and 4 check boxes once the bundle is added.
  user["Notes"] = {home + "/Library/Caches/com.example.notes", home + "/Library/Protected/notes",
                   home + "/Library/Preferences/com.example.notes.plist"};
  system["Notes"] = {env.inRoot("/Library/LaunchDaemons/com.example.notes.plist")};
  auto notes = app(1, "Notes", "com.example.notes");
  Store& s = loaded({notes});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  selectAndWait(*view, notes);

  // The user matches the removal rule allows, then every system match.
  EXPECT_EQ(view->related(), (std::vector<std::string>{home + "/Library/Caches/com.example.notes",
                                                       home + "/Library/Preferences/com.example.notes.plist",
                                                       env.inRoot("/Library/LaunchDaemons/com.example.notes.plist")}));
  QWidget* detail = view->detail();
  EXPECT_TRUE(appstest::shows(detail, "Notes"));
  EXPECT_TRUE(appstest::shows(detail, "com.example.notes"));
  EXPECT_TRUE(appstest::shows(detail, "Fichiers associés"));
  // shows() compares whole texts, so the row must hold exactly this short form, with ~ for the
  // home folder.
  EXPECT_TRUE(appstest::shows(detail, "~/Library/Caches/com.example.notes"));
  EXPECT_FALSE(appstest::shows(detail, "Aucun autre fichier trouvé."));

  auto boxes = detail->findChildren<QCheckBox*>();
  // Stops the test before the indexes below go out of range. Box 0 is the bundle, and box i + 1
  // belongs to related()[i].
  ASSERT_EQ(boxes.size(), 4);
  // The bundle: checked, locked, with its size and no lock mark even outside the home folder.
  EXPECT_TRUE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[0]->isEnabled());
  // app() gives a size of 1'200'000 bytes, written in decimal units with a comma and a no-break
  // space before the unit.
  EXPECT_TRUE(appstest::shows(detail, "1,2\u00a0Mo"));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(boxes[i]->isEnabled() && boxes[i]->isChecked());
  // Only the system item carries the orange lock and its tooltip.
  auto locks = detail->findChildren<QLabel*>(QStringLiteral("systemLock"));
  ASSERT_EQ(locks.size(), 1);
  EXPECT_EQ(locks[0]->toolTip(), QStringLiteral("Élément système : ton mot de passe sera demandé"));
  // Sharing a parent widget with box 3 is what places the lock in the system file's row.
  EXPECT_EQ(locks[0]->parentWidget(), boxes[3]->parentWidget());

  // Reveal shows the row's file.
  auto reveal = boxes[1]->parentWidget()->findChildren<QPushButton*>();
  ASSERT_EQ(reveal.size(), 1);
  reveal[0]->click();
  EXPECT_EQ(revealed, (std::vector<std::vector<std::string>>{{home + "/Library/Caches/com.example.notes"}}));
}

TEST_F(AppsViewTest, ApplicationWithoutIdentifierOrLeftoversShowsEmptyIdentifierAndNoFilesLine) {
  auto bare = app(1, "Bare", "");
  Store& s = loaded({bare});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  view->setSelection(bare.id);
  statetest::awaitCalls(rec, "system |Bare");
  appstest::drain();
  EXPECT_EQ(rec->count("user |Bare"), 1u);
  EXPECT_TRUE(appstest::shows(view->detail(), ""));
  EXPECT_TRUE(appstest::shows(view->detail(), "Aucun autre fichier trouvé."));
  // With nothing found, the bundle's own box is the only one left.
  EXPECT_EQ(view->detail()->findChildren<QCheckBox*>().size(), 1);
}

TEST_F(AppsViewTest, UninstallAsksFirstThenRemovesTheBundleAndTheCheckedFilesInOrder) {
  const std::string home = env.home();
  user["Notes"] = {home + "/Library/Caches/a", home + "/Library/Caches/b", home + "/Library/Caches/c"};
  system["Notes"] = {env.inRoot("/Library/LaunchAgents/n.plist"), env.inRoot("/Library/LaunchDaemons/n.plist")};
  auto notes = app(1, "Notes", "com.example.notes");
  Store& s = loaded({notes});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  selectAndWait(*view, notes);
  ASSERT_EQ(view->related().size(), 5u);

  // Unchecking b and the first system item keeps them.
  auto boxes = view->detail()->findChildren<QCheckBox*>();
  // Box 0 is the bundle, then come a, b, c, the LaunchAgents file and the LaunchDaemons file. So
  // box 2 is b and box 4 is the first system file.
  boxes[2]->setChecked(false);
  boxes[4]->setChecked(false);
  EXPECT_EQ(view->keep(),
            (std::set<std::string>{home + "/Library/Caches/b", env.inRoot("/Library/LaunchAgents/n.plist")}));

  QAbstractButton* uninstall = appstest::button(view->detail(), "Désinstaller");
  ASSERT_NE(uninstall, nullptr);
  // The click returns while the question is still open, which lets the test inspect the box and
  // answer it afterwards.
  uninstall->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->informativeText(),
            QStringLiteral("« Notes » et les fichiers cochés partent à la Corbeille. L'appli sera quittée si elle est "
                           "ouverte."));
  // Cancel is the default button, so a Return key pressed by reflex removes nothing.
  EXPECT_EQ(uitest::defaultButtonText(box), QStringLiteral("Annuler"));
  EXPECT_TRUE(uitest::pictures(window.get(), "apps", "confirm").empty());
  EXPECT_EQ(rec->count("trash"), 0u);

  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  // The selection is dropped as soon as the answer is given, without waiting for the new listing.
  EXPECT_FALSE(view->selected().has_value());
  // The removal ends with a new listing, which replaces the detail pane on
  // its start and on its end: the pane is read once the listing is in.
  statetest::awaitCalls(rec, "listApps 1");
  // Waiting for this alone could end too early: loadingApps() is also false before the new listing
  // starts, so its start is awaited first.
  statetest::waitFor([&] { return !s.loadingApps(); });
  EXPECT_TRUE(appstest::shows(view->detail(), "Choisis une appli à gauche."));
  ASSERT_EQ(fakes->batches.size(), 1u);
  std::vector<std::string> paths;
  for (const auto& item : fakes->batches[0]) paths.push_back(item.path);
  EXPECT_EQ(paths, (std::vector<std::string>{notes.url, home + "/Library/Caches/a", home + "/Library/Caches/c"}));
  // System files are not in the batch with the bundle but in a list of their own. One of the two
  // was unticked, so one path is left.
  ASSERT_EQ(fakes->adminLists.size(), 1u);
  EXPECT_EQ(fakes->adminLists[0], (std::vector<std::string>{env.inRoot("/Library/LaunchDaemons/n.plist")}));
}

TEST_F(AppsViewTest, FilesAnotherApplicationClaimsStartUncheckedWithTheirTag) {
  const std::string home = env.home();
  const std::string shared = home + "/Library/Application Support/Google";
  const std::string sharedSystem = env.inRoot("/Library/Application Support/Google");
  const std::string own = home + "/Library/Caches/Google.log";
  // The chosen name is also the start of "Google Chrome". Of the three files found, two are
  // claimed, one for the user and one for the system, so both kinds of row are covered.
  user["Google"] = {shared, own};
  system["Google"] = {sharedSystem};
  claimed = {shared, sharedSystem};
  auto google = app(1, "Google", "");
  auto chrome = app(2, "Google Chrome", "com.google.Chrome");
  Store& s = loaded({chrome, google});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  selectAndWait(*view, google);

  // The engine is told of every other installed application, not of the chosen one.
  ASSERT_EQ(othersSeen["Google"].size(), 1u);
  EXPECT_EQ(othersSeen["Google"][0].name, "Google Chrome");
  EXPECT_EQ(othersSeen["Google"][0].bundleID, "com.google.Chrome");

  EXPECT_EQ(view->related(), (std::vector<std::string>{shared, own, sharedSystem}));
  EXPECT_EQ(view->toCheck(), (std::set<std::string>{shared, sharedSystem}));
  // keep() starts equal to toCheck(): a claimed file stays on the disk until the user ticks its
  // box. Ticking changes keep() alone.
  EXPECT_EQ(view->keep(), (std::set<std::string>{shared, sharedSystem}));
  auto boxes = view->detail()->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 4);
  EXPECT_TRUE(boxes[0]->isChecked());  // the bundle
  EXPECT_FALSE(boxes[1]->isChecked());
  EXPECT_TRUE(boxes[2]->isChecked());
  EXPECT_FALSE(boxes[3]->isChecked());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(boxes[i]->isEnabled());

  // One tag per claimed row, whole and in the row it marks.
  auto tags = view->detail()->findChildren<QLabel*>(QStringLiteral("toCheckTag"));
  ASSERT_EQ(tags.size(), 2);
  for (QLabel* tag : tags) {
    EXPECT_EQ(tag->text(), QStringLiteral("à vérifier"));
    EXPECT_TRUE(tag->isVisibleTo(view->detail()));
    // The space inside the label is at least as wide as the text, so the tag is not cut.
    EXPECT_GE(tag->contentsRect().width(), tag->fontMetrics().horizontalAdvance(tag->text()));
    // QFontInfo tells the size of the font really in use, which may differ from the one asked for.
    EXPECT_GE(QFontInfo(tag->font()).pixelSize(), 10);
    // A bright text on the dark card.
    tag->ensurePolished();
    // Polishing comes first because colours from a style sheet reach the palette only then.
    const QColor text = tag->palette().color(QPalette::WindowText);
    // A weighted brightness from 0 for black to 1 for white, where green counts most. Pure red
    // gives 0.21 and fails; an orange of 1, 0.6, 0 gives 0.64 and passes.
    EXPECT_GT(0.2126 * text.redF() + 0.7152 * text.greenF() + 0.0722 * text.blueF(), 0.6);
  }
  EXPECT_EQ(tags[0]->parentWidget(), boxes[1]->parentWidget());
  EXPECT_EQ(tags[1]->parentWidget(), boxes[3]->parentWidget());
  EXPECT_TRUE(uitest::pictures(window.get(), "apps", "to-check").empty());

  // The user may still tick one: it goes with the application, the other stays.
  boxes[1]->setChecked(true);
  EXPECT_EQ(view->keep(), (std::set<std::string>{sharedSystem}));
  view->askUninstall();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  statetest::awaitCalls(rec, "listApps 1");
  ASSERT_EQ(fakes->batches.size(), 1u);
  std::vector<std::string> paths;
  for (const auto& item : fakes->batches[0]) paths.push_back(item.path);
  EXPECT_EQ(paths, (std::vector<std::string>{google.url, shared, own}));
  // The only system file stayed unticked, so the administrator's step is not called at all, not
  // even with an empty list.
  EXPECT_TRUE(fakes->adminLists.empty());
}

TEST_F(AppsViewTest, CancellingRemovesNothing) {
  auto notes = app(1, "Notes");
  Store& s = loaded({notes});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  selectAndWait(*view, notes);
  view->askUninstall();
  ASSERT_NE(uitest::openMessageBox(), nullptr);
  uitest::pressEscape(uitest::openMessageBox());
  uitest::settle();
  EXPECT_TRUE(view->selected().has_value());
  // The question announces that an open application will be quit; with no such call noted, not
  // even that part of the removal has begun.
  EXPECT_EQ(rec->count("runningApp"), 0u);
}

TEST_F(AppsViewTest, ClearingTheSelectionEmptiesTheDetail) {
  const std::string home = env.home();
  user["Notes"] = {home + "/Library/Caches/a"};
  auto notes = app(1, "Notes");
  Store& s = loaded({notes, app(2, "Other")});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  selectAndWait(*view, notes);
  // Puts a path in keep() first, so that finding it empty after the selection is cleared proves
  // something.
  view->setKept(home + "/Library/Caches/a", true);
  view->setSelection(std::nullopt);
  EXPECT_FALSE(view->selected().has_value());
  EXPECT_TRUE(view->related().empty());
  EXPECT_TRUE(view->keep().empty());
  EXPECT_TRUE(appstest::shows(view->detail(), "Choisis une appli à gauche."));
  // The search alone never changes the selection.
  selectAndWait(*view, notes);
  // "Notes" does not match this search and leaves the list, yet it must remain the chosen
  // application.
  view->setSearch("Other");
  EXPECT_EQ(view->selected()->name, "Notes");
}

TEST_F(AppsViewTest, ALateResultForAnotherApplicationIsNeverShown) {
  const std::string home = env.home();
  user["First"] = {home + "/Library/Caches/first"};
  user["Second"] = {home + "/Library/Caches/second"};
  auto gate = std::make_shared<statetest::Gate>();
  userGates["First"] = gate;
  auto first = app(1, "First", "com.first");
  auto second = app(2, "Second", "com.second");
  Store& s = loaded({first, second});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  view->setSelection(first.id);
  // Makes sure the first lookup is already held at its gate before the choice changes.
  statetest::awaitCalls(rec, "user com.first|First");
  view->setSelection(second.id);
  // The second answer arrives while the first lookup is still blocked, so this needs lookups that
  // run side by side.
  statetest::waitFor([&] { return !view->related().empty(); });
  EXPECT_EQ(view->related(), std::vector<std::string>{home + "/Library/Caches/second"});
  gate->open();
  // The first application's lookups go on to their end although it is no longer chosen. Once
  // drained, their answer has landed, so the checks below would catch a view that took it.
  statetest::awaitCalls(rec, "system com.first|First");
  appstest::drain();
  EXPECT_EQ(view->related(), std::vector<std::string>{home + "/Library/Caches/second"});
  EXPECT_FALSE(appstest::shows(view->detail(), "~/Library/Caches/first"));
}

TEST_F(AppsViewTest, AppearingLoadsOnlyAnEmptyList) {
  {
    // The gate is set before anything loads: it holds the listing open long enough to read the
    // loading text.
    auto gate = statetest::hold(fakes, "listApps 0");
    fakes->apps = {AppList{app(1, "Notes")}};
    Store& s = makeStore();
    auto [window, view] = appstest::inWindow<ui::AppsView>(s);
    EXPECT_EQ(rec->count("listApps 0"), 0u);  // building starts nothing
    view->appeared();
    statetest::awaitCalls(rec, "listApps 0");
    EXPECT_TRUE(appstest::shows(view->detail(), "Chargement des applis…"));
    EXPECT_TRUE(uitest::pictures(window.get(), "apps", "loading").empty());
    gate->open();
    statetest::waitFor([&] { return !s.loadingApps(); });
    EXPECT_TRUE(appstest::shows(view->detail(), "Choisis une appli à gauche."));
    EXPECT_EQ(view->filtered().size(), 1u);
  }
  // The first view went with its block, before loaded() replaces the store it was built on.
  Store& s = loaded({app(1, "Notes")});
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  view->appeared();
  uitest::settle();
  EXPECT_EQ(rec->count("listApps 1"), 0u);
}

TEST_F(AppsViewTest, Pictures) {
  const std::string home = env.home();
  user["Visual Studio Code"] = {
      home + "/Library/Application Support/Code",
      home + "/Library/Caches/com.microsoft.VSCode.ShipIt/very/long/path/that/needs/to/be/cut/in/its/middle/file.bin",
      home + "/Library/Preferences/com.microsoft.VSCode.plist"};
  system["Visual Studio Code"] = {env.inRoot("/Library/LaunchDaemons/com.microsoft.VSCode.helper.plist")};
  claimed = {home + "/Library/Application Support/Code"};
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  AppList apps;
  const char* names[] = {"Audacity",
                         "Blender",
                         "Discord",
                         "Firefox",
                         "GIMP",
                         "Inkscape & Friends",
                         "Une application au nom vraiment très long pour voir",
                         "Visual Studio Code",
                         "Zoom"};
  int n = 1;
  for (const char* name : names) {
    // Every third application, n = 3, 6 and 9, has no opening date. The others go from 20 hours
    // ago for n = 1 to 160 hours for n = 8.
    apps.push_back(app(n, name, std::string("org.example.") + std::to_string(n),
                       n % 3 == 0 ? std::nullopt : std::optional(now - std::chrono::hours(20 * n))));
    ++n;
  }
  // Passed as a copy, because apps[7] is still read below.
  Store& s = loaded(apps);
  auto [window, view] = appstest::inWindow<ui::AppsView>(s);
  EXPECT_TRUE(uitest::pictures(window.get(), "apps", "list").empty());
  selectAndWait(*view, apps[7]);
  // Keeps a file that nobody claims, so the picture has it unticked without a tag beside the
  // claimed one, which is unticked with its tag.
  view->setKept(home + "/Library/Preferences/com.microsoft.VSCode.plist", true);
  EXPECT_TRUE(uitest::pictures(window.get(), "apps", "detail").empty());
  view->setSearch("zzz");
  // The empty list says so in one line, in place of the list.
  auto* none = view->findChild<QLabel*>(QStringLiteral("emptyLine"));
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isVisible());
  EXPECT_EQ(none->text(), QStringLiteral("Aucune appli ne correspond à ta recherche."));
  EXPECT_FALSE(view->list()->isVisible());
  EXPECT_TRUE(uitest::pictures(window.get(), "apps", "no-match").empty());
  view->setSearch("");
  // The same label is asked again, so the view must hide it, not delete it, when the list comes
  // back.
  EXPECT_FALSE(none->isVisible());
  EXPECT_TRUE(view->list()->isVisible());
}

}  // namespace
