// The advisor screen and the assistant box on fake engines: the three
// states, the report, the actions that ask first, the exchanges, and the
// removal buttons that wait while a removal runs.
#include "FakeAdvisor.hpp"
#include "FakeAssistant.hpp"
#include "PerfScreens.hpp"

#include "engine/Files.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/foundation/Spinner.hpp"
#include "ui/screens/AdvisorView.hpp"
#include "ui/screens/AssistantBox.hpp"
#include "state/StoreServices.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using statetest::makeAdvice;

// A folder for the removal advice, with its path as both id and url and a risk that calls for
// review.
SpaceEntry entry(const std::string& path, std::int64_t size) {
  SpaceEntry e;
  e.id = path;
  e.url = path;
  e.size = size;
  e.risk.level = SpaceRisk::Level::review;
  return e;
}

// The text must match in full. isHidden looks at the label itself, so a label can still count when
// it is its parent that is hidden.
bool hasLabel(QWidget* root, const QString& text) {
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (l->text() == text && !l->isHidden()) return true;
  }
  return false;
}

// Fixture that runs the screen on a real Store with fake engines. A test usually calls publish()
// and then open(), and afterwards works through the buttons of the view. The order of the members
// matters: store is built from assistant and after the scoped services, and window comes last so
// that the view is destroyed before the store it refers to.
class AdvisorScreen : public statetest::AdvisorStoreTest {
 protected:
  std::unique_ptr<Store> makeStore() {
    StoreServices s = services();
    statetest::addFakeAssistant(s, assistant);
    return std::make_unique<Store>(std::move(s));
  }
  // The view works on the store of this moment, so a test that replaces the store must do it
  // before calling this. Opening again replaces the window.
  ui::AdvisorView* open() {
    auto* view = new ui::AdvisorView(*store);
    window = perfui::screenWindow(view);
    return view;
  }
  // Runs the advisor to its end with the report set in the fakes.
  void publish(const AdvisorReport& report) {
    // The fake hands out this report when the run asks for its analysis, so it has to be set
    // before the run starts.
    fakes->analysis = report;
    statetest::runAdvisor(*store, clock);
  }
  // One advice of each kind of action, in an order that the tests use as row numbers: 0 removes
  // folders, 1 quits an app, 2 restarts, 3 has no action, 4 opens a section. When a row goes,
  // those below it move up by one.
  AdvisorReport fullReport() {
    AdvisorReport r;
    r.summary = "Ton Mac tourne bien, mais trois applis ouvertes au démarrage et un gros dossier de caches le "
                "ralentissent. Voici ce que je te propose, dans l'ordre de ce que tu y gagnes.";
    r.trend = "Tu as perdu 4,2 Go d'espace libre en deux semaines.";
    r.profile = {"Développeur", "Photo", "Musique"};
    r.advice = {
        makeAdvice("Vider deux gros caches", std::vector<SpaceEntry>{entry(env.inHome("Library/Caches/Gros"), 3'000'000'000),
                                                                      entry("/var/cache/Autre", 500'000'000)},
                   Advice::Impact::high),
        makeAdvice("Quitter Navigateur", perfui::process(321, "Navigateur", 140, 2'000'000'000, true, true)),
        makeAdvice("Redémarrer ton Mac", Advice::Restart{}, Advice::Impact::medium),
        makeAdvice("Surveille ta batterie", Advice::None{}, Advice::Impact::low),
        makeAdvice("Regarder le stockage", Section::storage, Advice::Impact::low)};
    // The ampersand tests the escaping, since Qt takes a single one in a button's text as the mark
    // of a shortcut.
    r.advice[0].actionLabel = "Supprimer & ranger";
    // This reason comes back as the explanation in the restart confirmation.
    r.advice[2].reason = "Il tourne depuis 12 jours ; un redémarrage libère la mémoire.";
    r.kept = {{"k1", "Éditeur", "Tu l'ouvres tous les jours."}, {"k2", "Lecteur", "Ouvert cette semaine."}};
    return r;
  }

  // Shares the recorder of the fixture, so that questions are counted beside the other calls.
  std::shared_ptr<statetest::FakeAssistant> assistant = [this] {
    auto f = std::make_shared<statetest::FakeAssistant>();
    f->rec = rec;
    return f;
  }();
  std::shared_ptr<perfui::UiCalls> calls = std::make_shared<perfui::UiCalls>();
  ui::ScopedServices scoped{perfui::uiServices(calls)};
  std::unique_ptr<Store> store = makeStore();
  std::unique_ptr<QWidget> window;
};

// A written summary means a report, even while a new analysis runs. Without one the second
// argument chooses between introduction and analysing, and advice without a summary still counts
// as no report.
TEST(AdvisorStates, TheSummaryAloneDecides) {
  using S = ui::AdvisorView::State;
  AdvisorReport empty;
  AdvisorReport adviceOnly;
  adviceOnly.advice.push_back(makeAdvice("x", Advice::None{}));
  AdvisorReport written;
  written.summary = "Bilan.";
  EXPECT_EQ(ui::AdvisorView::stateFor(empty, false), S::introduction);
  EXPECT_EQ(ui::AdvisorView::stateFor(empty, true), S::analysing);
  EXPECT_EQ(ui::AdvisorView::stateFor(adviceOnly, false), S::introduction);
  EXPECT_EQ(ui::AdvisorView::stateFor(written, false), S::report);
  EXPECT_EQ(ui::AdvisorView::stateFor(written, true), S::report);
}

TEST_F(AdvisorScreen, IntroductionAnalysingReport) {
  ui::AdvisorView& view = *open();
  EXPECT_EQ(view.state(), ui::AdvisorView::State::introduction);
  EXPECT_EQ(view.analyseButton()->title(), QStringLiteral("Analyser mon Mac"));
  EXPECT_FALSE(view.analyseButton()->busy());
  // Asks whether the card would be seen if the view were, which is independent of the window being
  // on the screen.
  EXPECT_FALSE(view.assistantBox()->answerCard()->isVisibleTo(&view));
  perfui::expectGoodPictures(window.get(), "advisor", "introduction");
  EXPECT_EQ(rec->count("analyze"), 0u) << "nothing starts on its own";

  fakes->analysis = fullReport();
  // Holds the analysis back, so that the analysing state lasts long enough to be checked and
  // pictured.
  fakes->analysisGate = std::make_shared<statetest::Gate>();
  const std::size_t before = store->cpuHistory().size();
  view.analyseButton()->click();
  EXPECT_EQ(view.state(), ui::AdvisorView::State::analysing);
  EXPECT_TRUE(view.analyseButton()->busy());
  EXPECT_EQ(view.analyseButton()->title(), QStringLiteral("Analyser mon Mac"));
  perfui::expectGoodPictures(window.get(), "advisor", "analysing");
  // The run records one CPU sample at once and another after the clock has moved. Waiting for each
  // before moving the clock keeps test and run in step; moving it too early could leave the run
  // waiting for a time already gone by.
  statetest::waitFor([&] { return store->cpuHistory().size() == before + 1; });
  clock.advance(1200);
  statetest::waitFor([&] { return store->cpuHistory().size() == before + 2; });
  clock.advance(300);
  fakes->analysisGate->open();
  statetest::waitFor([&] { return !store->advising(); });
  EXPECT_EQ(view.state(), ui::AdvisorView::State::report);
  // The title changes with the report and not with the click: it was still the old one during the
  // analysis.
  EXPECT_EQ(view.analyseButton()->title(), QStringLiteral("Analyser à nouveau"));
  EXPECT_FALSE(view.analyseButton()->busy());
}

TEST_F(AdvisorScreen, ReportRowsAndButtons) {
  // A summary from the model changes the heading to the one that names the AI; the plain report in
  // the next test keeps "Bilan".
  fakes->summary = std::string("Résumé écrit par le modèle : tout va bien, ou presque.");
  publish(fullReport());
  ui::AdvisorView& view = *open();
  ASSERT_EQ(view.state(), ui::AdvisorView::State::report);
  QWidget* content = view.reportContent();
  EXPECT_TRUE(hasLabel(content, QStringLiteral("Bilan rédigé par l'IA, sur ton Mac")));
  EXPECT_TRUE(hasLabel(content, QStringLiteral("Tu as perdu 4,2 Go d'espace libre en deux semaines.")));
  EXPECT_TRUE(hasLabel(content, QStringLiteral("Photo")));
  EXPECT_TRUE(hasLabel(content, QStringLiteral("À faire pour aller plus vite")));
  EXPECT_TRUE(hasLabel(content, QStringLiteral("On garde, ça te sert")));
  EXPECT_TRUE(hasLabel(content, QStringLiteral("Gain élevé")));
  const auto& buttons = view.adviceButtons();
  ASSERT_EQ(buttons.size(), 5u);
  // Doubled, so that the user reads one ampersand.
  EXPECT_EQ(buttons[0].action->text(), QStringLiteral("Supprimer && ranger"));
  // A row without an action has a null pointer here, so it must be tested before any click.
  EXPECT_EQ(buttons[3].action, nullptr) << "the action none shows only Ignorer";
  EXPECT_EQ(buttons[3].ignore->text(), QStringLiteral("Ignorer"));
  EXPECT_EQ(buttons[3].ignore->toolTip(),
            QStringLiteral("Je m'en souviendrai et ne te le reproposerai pas pendant 30 jours"));
  perfui::expectGoodPictures(window.get(), "advisor", "report");

  // "Ignorer" acts at once; "open" acts at once and stays.
  buttons[3].ignore->click();
  statetest::waitFor([&] { return store->advisor().advice.size() == 4u; });
  // The store changes first and the rows are rebuilt afterwards, so the buttons may be fetched
  // again only once events have been handled.
  uitest::settle();
  ASSERT_EQ(view.adviceButtons().size(), 4u);
  // With row 3 gone, the storage advice has moved from 4 to 3.
  view.adviceButtons()[3].action->click();
  statetest::waitFor([&] { return store->section() == Section::storage; });
  EXPECT_EQ(store->advisor().advice.size(), 4u);
}

TEST_F(AdvisorScreen, PlainReportWithoutOptionalParts) {
  AdvisorReport r;
  r.summary = "Rien à signaler.";
  publish(r);
  ui::AdvisorView& view = *open();
  QWidget* content = view.reportContent();
  EXPECT_TRUE(hasLabel(content, QStringLiteral("Bilan")));
  EXPECT_FALSE(hasLabel(content, QStringLiteral("À faire pour aller plus vite")));
  EXPECT_FALSE(hasLabel(content, QStringLiteral("On garde, ça te sert")));
  EXPECT_TRUE(view.adviceButtons().empty());
  perfui::expectGoodPictures(window.get(), "advisor", "report-plain");
}

TEST_F(AdvisorScreen, DeleteMessages) {
  const std::string home = Safety::home();
  auto folders = [](std::vector<SpaceEntry> e) { return std::optional<Advice>(makeAdvice("t", std::move(e))); };
  struct Case {
    std::optional<Advice> advice;
    std::string want;
  };
  // The expected sizes come from the formatter of the application, so the test checks the sentence
  // and the sum (1.0 + 0.5 = 1.5 billion bytes), not the format of numbers.
  const std::string size1 = Files::byteFormatter(1'000'000'000);
  const std::string size2 = Files::byteFormatter(1'500'000'000);
  // No advice, or one that removes nothing, gives an empty message. The number of folders decides
  // between "part" and "partent". The home folder becomes "~" at the start of a path only:
  // "/opt/B" followed by the home path stays as it is.
  const Case cases[] = {
      {std::nullopt, ""},
      {makeAdvice("t", Advice::Restart{}), ""},
      {folders({entry(home + "/Library/Caches/A", 1'000'000'000)}),
       "1 dossier (" + size1 + ") part à la Corbeille : ~/Library/Caches/A."},
      {folders({entry(home + "/A", 1'000'000'000), entry("/opt/B" + home, 500'000'000)}),
       "2 dossiers (" + size2 + ") partent à la Corbeille : ~/A, /opt/B" + home + "."},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::AdvisorView::deleteMessage(c.advice).toStdString(), c.want);
  // A proposal names the folder by its last part, "Films", and not by its whole path.
  EXPECT_EQ(ui::AdvisorView::proposalMessage(Proposal::deleteFolder(home + "/Films", 2'000'000'000)).toStdString(),
            "Supprimer Films (" + Files::byteFormatter(2'000'000'000) + ") : le dossier part à la Corbeille.");
}

TEST_F(AdvisorScreen, FolderRemovalAsksInBothModes) {
  publish(fullReport());
  ui::AdvisorView& view = *open();
  for (bool permanent : {false, true}) {
    // Changed while the view is open: the next click must follow the new setting without the
    // screen being opened again.
    store->setPermanentDelete(permanent);
    view.adviceButtons()[0].action->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), permanent ? QStringLiteral("Supprimer définitivement ?") : QStringLiteral("Envoyer à la Corbeille ?"));
    const QString info = box->informativeText();
    EXPECT_TRUE(info.startsWith(QStringLiteral("2 dossiers (")));
    EXPECT_TRUE(info.contains(QStringLiteral("~/Library/Caches/Gros, /var/cache/Autre")));
    // Compared with the flag, so that the warning must be there in permanent mode and absent in
    // the other.
    EXPECT_EQ(info.endsWith(QStringLiteral(". Ce sera irréversible.")), permanent);
    EXPECT_EQ(info.contains(QStringLiteral("seront supprimés définitivement")), permanent);
    // Cancel is the default, so pressing Return by habit removes nothing.
    EXPECT_EQ(uitest::defaultButtonText(box), QStringLiteral("Annuler"));
    if (permanent) perfui::expectGoodPictures(window.get(), "advisor", "delete-confirm");
    ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
    uitest::settle();
    // Cancelling must also forget the advice that was being asked about.
    EXPECT_FALSE(view.pendingAdvice().has_value());
  }
  EXPECT_EQ(store->advisor().advice.size(), 5u) << "cancel starts nothing";
  // The loop ended in permanent mode, hence the wording of the button answered next.
  view.adviceButtons()[0].action->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Supprimer définitivement")));
  statetest::waitFor([&] { return store->advisor().advice.size() == 4u; });
  EXPECT_EQ(store->advisor().advice[0].title, "Quitter Navigateur");
}

TEST_F(AdvisorScreen, QuitAndRestartAskFirst) {
  publish(fullReport());
  ui::AdvisorView& view = *open();
  view.adviceButtons()[1].action->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Arrêter « Navigateur » ?"));
  EXPECT_EQ(uitest::buttonTexts(box).contains(QStringLiteral("Arrêter")), true);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  uitest::settle();
  // Opening the question and cancelling it must not have stopped anything.
  EXPECT_TRUE(fakes->stopped.empty());
  view.adviceButtons()[1].action->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Arrêter")));
  statetest::waitFor([&] { return store->advisor().advice.size() == 4u; });
  ASSERT_EQ(fakes->stopped.size(), 1u);
  // The number given to the process in fullReport(), so the right app was stopped.
  EXPECT_EQ(fakes->stopped[0].id, 321);
  // Lets the rows be rebuilt before the next one is clicked by its new number.
  uitest::settle();

  // The restart advice is now the second row.
  view.adviceButtons()[1].action->click();
  box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Redémarrer ton Mac"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Il tourne depuis 12 jours ; un redémarrage libère la mémoire."));
  EXPECT_EQ(uitest::buttonTexts(box).size(), 2);
  EXPECT_TRUE(uitest::buttonTexts(box).contains(QStringLiteral("Redémarrer")));
  EXPECT_EQ(uitest::defaultButtonText(box), QStringLiteral("Annuler"));
  perfui::expectGoodPictures(window.get(), "advisor", "restart-confirm");
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Annuler")));
  uitest::settle();
  EXPECT_EQ(rec->count("restart"), 0u);
  view.adviceButtons()[1].action->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), QStringLiteral("Redémarrer")));
  statetest::waitFor([&] { return rec->count("restart") == 1; });  // the fake restart
}

// ---- Assistant box ----

TEST_F(AdvisorScreen, ExchangesTable) {
  struct Case {
    int held;
    bool card;
    const char* toggle;  // "" when absent
    std::size_t listed;
  };
  // The newest question goes to the card and the rest go behind the toggle. The toggle counts all
  // of them but the list stops at ten: with 30 held it says 29 and lists 10.
  const Case cases[] = {{0, false, "", 0}, {1, true, "", 0}, {2, true, "1 question précédente", 1},
                        {30, true, "29 questions précédentes", 10}};
  for (const Case& c : cases) {
    AdvisorMemory memory;
    for (int i = 0; i < c.held; ++i) {
      memory.questions.push_back({std::chrono::system_clock::now(), "Question " + std::to_string(i),
                                  "Réponse " + std::to_string(i)});
    }
    // Saved before the store is made again, so that the new store starts with these questions.
    memory.save();
    store = makeStore();
    ui::AdvisorView& view = *open();
    ui::AssistantBox* box = view.assistantBox();
    EXPECT_EQ(box->answerCard()->isVisibleTo(&view), c.card) << c.held;
    if (c.held > 0) {
      // Questions are added oldest first, so the last of 30 is "Question 29", and the earlier ones
      // begin with "Question 28".
      EXPECT_EQ(box->questionLabel()->text(), QStringLiteral("Question %1").arg(c.held - 1));
    }
    EXPECT_EQ(box->earlierToggle()->isVisibleTo(&view), c.listed > 0);
    if (c.listed > 0) {
      EXPECT_EQ(box->earlierToggle()->text(), QString::fromUtf8(c.toggle));
    }
    const auto earlier = box->earlierQuestions();
    ASSERT_EQ(earlier.size(), c.listed);
    if (c.listed > 0) {
      EXPECT_EQ(earlier[0]->text(), QStringLiteral("Question %1").arg(c.held - 2)) << "newest first";
    }
    for (QLabel* q : earlier) EXPECT_FALSE(q->textInteractionFlags() & Qt::TextSelectableByMouse);
    if (c.held == 30) {
      box->earlierToggle()->click();
      perfui::expectGoodPictures(window.get(), "advisor", "box-thirty-open");
    }
    // The view refers to the store, so it must go before the next round replaces the store.
    window.reset();
  }
}

TEST_F(AdvisorScreen, SendingQuestions) {
  ui::AdvisorView& view = *open();
  ui::AssistantBox* box = view.assistantBox();
  EXPECT_FALSE(box->sendButton()->isEnabled());
  EXPECT_FALSE(box->spinner()->isVisibleTo(box));
  box->field()->setText(QStringLiteral("   "));
  EXPECT_TRUE(box->sendButton()->isEnabled()) << "spaces enable the button";
  // Sending blanks empties the field but asks nothing, and so does Return on the empty field; the
  // zero count below covers both.
  box->sendButton()->click();
  EXPECT_TRUE(box->field()->text().isEmpty());
  QTest::keyClick(box->field(), Qt::Key_Return);
  uitest::settle();
  EXPECT_EQ(rec->count("askAssistant"), 0u);

  // Keeps the answer back, so that the state of the box during a question can be checked.
  assistant->gate = std::make_shared<statetest::Gate>();
  // Markdown, a tag and an ampersand in one answer: the label must show them as they are, so text
  // from the model cannot format itself.
  assistant->add({"**Gras** <b>balise</b> & co", {Proposal::open(Section::storage),
                                                  Proposal::deleteFolder(env.inHome("Films"), 2'000'000'000),
                                                  Proposal::cleanSafe()}});
  box->field()->setText(QStringLiteral("Pourquoi mon Mac rame ?"));
  QTest::keyClick(box->field(), Qt::Key_Return);
  EXPECT_TRUE(box->field()->text().isEmpty());
  statetest::waitFor([&] { return store->asking(); });
  box->field()->setText(QStringLiteral("Et ensuite ?"));
  EXPECT_FALSE(box->sendButton()->isEnabled()) << "a question runs";
  EXPECT_TRUE(box->spinner()->isVisibleTo(box));
  assistant->gate->open();
  statetest::waitFor([&] { return !store->asking(); });
  // The second question is still in the field, which is why the button comes back on by itself.
  EXPECT_TRUE(box->sendButton()->isEnabled());
  EXPECT_EQ(assistant->questions, std::vector<std::string>{"Pourquoi mon Mac rame ?"});
  EXPECT_EQ(box->questionLabel()->text(), QStringLiteral("Pourquoi mon Mac rame ?"));
  EXPECT_EQ(box->answerLabel()->text(), QStringLiteral("**Gras** <b>balise</b> & co"));
  EXPECT_EQ(box->answerLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box->answerLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  ASSERT_EQ(box->proposalButtons().size(), 3u);
  perfui::expectGoodPictures(window.get(), "advisor", "box-answer");

  // The folder removal asks; the others run at once.
  box->proposalButtons()[1]->click();
  QMessageBox* dialog = uitest::openMessageBox();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->informativeText().startsWith(QStringLiteral("Supprimer Films (")));
  ASSERT_TRUE(uitest::answer(dialog, QStringLiteral("Annuler")));
  uitest::settle();
  EXPECT_FALSE(view.pendingProposal().has_value());
  EXPECT_EQ(store->proposals().size(), 3u);
  box->proposalButtons()[0]->click();
  statetest::waitFor([&] { return store->section() == Section::storage; });
  uitest::settle();
  // A proposal that has run is used up, unlike the advice that opens a section, which stays in its
  // list.
  EXPECT_EQ(box->proposalButtons().size(), 2u);
}

TEST_F(AdvisorScreen, EngineSymbolAndNarrowPlaceholder) {
  const std::pair<AIEngineKind, const char*> engines[] = {
      {AIEngineKind::zelvan, "sparkles"}, {AIEngineKind::apple, "apple.logo"}, {AIEngineKind::openrouter, "cloud"}};
  for (const auto& [engine, symbol] : engines) {
    // Set before the box is built, which reads the engine's symbol from these services.
    calls->engine = engine;
    ui::AssistantBox box(*store, {}, {});
    EXPECT_EQ(box.engineSymbolShown(), QString::fromUtf8(symbol));
    EXPECT_EQ(box.engineButton()->toolTip(), QStringLiteral("Choisir l'IA"));
  }
  ui::AssistantBox box(*store, {}, {});
  // Too narrow for the whole hint, so the field shows it shortened with an ellipsis while
  // fullPlaceholder() keeps all of it.
  box.resize(300, 200);
  box.show();
  uitest::settle();
  EXPECT_TRUE(box.field()->placeholderText().endsWith(QStringLiteral("…")));
  EXPECT_TRUE(box.field()->fullPlaceholder().startsWith(QStringLiteral("Pose une question : « Pourquoi")));
  box.hide();
}

// While a removal runs (here a quick clean started from the tray), every
// button of the screen that would start one waits in the busy look of all
// removal buttons: the advice's folder removal, the proposals that remove,
// and the confirming button of a confirmation opened before the removal
// began. A click on one starts nothing, and none is lost once it ends.
TEST_F(AdvisorScreen, EveryRemovalButtonWaitsWhileARemovalRuns) {
  // The gate of the quick clean under way, one per quick clean.
  auto hold = std::make_shared<std::shared_ptr<statetest::Gate>>();
  // Set by the fake once it is inside the quick clean. It is shared and atomic because the fake
  // and the test may use it from different threads.
  auto held = std::make_shared<std::atomic<bool>>(false);
  {
    StoreServices s = services();
    statetest::addFakeAssistant(s, assistant);
    s.quickClean = [hold, held, r = rec](const std::string& reason) {
      r->note("quickClean " + reason);
      // Takes its own hold on the gate before telling the test that it has arrived, so a later
      // change of the slot cannot affect this clean.
      std::shared_ptr<statetest::Gate> gate = *hold;
      *held = true;
      gate->wait();
      return Safety::Result{};
    };
    // Services are handed over when a store is made, so the store has to be replaced, and before
    // the view is opened on it.
    store = std::make_unique<Store>(std::move(s));
  }
  publish(fullReport());
  ui::AdvisorView& view = *open();
  ui::AssistantBox* box = view.assistantBox();
  assistant->add({"Voici ce que je propose.", {Proposal::open(Section::storage),
                                               Proposal::deleteFolder(env.inHome("Films"), 2'000'000'000),
                                               Proposal::cleanSafe()}});
  box->field()->setText(QStringLiteral("Je peux supprimer quoi ?"));
  QTest::keyClick(box->field(), Qt::Key_Return);
  statetest::waitFor([&] { return !store->asking() && store->proposals().size() == 3u; });
  uitest::settle();
  ASSERT_EQ(box->proposalButtons().size(), 3u);

  // Both parts are needed: the busy look alone would still take clicks, and a disabled button
  // alone would not tell why it waits.
  auto busyLook = [](QAbstractButton* b) {
    const ui::RemovalBusy* busy = ui::RemovalBusy::of(b);
    return busy != nullptr && busy->busy() && !b->isEnabled();
  };
  auto confirmingButton = [](QMessageBox* dialog) -> QAbstractButton* {
    for (QAbstractButton* b : dialog->buttons()) {
      // Found by its role, since its text depends on the removal mode.
      if (dialog->buttonRole(b) == QMessageBox::DestructiveRole) return b;
    }
    return nullptr;
  };
  // The confirmation open when the removal begins.
  const struct {
    const char* name;
    // Opens the confirmation while nothing is being removed, so its button starts out enabled and
    // has to change while the dialog is open.
    std::function<void()> ask;
  } confirmations[] = {
      {"the advice's folders", [&] { view.adviceButtons()[0].action->click(); }},
      {"the proposed folder", [&] { box->proposalButtons()[1]->click(); }},
  };
  for (const auto& c : confirmations) {
    SCOPED_TRACE(c.name);
    c.ask();
    QMessageBox* dialog = uitest::openMessageBox();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* confirm = confirmingButton(dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());

    *held = false;
    *hold = std::make_shared<statetest::Gate>();
    QFuture<void> other = store->quickClean("menubar").then([](Safety::Result) {});
    // From here on the clean is inside the fake and stays there until the gate opens, so the
    // checks below cannot come too late.
    statetest::waitFor([&] { return held->load(); });
    ASSERT_TRUE(store->removing());
    const struct {
      const char* name;
      // These pointers are used again after the removal, so the same buttons must come back to
      // life rather than be replaced.
      QAbstractButton* button;
    } buttons[] = {
        {"advice: folders", view.adviceButtons()[0].action},
        {"proposal: folder", box->proposalButtons()[1]},
        {"proposal: clean safely", box->proposalButtons()[2]},
        {"confirmation", confirm},
    };
    for (const auto& b : buttons) EXPECT_TRUE(busyLook(b.button)) << b.name;
    // The busy look keeps the button's own text as it reads.
    EXPECT_EQ(ui::RemovalBusy::of(view.adviceButtons()[0].action)->shownText(), QStringLiteral("Supprimer & ranger"));
    EXPECT_TRUE(box->proposalButtons()[0]->isEnabled()) << "opening a section removes nothing";
    if (std::string(c.name) == "the proposed folder") perfui::expectGoodPictures(window.get(), "advisor", "removing");
    // Clicks while it runs start nothing.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(box->proposalButtons()[2], Qt::LeftButton);
    uitest::settle();
    // The fake notes the reason, which separates the clean started here ("menubar") from one that
    // a click on the proposal would have started.
    EXPECT_EQ(rec->count("quickClean assistant"), 0u);
    EXPECT_EQ(store->proposals().size(), 3u);
    EXPECT_EQ(store->advisor().advice.size(), 5u);
    ASSERT_EQ(uitest::openMessageBox(), dialog) << "the confirmation is still there";

    (*hold)->open();
    statetest::await(other);
    // The future can end before the store has taken note of it, so the flag is awaited as well.
    statetest::waitFor([&] { return !store->removing(); });
    for (const auto& b : buttons) EXPECT_TRUE(b.button->isEnabled()) << b.name;
    // Cancelling keeps all five pieces of advice and three proposals for the second round.
    ASSERT_TRUE(uitest::answer(dialog, QStringLiteral("Annuler")));
    uitest::settle();
  }
}

}  // namespace
