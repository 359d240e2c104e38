// The assistant's settings: the popover of the engine button and the tab of
// the settings screen, on a fake key store and model list.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <atomic>

#include "AppsScreensFixture.hpp"
#include "ui/screens/AISettingsPane.hpp"
#include "ui/screens/AISettingsView.hpp"
#include "state/StoreServices.hpp"
#include "ui/foundation/Theme.hpp"

namespace {

// Fixture whose fake services are backed by plain fields. A test sets engine, key, maker and the
// like to choose the situation, and reads engineWrites, modelWrites and clears to see what the
// interface did. The lambdas capture the fixture and look at the fields on each call, so a field
// changed in the middle of a test counts from the next call on.
class AISettingsTest : public appstest::ScreenTest {
 protected:
  AISettingsTest() {
    // The getters read the same fields that the setters below write, so a choice made in the
    // interface is what the next read returns.
    table.aiEngine = [this] { return engine; };
    table.apiKey = [this] { return key; };
    storeTable = [this](StoreServices& s) {
      s.setAIEngine = [this](AIEngineKind kind) {
        engine = kind;
        engineWrites.push_back(kind);
      };
      // The result is the reason of a failure, or nullopt on success. On failure the stored key
      // stays as it was, which is why tests that want "no key" reset it themselves.
      s.setApiKey = [this](const std::optional<std::string>& k) -> std::optional<std::string> {
        if (keyStoreMissing) return std::string("Aucun trousseau disponible : la clé n'a pas été enregistrée.");
        key = k;
        return std::nullopt;
      };
      // Reports false and leaves the key alone when there is nothing to import.
      s.importFromParlen = [this] {
        if (!parlenKey) return false;
        key = parlenKey;
        return true;
      };
      s.setAIModel = [this](const std::string& m) {
        model = m;
        modelWrites.push_back(m);
      };
    };
    // The call is noted before the list is returned. A test that waits for the note must therefore
    // still drain before it looks at the menu.
    table.availableModels = [this] {
      rec->note("availableModels");
      return std::vector<std::string>{"anthropic/claude-x", "openai/gpt-y"};
    };
    table.onDeviceModelAvailable = [this] {
      // The model server may take half a second: never on the interface thread.
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) probedOnInterfaceThread = true;
      return onDevice;
    };
    table.makerBaseURL = [this] { return maker; };
    table.aiModel = [this] { return model; };
  }

  // Counts the clearings of the conversation (each empties the proposals).
  void watchClears(Store& s) {
    // The store is the context object, so the connection ends with it. The count is a running
    // total that nothing here sets back to zero.
    QObject::connect(&s, &Store::proposalsChanged, &s, [this] { ++clears; });
  }

  AIEngineKind engine = AIEngineKind::zelvan;
  std::vector<AIEngineKind> engineWrites;
  std::optional<std::string> key;
  bool keyStoreMissing = false;
  std::optional<std::string> parlenKey;
  bool onDevice = false;
  // Atomic because the fake that sets it can run on a worker as well as on the interface thread.
  // Nothing clears it, so one check at the end of a test covers every probe before it.
  std::atomic<bool> probedOnInterfaceThread{false};
  // Empty makes the hosted engine show that it is not in service; the address used by the tests
  // makes that text go away.
  std::string maker;
  std::string model;
  std::vector<std::string> modelWrites;
  int clears = 0;
};

// Opens the menu's list and clicks the row `row` of it with the mouse.
void pickWithTheMouse(QComboBox* menu, int row) {
  // The list has to be open first: its row rectangles are of use only once it is laid out on the
  // screen.
  menu->showPopup();
  // A pick can rebuild the widgets around the menu and delete the list with them, so the pointer
  // must notice that.
  QPointer<QAbstractItemView> list = menu->view();
  ASSERT_TRUE(list->isVisible());
  // visualRect answers in the coordinates of the viewport, which is why the click goes to the
  // viewport and not to the list itself. A failed ASSERT above or below leaves just this helper;
  // the calling test goes on.
  const QRect place = list->visualRect(list->model()->index(row, menu->modelColumn()));
  ASSERT_TRUE(place.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  if (list) EXPECT_FALSE(list->isVisible());  // the list closes on the pick
}


// Runs the popover through each engine, with the hosted one both without and with a server address
// and Apple's both missing and present. Each case gets a fresh store and view.
TEST_F(AISettingsTest, PopoverContentFollowsTheEngine) {
  struct Case {
    AIEngineKind engine;
    std::string maker;
    bool onDevice;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    // Null when the case has no reference picture of its own.
    const char* picture;
  } cases[] = {
      {AIEngineKind::zelvan,
       "",
       false,
       {"Pas encore en service : le serveur Zelvan n'est pas en ligne."},
       {},
       "zelvan"},
      {AIEngineKind::zelvan,
       "https://zelvan.example",
       false,
       {},
       {"Pas encore en service : le serveur Zelvan n'est pas en ligne."},
       nullptr},
      {AIEngineKind::apple, "", false, {"Indisponible : active Apple Intelligence dans les Réglages."}, {}, "apple"},
      {AIEngineKind::apple, "", true, {"Gratuite, sans Internet : rien ne quitte ton Mac."}, {}, nullptr},
      {AIEngineKind::openrouter,
       "",
       false,
       {"Plus intelligente. Les mesures de ton Mac (noms d'applis, tailles, dossiers) sont envoyées au modèle choisi. "
        "Payant à l'usage sur ton compte OpenRouter.",
        "Enregistrer", "Reprendre ma clé de Parlen", "Modèle"},
       {},
       "openrouter"},
  };
  for (const Case& c : cases) {
    // The second case shows no text at all, and front() on an empty vector is undefined, hence the
    // fixed word.
    SCOPED_TRACE(c.shown.empty() ? "nothing" : c.shown.front());
    engine = c.engine;
    maker = c.maker;
    onDevice = c.onDevice;
    // The fields are set before the store is made, so that store and view start on the values of
    // the case instead of changing to them.
    Store& s = makeStore();
    auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
    EXPECT_TRUE(appstest::shows(view, "IA de l'assistant"));
    auto radios = view->findChildren<QRadioButton*>();
    // The radios are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ(radios.size(), 3);
    EXPECT_EQ(radios[0]->text(), QStringLiteral("Zelvan IA (rien à configurer)"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("IA d'Apple (sur ton Mac, gratuite et privée)"));
    EXPECT_EQ(radios[2]->text(), QStringLiteral("Ma propre clé OpenRouter (utilisateurs avancés)"));
    // The engine's number serves as the index, so the radios must stand in the order of
    // AIEngineKind: zelvan, apple, openrouter. The other popover tests index the radios the same
    // way.
    EXPECT_TRUE(radios[static_cast<int>(c.engine)]->isChecked());
    appstest::drain();  // the on-device model is asked by a worker
    for (const auto& t : c.shown) EXPECT_TRUE(appstest::shows(view, t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(appstest::shows(view, t)) << t;
    if (c.picture) {
      // pictures() hands back a collection that must be empty for the picture to pass.
      EXPECT_TRUE(uitest::pictures(window.get(), "ai-popover", c.picture).empty());
    }
    EXPECT_TRUE(engineWrites.empty());  // the initial value is no change
  }
  EXPECT_FALSE(probedOnInterfaceThread);
}

TEST_F(AISettingsTest, ModelMenuLoadsWhenShownAndStoresTheEmptyTextForAutomatic) {
  model = "openai/gpt-y";
  Store& s = makeStore();
  watchClears(s);
  auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
  EXPECT_EQ(rec->count("availableModels"), 0u);  // not shown: OpenRouter not chosen
  view->chooseEngine(AIEngineKind::openrouter);
  // Waiting for the call shows that the load began; the drain after it lets the answer reach the
  // menu.
  statetest::awaitCalls(rec, "availableModels");
  appstest::drain();
  QComboBox* menu = view->modelMenu();
  ASSERT_NE(menu, nullptr);
  // The automatic entry comes first, then the two models of the fake. The stored model is the last
  // of the three and must be selected once the list has arrived.
  ASSERT_EQ(menu->count(), 3);
  EXPECT_EQ(menu->itemText(0), QStringLiteral("Automatique (le plus récent d'Anthropic)"));
  EXPECT_EQ(menu->itemText(1), QStringLiteral("anthropic/claude-x"));
  EXPECT_EQ(menu->currentText(), QStringLiteral("openai/gpt-y"));
  // Choosing OpenRouter may already have cleared the conversation, so the model change is measured
  // from here.
  const int before = clears;
  // The automatic choice is stored as an empty text and not as its label, and row 0 stands for it.
  view->chooseModel("");
  EXPECT_EQ(modelWrites, std::vector<std::string>{""});
  EXPECT_EQ(clears, before + 1);
  EXPECT_EQ(menu->currentIndex(), 0);
}

TEST_F(AISettingsTest, OpeningOnOpenRouterLoadsTheModelsButBuildingAloneDoesNot) {
  engine = AIEngineKind::openrouter;
  Store& s = makeStore();
  auto* view = new ui::AISettingsView(s);
  // Gives a load started too early the time to be noted, so that the zero below means something.
  appstest::drain();
  EXPECT_EQ(rec->count("availableModels"), 0u);
  view->popup();
  statetest::awaitCalls(rec, "availableModels");
  appstest::drain();
  EXPECT_EQ(view->modelMenu()->count(), 3);
  view->close();  // deletes itself
  uitest::settle();
}

TEST_F(AISettingsTest, EngineChangeStoresItAndStartsTheConversationAfresh) {
  Store& s = makeStore();
  watchClears(s);
  auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
  view->findChildren<QRadioButton*>()[1]->click();
  // Comparing the whole list also shows that the click wrote once, not twice.
  EXPECT_EQ(engineWrites, std::vector<AIEngineKind>{AIEngineKind::apple});
  EXPECT_EQ(clears, 1);
  // Whether Apple's model is there is asked off the interface thread, so its text is complete only
  // after the drain.
  appstest::drain();
  EXPECT_TRUE(appstest::shows(view, "Indisponible : active Apple Intelligence dans les Réglages."));
  view->findChildren<QRadioButton*>()[1]->click();  // the same one again: no change
  EXPECT_EQ(clears, 1);
}

TEST_F(AISettingsTest, SavingTheKeyTellsWhatTheKeyStoreDid) {
  engine = AIEngineKind::openrouter;
  Store& s = makeStore();
  auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
  // With an empty field there is nothing to save, so the button stays off until a text is set.
  EXPECT_FALSE(view->saveButton()->isEnabled());
  EXPECT_EQ(view->keyField()->placeholderText(), QStringLiteral("Clé OpenRouter (sk-or-…)"));
  // The spaces around the key are there on purpose: the view must hand the text to the store
  // without trimming it.
  view->keyField()->setText("  sk-or-secret ");
  EXPECT_TRUE(view->saveButton()->isEnabled());
  view->saveButton()->click();
  EXPECT_EQ(key, std::optional<std::string>("  sk-or-secret "));  // stored as typed
  EXPECT_TRUE(view->keyField()->text().isEmpty());
  EXPECT_EQ(view->note(), QStringLiteral("Clé enregistrée dans le trousseau."));
  // The field is emptied after a save, so its placeholder is what tells the user that a key
  // exists.
  EXPECT_EQ(view->keyField()->placeholderText(), QStringLiteral("Clé enregistrée (••••)"));
  appstest::drain();
  EXPECT_TRUE(uitest::pictures(window.get(), "ai-popover", "saved").empty());

  // Without a key store: its reason, and the field says no key is stored.
  key.reset();
  // The stored key was removed behind the view's back just before. When hasKey() is false after
  // the failed save, the view has asked the store again instead of trusting what it knew.
  keyStoreMissing = true;
  view->keyField()->setText("sk-or-other");
  view->saveButton()->click();
  // The note carries the text returned by setApiKey word for word.
  EXPECT_EQ(view->note(), QStringLiteral("Aucun trousseau disponible : la clé n'a pas été enregistrée."));
  EXPECT_FALSE(view->hasKey());
  EXPECT_TRUE(view->keyField()->text().isEmpty());
  EXPECT_EQ(view->keyField()->placeholderText(), QStringLiteral("Clé OpenRouter (sk-or-…)"));
  EXPECT_TRUE(appstest::shows(view, "Aucun trousseau disponible : la clé n'a pas été enregistrée."));
  // The key is in no journal line, message or tooltip.
  EXPECT_TRUE(logged.empty());
  EXPECT_FALSE(s.toast().has_value());
  // Both keys saved above begin with "sk-or-", so looking for that beginning finds either of them.
  for (QWidget* w : view->findChildren<QWidget*>()) EXPECT_FALSE(w->toolTip().contains("sk-or-"));
}

TEST_F(AISettingsTest, ImportFromParlenFoundAndNotFound) {
  engine = AIEngineKind::openrouter;
  Store& s = makeStore();
  auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
  appstest::button(view, QStringLiteral("Reprendre ma clé de Parlen"))->click();
  // parlenKey is still empty here, so the import returns false and the view has to say so.
  EXPECT_EQ(view->note(), QStringLiteral("Aucune clé OpenRouter trouvée dans Parlen."));
  EXPECT_FALSE(view->hasKey());
  parlenKey = "sk-or-parlen";
  // An import goes around the field, so a key the user is half way through typing must survive it.
  view->keyField()->setText("typed");
  view->importKey();
  EXPECT_EQ(view->note(), QStringLiteral("Clé reprise depuis Parlen."));
  EXPECT_TRUE(view->hasKey());
  EXPECT_EQ(view->keyField()->text(), QStringLiteral("typed"));  // the field keeps its text
}

// The pane shows its groups by engine: the key group belongs to OpenRouter alone, and the sentence
// about staying on the Mac to Apple's engine.
TEST_F(AISettingsTest, PaneGroupsFollowTheEngine) {
  struct Case {
    AIEngineKind engine;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    const char* picture;
  } cases[] = {
      {AIEngineKind::zelvan,
       {"ASSISTANT", "IA utilisée"},
       {"MA CLÉ", "Gratuite et sans Internet : rien ne quitte ton Mac."},
       "zelvan"},
      {AIEngineKind::apple, {"ASSISTANT", "Gratuite et sans Internet : rien ne quitte ton Mac."}, {"MA CLÉ"}, "apple"},
      {AIEngineKind::openrouter,
       {"ASSISTANT", "MA CLÉ", "Clé OpenRouter", "Aucune clé",
        "Payée à l'usage sur ton compte OpenRouter. Les mesures de ton Mac sont envoyées au modèle choisi."},
       {},
       "openrouter"},
  };
  for (const Case& c : cases) {
    // Each case here has a picture, so its name can serve as the trace too.
    SCOPED_TRACE(c.picture);
    engine = c.engine;
    Store& s = makeStore();
    auto [window, pane] = appstest::inWindow<ui::AISettingsPane>(s);
    for (const auto& t : c.shown) EXPECT_TRUE(appstest::shows(pane, t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(appstest::shows(pane, t)) << t;
    EXPECT_EQ(pane->engineMenu()->currentText().toStdString(),
              std::string(ui::engineMenuLabel(c.engine).toStdString()));
    // The width is the same for every engine, however long its label is.
    EXPECT_EQ(pane->engineMenu()->width(), 200);
    EXPECT_TRUE(uitest::pictures(window.get(), "ai-pane", c.picture).empty());
  }
}

// The pane reports differently from the popover. A row tells whether a key is stored while the
// placeholder stays the same, and a failed save goes to the toast of the store instead of a note
// in the view.
TEST_F(AISettingsTest, PaneEngineChangeAndKeySaving) {
  Store& s = makeStore();
  watchClears(s);
  auto [window, pane] = appstest::inWindow<ui::AISettingsPane>(s);
  EXPECT_FALSE(appstest::shows(pane, "MA CLÉ"));
  pane->chooseEngine(AIEngineKind::openrouter);
  EXPECT_EQ(engineWrites, std::vector<AIEngineKind>{AIEngineKind::openrouter});
  EXPECT_EQ(clears, 1);
  // Checked without a drain: the key group has to be there as soon as chooseEngine returns.
  EXPECT_TRUE(appstest::shows(pane, "MA CLÉ"));
  EXPECT_FALSE(pane->saveButton()->isEnabled());
  EXPECT_EQ(pane->keyField()->placeholderText(), QStringLiteral("sk-or-…"));

  pane->keyField()->setText("sk-or-abc");
  pane->saveButton()->click();
  EXPECT_EQ(key, std::optional<std::string>("sk-or-abc"));
  EXPECT_TRUE(appstest::shows(pane, "Enregistrée dans le trousseau"));
  EXPECT_TRUE(pane->keyField()->text().isEmpty());
  EXPECT_EQ(pane->keyField()->placeholderText(), QStringLiteral("sk-or-…"));
  EXPECT_FALSE(s.toast().has_value());

  // Without a key store the reason goes to the toast and the row says no key.
  key.reset();
  keyStoreMissing = true;
  pane->keyField()->setText("sk-or-def");
  pane->saveButton()->click();
  EXPECT_EQ(s.toast(), std::optional<std::string>("Aucun trousseau disponible : la clé n'a pas été enregistrée."));
  // The row said that a key was stored a moment ago, so this shows that it is read again after the
  // failed save as well.
  EXPECT_TRUE(appstest::shows(pane, "Aucune clé"));
  EXPECT_TRUE(pane->keyField()->text().isEmpty());
}

TEST_F(AISettingsTest, PaneMenuAndSaveButtonWorkWithTheMouse) {
  Store& s = makeStore();
  watchClears(s);
  auto [window, pane] = appstest::inWindow<ui::AISettingsPane>(s);
  window->show();
  // The popup and the mouse clicks need a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  // Each pick rebuilds the groups, the menu's own with them.
  struct Pick {
    AIEngineKind engine;
    bool keyGroup;
  } picks[] = {{AIEngineKind::openrouter, true}, {AIEngineKind::apple, false}, {AIEngineKind::zelvan, false}};
  // The pane starts on zelvan, so the order openrouter, apple, zelvan makes each pick a real
  // change: clears goes 1, 2, 3 and keeps step with this list.
  std::vector<AIEngineKind> written;
  for (const Pick& p : picks) {
    SCOPED_TRACE(ui::engineMenuLabel(p.engine).toStdString());
    // Fetched again in each round, since the menu of the round before went away with its group.
    QComboBox* menu = pane->engineMenu();
    // The rows carry the engine's number as their data, so the test does not depend on the order
    // of the rows.
    const int row = menu->findData(static_cast<int>(p.engine));
    ASSERT_GE(row, 0);
    // The pick replaces the group that holds this very menu. The menu must not be deleted while it
    // is still sending its signal, or it would return into freed memory.
    EXPECT_TRUE(appstest::outlivesItsSignals(menu, [&] { pickWithTheMouse(menu, row); }));
    uitest::settle();
    written.push_back(p.engine);
    EXPECT_EQ(engineWrites, written);
    EXPECT_EQ(engine, p.engine);
    EXPECT_EQ(pane->engine(), p.engine);
    EXPECT_EQ(clears, static_cast<int>(written.size()));
    EXPECT_EQ(pane->engineMenu()->currentText(), ui::engineMenuLabel(p.engine));
    EXPECT_EQ(appstest::shows(pane, "MA CLÉ"), p.keyGroup);
    // The former groups are gone from the pane: one menu, the shown one.
    EXPECT_EQ(pane->findChildren<QComboBox*>().size(), 1);
  }

  // Back to OpenRouter, then the key typed and saved with the mouse.
  QComboBox* menu = pane->engineMenu();
  pickWithTheMouse(menu, menu->findData(static_cast<int>(AIEngineKind::openrouter)));
  uitest::settle();
  ASSERT_NE(pane->keyField(), nullptr);
  EXPECT_TRUE(appstest::shows(pane, "Aucune clé"));
  // Typed key by key, so that the save button is enabled by the same signals as in real use.
  QTest::keyClicks(pane->keyField(), "sk-or-mouse");
  QPushButton* save = pane->saveButton();
  ASSERT_TRUE(save->isEnabled());
  // The save changes the row above the button, so the button too must outlive its own click.
  EXPECT_TRUE(appstest::outlivesItsSignals(save, [&] { appstest::clickWithTheMouse(save); }));
  uitest::settle();
  EXPECT_EQ(key, std::optional<std::string>("sk-or-mouse"));
  EXPECT_TRUE(appstest::shows(pane, "Enregistrée dans le trousseau"));
  EXPECT_FALSE(appstest::shows(pane, "Aucune clé"));
  EXPECT_TRUE(pane->keyField()->text().isEmpty());
  EXPECT_EQ(pane->findChildren<QPushButton*>().size(), 1);
}

TEST_F(AISettingsTest, PopoverEngineAndModelWorkWithTheMouse) {
  Store& s = makeStore();
  watchClears(s);
  // The view deletes itself on closing; the QPointer turns null then, which the last check relies
  // on.
  QPointer<ui::AISettingsView> view = new ui::AISettingsView(s);
  view->popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

  // The radio of OpenRouter: its content, with the model menu, comes at once.
  QRadioButton* openRouter = view->findChildren<QRadioButton*>()[static_cast<int>(AIEngineKind::openrouter)];
  EXPECT_TRUE(appstest::outlivesItsSignals(openRouter, [&] { appstest::clickWithTheMouse(openRouter); }));
  EXPECT_EQ(engineWrites, std::vector<AIEngineKind>{AIEngineKind::openrouter});
  EXPECT_EQ(view->engine(), AIEngineKind::openrouter);
  EXPECT_EQ(clears, 1);
  // The models are asked for only now that the popover shows OpenRouter, and the drain puts them
  // in the menu.
  statetest::awaitCalls(rec, "availableModels");
  appstest::drain();
  ASSERT_FALSE(view.isNull());
  QComboBox* models = view->modelMenu();
  ASSERT_NE(models, nullptr);
  ASSERT_EQ(models->count(), 3);
  EXPECT_TRUE(appstest::shows(view, "Reprendre ma clé de Parlen"));
  EXPECT_EQ(view->findChildren<QComboBox*>().size(), 1);

  // A model picked from the menu with the mouse.
  const int row = models->findData(QStringLiteral("openai/gpt-y"));
  ASSERT_GE(row, 0);
  EXPECT_TRUE(appstest::outlivesItsSignals(models, [&] { pickWithTheMouse(models, row); }));
  uitest::settle();
  ASSERT_FALSE(view.isNull());
  EXPECT_EQ(modelWrites, std::vector<std::string>{"openai/gpt-y"});
  EXPECT_EQ(view->model(), "openai/gpt-y");
  // One clearing for the engine and one for the model: a different model starts the conversation
  // afresh too.
  EXPECT_EQ(clears, 2);
  // Unlike the pane, the popover keeps its menu across a pick, so the same object must still be
  // there.
  EXPECT_EQ(view->modelMenu(), models);
  EXPECT_EQ(models->currentText(), QStringLiteral("openai/gpt-y"));

  // Back to the on-device engine: the OpenRouter content goes.
  QRadioButton* apple = view->findChildren<QRadioButton*>()[static_cast<int>(AIEngineKind::apple)];
  appstest::clickWithTheMouse(apple);
  appstest::drain();  // the on-device model is asked by a worker
  EXPECT_EQ(view->engine(), AIEngineKind::apple);
  // There is no model menu outside OpenRouter and modelMenu() returns null, so callers must check
  // before using it.
  EXPECT_EQ(view->modelMenu(), nullptr);
  EXPECT_TRUE(view->findChildren<QComboBox*>().empty());
  EXPECT_TRUE(appstest::shows(view, "Indisponible : active Apple Intelligence dans les Réglages."));
  view->close();  // deletes itself
  uitest::settle();
  EXPECT_TRUE(view.isNull());
}

// Where the panel goes: below the button when it fits, above when it does
// not, inside the available area whatever the sizes.
TEST(AISettingsPlacement, BelowAboveOrClampedInsideTheScreen) {
  const QRect room(0, 30, 1400, 870);  // a menu bar takes the top 30 pixels
  // The panel is centred on the button with a gap of 6. In the first case the middle is 620, so
  // left is 620 - 190 = 430, and top is 100 + 24 + 6 = 130. In the second, 730 + 300 would pass
  // the lower edge at 900, so the panel goes above: 700 - 6 - 300 = 394.
  struct Case {
    const char* what;
    QRect anchor;
    QSize size;
    QRect expected;
  } cases[] = {
      {"room below", QRect(600, 100, 40, 24), QSize(380, 300), QRect(430, 130, 380, 300)},
      {"no room below", QRect(600, 700, 40, 24), QSize(380, 300), QRect(430, 394, 380, 300)},
      {"neither: the larger side, clamped", QRect(600, 420, 40, 24), QSize(380, 600), QRect(430, 300, 380, 600)},
      {"taller than the screen", QRect(600, 420, 40, 24), QSize(380, 1000), QRect(430, 30, 380, 1000)},
      {"against the right edge", QRect(1380, 100, 20, 24), QSize(380, 300), QRect(1020, 130, 380, 300)},
      {"against the left edge", QRect(0, 100, 20, 24), QSize(380, 300), QRect(0, 130, 380, 300)},
  };
  // In the third case 450 pixels are free below and 384 above. Below wins, and the panel is pushed
  // up to 900 - 600 = 300, over the button. Near the right edge the centred left of 1200 becomes
  // 1400 - 380 = 1020; near the left edge -180 becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A panel taller than the room keeps its top at 30 and runs over at the bottom, so the top
    // edge wins when both cannot be kept.
    EXPECT_EQ(ui::AISettingsView::placement(c.anchor, c.size, room), c.expected);
  }
}

// Opened with the short content near the bottom of the screen, the panel
// grows when the user switches to OpenRouter and when a note shows: it moves
// so that all of it stays on the screen and off the button.
TEST_F(AISettingsTest, PopoverStaysOnTheScreenWhenItGrows) {
  maker = "https://zelvan.example";  // the hosted engine shows nothing: the shortest panel
  Store& s = makeStore();
  QWidget host;
  // Without a frame, moving the host places the button exactly, since the host is just as large as
  // the button.
  host.setWindowFlags(Qt::FramelessWindowHint);
  auto* anchor = new QPushButton(QStringLiteral("Moteur"), &host);
  anchor->setGeometry(0, 0, 80, 24);
  host.resize(80, 24);
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  // Three distances from the lower edge, so that the growing panel meets different amounts of room
  // below the button.
  for (int fromBottom : {40, 200, 330}) {
    SCOPED_TRACE(fromBottom);
    host.move(room.center().x(), room.bottom() - fromBottom);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QPointer<ui::AISettingsView> view = new ui::AISettingsView(s, anchor);
    view->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // Settles first, because a panel that has just changed its size may move only when events are
    // handled. Panel and button are then compared in screen coordinates.
    const auto insideAndClear = [&](const char* when) {
      SCOPED_TRACE(when);
      uitest::settle();
      const QRect frame = view->frameGeometry();
      const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
      EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
      EXPECT_FALSE(frame.intersects(button));
    };
    insideAndClear("opened");
    const int shortHeight = view->height();
    view->chooseEngine(AIEngineKind::openrouter);
    // Makes sure that the panel really grew by a good amount; otherwise the checks after it would
    // prove nothing.
    EXPECT_GT(view->height(), shortHeight + 100);
    insideAndClear("OpenRouter");
    view->importKey();  // "Aucune clé OpenRouter trouvée dans Parlen." below the menu
    insideAndClear("note");
    view->chooseEngine(AIEngineKind::zelvan);
    insideAndClear("back to the short content");
    view->close();
    uitest::settle();
    host.hide();
  }
}

// The controls of the panel read as controls: each outline (the unticked
// radio rings, the key field, the save button once a key is typed, the model
// menu) reaches 3:1 against the panel around it.
TEST_F(AISettingsTest, EveryControlOutlineReachesThreeToOne) {
  // OpenRouter is the engine whose content has the key field, the save button and the model menu.
  engine = AIEngineKind::openrouter;
  Store& s = makeStore();
  auto [window, view] = appstest::inWindow<ui::AISettingsView, false>(s);
  appstest::drain();
  // Without a text the save button is disabled and would be measured in its disabled look.
  view->keyField()->setText(QStringLiteral("sk-or-test"));
  uitest::settle();
  const QImage shot = window->grab().toImage();
  // The picture is in device pixels while widgets count in logical ones. At a scale of 2 the point
  // (10, 4) is read from pixel (20, 8).
  const qreal scale = shot.devicePixelRatio();
  const auto at = [&](QWidget* w, QPoint p) {
    const QPoint q = w->mapTo(window.get(), p) * scale;
    return shot.pixelColor(q);
  };
  // The strongest contrast of the pixels of `band` (in `w`) against the
  // pixel just outside `w` at `outside`.
  const auto edgeContrast = [&](QWidget* w, const QRect& band, QPoint outside) {
    const QColor behind = at(w, outside);
    double best = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
      // The best pixel counts, not the average: smoothing leaves paler pixels beside the line, and
      // the band is a little wider than the line may be.
      for (int x = band.left(); x <= band.right(); ++x) best = std::max(best, ui::theme::contrast(at(w, {x, y}), behind));
    }
    return best;
  };
  std::vector<std::pair<std::string, double>> measured;
  for (QRadioButton* radio : view->findChildren<QRadioButton*>()) {
    if (radio->isChecked()) continue;
    QStyleOptionButton option;
    option.initFrom(radio);
    // The style is asked where it draws the ring, so the test holds no offsets of its own.
    const QRect ring = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    ASSERT_TRUE(ring.isValid());
    // The ring's middle row, against the corner of its square (outside the circle).
    measured.emplace_back(radio->text().toStdString(),
                          edgeContrast(radio, QRect(ring.left(), ring.center().y(), 4, 1), ring.topLeft()));
  }
  for (QWidget* w : std::vector<QWidget*>{view->keyField(), view->saveButton(), view->modelMenu()}) {
    ASSERT_NE(w, nullptr);
    // The band is the two leftmost pixels at half height, away from rounded corners, and is
    // compared with the panel 3 pixels further left.
    const int mid = w->height() / 2;
    measured.emplace_back(w->metaObject()->className(), edgeContrast(w, QRect(0, mid, 2, 1), QPoint(-3, mid)));
  }
  // Two unticked radios and three other controls. A missing one would otherwise pass unnoticed, as
  // the loop below checks just what was measured.
  ASSERT_EQ(measured.size(), 5U);
  for (const auto& [what, ratio] : measured) EXPECT_GE(ratio, ui::theme::kControlContrast) << what;
}

}  // namespace
