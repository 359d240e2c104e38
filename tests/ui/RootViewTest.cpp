// The root view: the first-run sheet, the toast capsule, the screens it
// builds and tells of their appearance (only in the live window), and its
// pictures.
#include "RootTestSupport.hpp"

#include "platform/Defaults.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/OnboardingView.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/ToastCapsule.hpp"
#include "ui/support/Dialogs.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using RootView = roottest::RootFixture;

std::optional<bool> storedOnboarded() { return platform::defaults::getBool("onboarded"); }

// Puts the root view's window on the (offscreen) screen: the first-run
// sheet waits for that.
void showOnScreen(QWidget* root) {
  root->setAttribute(Qt::WA_DontShowOnScreen, false);
  root->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
  uitest::settle();
}

TEST_F(RootView, FirstRunSheetFollowsTheStoredSetting) {
  struct Case {
    const char* name;
    std::optional<bool> stored;
    std::int64_t freed;
    bool live;
    bool sheet;
    std::optional<bool> after;
    int updaterStarts;
  };
  const Case cases[] = {
      {"first launch", std::nullopt, 0, true, true, std::nullopt, 1},
      {"already freed space", std::nullopt, 4096, true, false, true, 1},
      {"onboarded", true, 0, true, false, true, 1},
      {"stored false", false, 0, true, true, false, 1},
      {"picture of a first launch", std::nullopt, 0, false, false, std::nullopt, 0},
      {"picture after freeing space", std::nullopt, 4096, false, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::defaults::remove("onboarded");
    if (c.stored) platform::defaults::set("onboarded", *c.stored);
    platform::defaults::set("totalFreed", c.freed);
    updaterStarts = 0;
    auto store = makeStore();
    auto root = makeRoot(*store);
    root->setLive(c.live);
    showOnScreen(root.get());
    EXPECT_EQ(root->onboarding() != nullptr, c.sheet);
    if (c.sheet) {
      EXPECT_TRUE(root->onboarding()->isVisible());
      EXPECT_EQ(root->onboarding()->parentWidget(), root.get());
    }
    EXPECT_EQ(storedOnboarded(), c.after);
    EXPECT_EQ(updaterStarts, c.updaterStarts);
    // Shown again: the updater starts again, the sheet stays single.
    root->hide();
    root->show();
    uitest::settle();
    EXPECT_EQ(updaterStarts, 2 * c.updaterStarts);
    EXPECT_EQ(root->findChildren<ui::OnboardingView*>().size(), c.sheet ? 1u : 0u);
  }
}

TEST_F(RootView, ClosingTheFirstRunSheetByAnyMeansMarksItDone) {
  const std::pair<const char*, std::function<void(QDialog*)>> closes[] = {
      {"accepted", [](QDialog* d) { d->accept(); }},
      {"rejected", [](QDialog* d) { d->reject(); }},
      {"closed", [](QDialog* d) { d->close(); }},
      {"escape", [](QDialog* d) { uitest::pressEscape(d); }},
      {"done with a code", [](QDialog* d) { d->done(7); }},
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    platform::defaults::remove("onboarded");
    auto store = makeStore();
    auto root = makeRoot(*store);
    root->setLive(true);
    showOnScreen(root.get());
    QPointer<ui::OnboardingView> sheet = root->onboarding();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(storedOnboarded(), std::nullopt);
    close(sheet);
    uitest::settle();
    EXPECT_EQ(storedOnboarded(), true);
    EXPECT_TRUE(sheet.isNull());
    // Never again, in this window or the next.
    root->hide();
    showOnScreen(root.get());
    EXPECT_EQ(root->onboarding(), nullptr);
    auto next = makeRoot(*store);
    next->setLive(true);
    showOnScreen(next.get());
    EXPECT_EQ(next->onboarding(), nullptr);
  }
}

// Notes, each time a first-run sheet is shown, whether the window under it
// was on screen by then.
struct SheetShows : QObject {
  QWidget* window = nullptr;
  std::vector<bool> windowExposed;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<ui::OnboardingView*>(watched) != nullptr) {
      windowExposed.push_back(window->windowHandle() != nullptr && window->windowHandle()->isExposed());
    }
    return false;
  }
};

TEST_F(RootView, TheFirstRunSheetOpensOnceTheWindowIsOnScreenAboveItWithTheKeyboard) {
  platform::defaults::remove("onboarded");
  auto store = makeStore();
  auto root = makeRoot(*store);
  root->setLive(true);
  SheetShows shows;
  shows.window = root.get();
  qApp->installEventFilter(&shows);

  // A window that never reaches the screen gets no sheet.
  root->show();
  uitest::settle();
  EXPECT_EQ(root->onboarding(), nullptr);
  root->hide();

  showOnScreen(root.get());
  qApp->removeEventFilter(&shows);
  ui::OnboardingView* sheet = root->onboarding();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(shows.windowExposed, std::vector<bool>{true});
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->isWindow());
  // Above the window, with the keyboard.
  EXPECT_EQ(sheet->windowHandle()->transientParent(), root->windowHandle());
  EXPECT_EQ(QApplication::activeWindow(), sheet);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->window(), sheet);
  // Not modal: the window's menus stay usable; its content lies under the veil.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_NE(root->sheetVeil(), nullptr);
  EXPECT_TRUE(root->sheetVeil()->isVisible());
  EXPECT_EQ(root->sheetVeil()->geometry(), root->rect());

  // A click on the window's content changes nothing there and brings the
  // sheet back to the front; so does a key other than Escape.
  const Section before = store->section();
  const ui::SectionRow* row = root->sidebar()->list()->row(Section::storage);
  const QPoint onRow = row->mapTo(root.get(), row->rect().center());
  const std::pair<const char*, std::function<void()>> nudges[] = {
      {"click",
       [&] {
         // What lies on top at the row's place takes the click.
         QWidget* top = root->childAt(onRow);
         ASSERT_EQ(top, root->sheetVeil());
         QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(root.get(), onRow));
       }},
      {"tab", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
  };
  for (const auto& [name, nudge] : nudges) {
    SCOPED_TRACE(name);
    // The keyboard in use, then the window brought forward.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift);
    root->activateWindow();
    uitest::settle();
    ASSERT_EQ(QApplication::activeWindow(), root.get());
    EXPECT_EQ(QApplication::focusWidget(), root->sheetVeil());
    // The veil holds the keyboard but is no control: no ring around it.
    EXPECT_FALSE(ui::focusring::shownOn(root->sheetVeil()));
    nudge();
    uitest::settle();
    EXPECT_EQ(store->section(), before);
    EXPECT_EQ(QApplication::activeWindow(), sheet);
  }
  root->hide();
}

TEST_F(RootView, EscapeClosesTheFirstRunSheetFromTheSheetOrTheWindow) {
  const struct {
    const char* name;
    bool fromWindow;
  } cases[] = {{"sheet", false}, {"window", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::defaults::remove("onboarded");
    auto store = makeStore();
    auto root = makeRoot(*store);
    root->setLive(true);
    showOnScreen(root.get());
    QPointer<ui::OnboardingView> sheet = root->onboarding();
    ASSERT_TRUE(sheet);
    if (c.fromWindow) {
      root->activateWindow();
      uitest::settle();
    }
    // Escape goes where the keyboard is, as a key typed there would.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->window(), c.fromWindow ? static_cast<QWidget*>(root.get()) : sheet.data());
    QTest::keyClick(target, Qt::Key_Escape);
    uitest::settle();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(storedOnboarded(), true);
    EXPECT_EQ(root->sheetVeil(), nullptr);
    // The window has the keyboard back, and its content takes clicks.
    EXPECT_EQ(QApplication::activeWindow(), root.get());
    const ui::SectionRow* row = root->sidebar()->list()->row(Section::storage);
    QTest::mouseClick(const_cast<ui::SectionRow*>(row), Qt::LeftButton);
    uitest::settle();
    EXPECT_EQ(store->section(), Section::storage);
    root->hide();
  }
}

TEST_F(RootView, ToastIsReplacedByASecondMessageThenCleared) {
  auto store = makeStore();
  auto root = shownRoot(*store, true);
  ui::ToastCapsule* toast = root->toast();
  EXPECT_FALSE(toast->isVisible());

  store->show("Corbeille vidée.");
  EXPECT_TRUE(toast->showing());
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->message(), QStringLiteral("Corbeille vidée."));
  const QRect first = toast->geometry();
  // Centred on the whole window, 22 above its bottom edge.
  EXPECT_NEAR(first.center().x(), root->width() / 2, 1);
  EXPECT_EQ(first.bottom() + 1, root->height() - 22);

  clock.advance(3000);
  store->show("Nettoyage par les outils terminé.");
  EXPECT_TRUE(toast->showing());
  EXPECT_EQ(toast->message(), QStringLiteral("Nettoyage par les outils terminé."));
  EXPECT_GT(toast->width(), first.width());
  // The first message's time runs out: the second one stays.
  clock.advance(3000);
  EXPECT_TRUE(toast->showing());
  clock.advance(3000);
  EXPECT_FALSE(toast->showing());
  EXPECT_FALSE(toast->isVisible());
}

TEST_F(RootView, ToastTakesNoInputAndStaysWithinThreeLines) {
  auto store = makeStore();
  auto root = shownRoot(*store, false);
  store->show("Corbeille vidée.");
  ui::ToastCapsule* toast = root->toast();
  EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_NE(root->childAt(toast->geometry().center()), toast);

  const QFont font = toast->font();
  const QString word = QStringLiteral("déplacés ");
  const int width = 700;
  // About one and a half widths of words.
  const int twoLines = int(1.5 * width / QFontMetricsF(font).horizontalAdvance(word));
  const struct {
    const char* name;
    QString text;
    int lines;
    bool cut;
  } cases[] = {
      {"short", QStringLiteral("Corbeille vidée."), 1, false},
      {"two lines", word.repeated(twoLines).trimmed(), 2, false},
      {"far too long", word.repeated(200).trimmed(), 3, true},
      {"one unbroken word", QStringLiteral("x").repeated(900), 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList lines = ui::ToastCapsule::wrap(c.text, font, width);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.back().endsWith(QStringLiteral("…")), c.cut);
    for (const QString& line : lines) EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width + 1);
  }

  // Within the window at both sizes.
  store->show(word.repeated(200).toStdString());
  for (QSize size : uitest::kWindowSizes) {
    root->resize(size);
    uitest::settle();
    EXPECT_EQ(toast->lines().size(), 3);
    EXPECT_TRUE(root->rect().contains(toast->geometry()));
  }
}

TEST_F(RootView, ScreensAppearOnlyInTheLiveWindow) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  auto root = makeRoot(*store);
  // A picture: laid out, painted, its section changed; nothing appears.
  (void)uitest::render(root.get(), QSize(1100, 720));
  store->setSection(Section::storage);
  (void)uitest::render(root.get(), QSize(940, 620));
  EXPECT_EQ(presence->totalAppeared(), 0);
  EXPECT_EQ(updaterStarts, 0);
  EXPECT_EQ(rec->count("snapshot"), 0u);

  root->setLive(true);
  EXPECT_EQ(presence->appeared[Section::storage], 1);
  root->hide();
  EXPECT_EQ(presence->disappeared[Section::storage], 1);
  root->show();
  EXPECT_EQ(presence->appeared[Section::storage], 2);

  QPointer<ui::Screen> storage = root->screen();
  store->setSection(Section::storage);  // the same section keeps its screen
  EXPECT_EQ(root->screen(), storage.data());
  store->setSection(Section::history);
  uitest::settle();
  EXPECT_TRUE(storage.isNull());
  EXPECT_EQ(presence->disappeared[Section::storage], 2);
  EXPECT_EQ(presence->appeared[Section::history], 1);
  EXPECT_EQ(root->aurora()->tint(), ui::theme::tint(sections::tint(Section::history)));

  root->setLive(false);
  EXPECT_EQ(presence->disappeared[Section::history], 1);
  root.reset();
  EXPECT_EQ(presence->disappeared[Section::history], 1);
}

TEST_F(RootView, AScreenMayOpenAnotherSectionFromItsOwnButton) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  // Every screen holds a button that opens the cleanup section.
  auto factory = [presence = presence, s = store.get()](Section section, Store&) -> ui::Screen* {
    auto* screen = new roottest::ProbeScreen(section, presence);
    auto* go = new QPushButton(QStringLiteral("Vers le nettoyage"), screen);
    go->setObjectName(QStringLiteral("toCleanup"));
    screen->layout()->addWidget(go);
    QObject::connect(go, &QPushButton::clicked, screen, [s] { s->setSection(Section::cleanup); });
    return screen;
  };
  auto root = std::make_unique<ui::RootView>(*store, factory);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(1100, 720);
  root->setLive(true);
  root->show();
  uitest::settle();
  ASSERT_NE(store->section(), Section::cleanup);
  const Section first = store->section();
  QPointer<ui::Screen> before = root->screen();
  auto* go = before->findChild<QPushButton*>(QStringLiteral("toCleanup"));
  ASSERT_NE(go, nullptr);

  // The button is still there when Qt is done with its click; the screen
  // that held it has already left the window.
  QObject watch;
  bool goneInItsClick = false;
  QObject::connect(go, &QObject::destroyed, &watch, [&goneInItsClick] { goneInItsClick = true; });
  QTest::mouseClick(go, Qt::LeftButton, Qt::NoModifier, go->rect().center());
  EXPECT_FALSE(goneInItsClick);
  EXPECT_EQ(store->section(), Section::cleanup);
  ASSERT_NE(root->screen(), nullptr);
  EXPECT_NE(root->screen(), before.data());
  EXPECT_EQ(root->findChildren<ui::Screen*>().size(), 1);
  EXPECT_EQ(presence->disappeared[first], 1);
  EXPECT_EQ(presence->appeared[Section::cleanup], 1);
  uitest::settle();
  EXPECT_TRUE(before.isNull());
}

TEST_F(RootView, GlassOnTheAuroraGetsItBlurredAsBackdrop) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live window" : "picture");
    auto store = makeStore();
    auto root = shownRoot(*store, live);
    // A picture is laid out then painted; the live window paints its frames.
    const QImage picture = live ? root->grab().toImage() : uitest::render(root.get(), QSize(1100, 720));
    // The sidebar's glass shows the aurora under it, not the flat fill of
    // glass without a backdrop: two places of its empty middle differ.
    ui::Sidebar* sidebar = root->sidebar();
    const QPoint top = sidebar->mapTo(root.get(), QPoint(sidebar->width() - 8, 40));
    const QPoint bottom = sidebar->mapTo(root.get(), QPoint(sidebar->width() - 8, sidebar->height() - 40));
    EXPECT_NE(picture.pixel(top), picture.pixel(bottom));
  }
}

TEST_F(RootView, AuroraTakesTheTintOfEachNewSection) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  auto root = makeRoot(*store);
  const QPoint middle(700, 420);
  for (Section s : {Section::cleanup, Section::settings, Section::privacy, Section::smart}) {
    SCOPED_TRACE(std::string(sections::rawValue(s)));
    store->setSection(s);
    const QImage changed = uitest::render(root.get(), QSize(1100, 720));
    auto fresh = makeRoot(*store);
    const QImage built = uitest::render(fresh.get(), QSize(1100, 720));
    EXPECT_EQ(changed.pixel(middle), built.pixel(middle));
  }
}

TEST_F(RootView, Pictures) {
  platform::defaults::set("onboarded", true);
  platform::defaults::set("totalFreed", std::int64_t{3'460'000'000});
  auto store = makeStore();
  auto root = makeRoot(*store);
  roottest::expectGoodPictures(root.get(), "root", "smart");
  store->show("1,2 Go envoyés à la Corbeille (48 éléments). Vide-la depuis l'Historique pour récupérer l'espace.");
  store->setSection(Section::cleanup);
  roottest::expectGoodPictures(root.get(), "root", "cleanup-toast");
  store->show(std::string("Nettoyage terminé : ") +
              QStringLiteral("com.example.outil : échec de l'action, sortie tronquée. ").repeated(12).toStdString());
  store->setSection(Section::settings);
  roottest::expectGoodPictures(root.get(), "root", "settings-long-toast");
}

}  // namespace
