// The sidebar: the highlight and the scrolling follow the current section
// wherever it is changed, a click on the current row does nothing, one
// performance sample for its lifetime, the disk-access badge in both forms,
// the list scrolled to its end at the smallest size, and the footer's
// contrast as drawn.
#include "RootTestSupport.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/DiskAccessBadge.hpp"
#include "ui/foundation/EdgeFade.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/support/Contrast.hpp"
#include "ui/support/Dialogs.hpp"

#include <nlohmann/json.hpp>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>

namespace {

using SidebarTest = roottest::RootFixture;

std::vector<std::string> openedSections() {
  std::vector<std::string> out;
  for (const auto& record : testsupport::journalEvents("open_section")) out.push_back(record["section"]);
  return out;
}

TEST_F(SidebarTest, SectionChangedFromOutsideMovesTheHighlightAndJournalsOnce) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  auto root = makeRoot(*store);
  root->resize(940, 620);
  root->show();
  uitest::settle();
  ui::SectionList* list = root->sidebar()->list();
  EXPECT_EQ(list->current(), Section::smart);
  EXPECT_EQ(list->highlight(), QRectF(list->row(Section::smart)->geometry()));

  for (Section s : {Section::history, Section::settings, Section::advisor}) {
    SCOPED_TRACE(std::string(sections::rawValue(s)));
    store->setSection(s);  // as a screen's button or a proposal does
    uitest::settle();
    EXPECT_EQ(list->current(), s);
    EXPECT_EQ(list->highlight(), QRectF(list->row(s)->geometry()));
    for (Section other : sections::kAll) EXPECT_EQ(list->row(other)->current(), other == s);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->centredScroll(s));
  }
  EXPECT_EQ(openedSections(), (std::vector<std::string>{"history", "settings", "advisor"}));
}

TEST_F(SidebarTest, TheKeyboardInTheListFollowsTheOpenSection) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  auto root = makeRoot(*store);
  root->setAttribute(Qt::WA_DontShowOnScreen, false);  // a window that can take the keyboard
  root->resize(940, 620);
  root->show();
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  ui::SectionList* list = root->sidebar()->list();

  // From the open row (as after the first-run sheet) or from a row the
  // focus was left on when a control went away, it goes to the open row.
  const struct {
    Section focused, opened;
  } cases[] = {{Section::smart, Section::apps}, {Section::smart, Section::protection}, {Section::history, Section::storage}};
  for (const auto& c : cases) {
    list->row(c.focused)->setFocus(Qt::TabFocusReason);
    store->setSection(c.opened);
    uitest::settle();
    EXPECT_TRUE(list->row(c.opened)->hasFocus()) << sections::rawValue(c.opened);
  }

  // Elsewhere, the focus stays where it is.
  auto* journal = root->sidebar()->findChild<QPushButton*>();
  ASSERT_NE(journal, nullptr);
  journal->setFocus(Qt::TabFocusReason);
  store->setSection(Section::cleanup);
  uitest::settle();
  EXPECT_TRUE(journal->hasFocus());
}

TEST_F(SidebarTest, ClickingARowOpensItsSectionAndTheCurrentRowDoesNothing) {
  auto store = makeStore();
  auto root = shownRoot(*store, true);
  ui::SectionList* list = root->sidebar()->list();
  QPointer<ui::Screen> smart = root->screen();
  QSignalSpy changed(store.get(), &Store::sectionChanged);

  QTest::mouseClick(list->row(Section::smart), Qt::LeftButton, {}, QPoint(180, 10));
  uitest::settle();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(root->screen(), smart.data());
  EXPECT_TRUE(openedSections().empty());
  EXPECT_EQ(presence->appeared[Section::smart], 1);

  // Anywhere on the row, its empty end included.
  QTest::mouseClick(list->row(Section::cleanup), Qt::LeftButton, {}, QPoint(list->row(Section::cleanup)->width() - 4, 5));
  uitest::settle();
  EXPECT_EQ(store->section(), Section::cleanup);
  EXPECT_TRUE(smart.isNull());
  EXPECT_EQ(openedSections(), std::vector<std::string>{"cleanup"});
  EXPECT_EQ(presence->disappeared[Section::smart], 1);
  EXPECT_EQ(presence->appeared[Section::cleanup], 1);
}

TEST_F(SidebarTest, OnePerformanceSampleHoweverOftenItIsShown) {
  auto store = makeStore();
  QSignalSpy sampled(store.get(), &Store::snapshotChanged);
  ui::Sidebar sidebar(*store);
  sidebar.setAttribute(Qt::WA_DontShowOnScreen);
  // Not live (a picture): shown, no sample.
  sidebar.show();
  uitest::settle();
  EXPECT_EQ(rec->count("snapshot"), 0u);

  sidebar.setLive(true);
  statetest::waitFor([&] { return sampled.count() == 1; });
  for (int i = 0; i < 3; ++i) {
    sidebar.hide();
    sidebar.show();
    uitest::settle();
  }
  EXPECT_EQ(rec->count("snapshot"), 1u);
  EXPECT_EQ(sampled.count(), 1);
}

TEST_F(SidebarTest, JournalRowAndLifetimeTotal) {
  platform::defaults::set("totalFreed", std::int64_t{0});
  auto store = makeStore();
  ui::Sidebar sidebar(*store);
  EXPECT_EQ(sidebar.totalText(), QString::fromStdString(Files::byteFormatter(0)));
  EXPECT_EQ(sidebar.journalButton()->text(), QStringLiteral("Journal"));
  EXPECT_EQ(sidebar.journalButton()->toolTip(),
            QStringLiteral("Tout ce que fait Zelvan Clean est noté ici, sur ton Mac uniquement."));
  sidebar.journalButton()->click();
  EXPECT_EQ(journalReveals, 1);
  platform::defaults::set("totalFreed", std::int64_t{1'200'000});
  store->refreshTotalFreed();
  EXPECT_EQ(sidebar.totalText(), QStringLiteral("1,2\u00A0Mo"));
}

TEST_F(SidebarTest, DiskAccessBadgeBothWaysWithTheGateOn) {
  platform::defaults::set("onboarded", true);
  roottest::GateOn gate;
  auto store = makeStore(true);
  ASSERT_FALSE(store->hasDiskAccess());
  store->watchDiskAccess();
  ASSERT_EQ(activations.size(), 1u);
  auto root = makeRoot(*store);
  ui::DiskAccessBadge* badge = root->sidebar()->badge();
  EXPECT_TRUE(badge->showsCard());
  roottest::expectGoodPictures(root.get(), "sidebar", "disk-access-card");

  badge->requestButton()->click();
  EXPECT_EQ(accessRequests, 1);
  badge->revealButton()->click();
  EXPECT_EQ(appReveals, 1);
  EXPECT_EQ(badge->requestButton()->text(), QStringLiteral("Activer l'accès complet"));
  EXPECT_EQ(badge->revealButton()->text(), QStringLiteral("Zelvan Clean n'est pas dans la liste ?"));

  // Access granted in the system settings, then the program comes back.
  std::filesystem::create_directories(env.inHome(std::string(DiskAccess::probes[2])));
  activations[0]();
  uitest::settle();
  EXPECT_TRUE(store->hasDiskAccess());
  EXPECT_FALSE(badge->showsCard());
  roottest::expectGoodPictures(root.get(), "sidebar", "disk-access-line");

  // And withdrawn again.
  std::filesystem::remove(env.inHome(std::string(DiskAccess::probes[2])));
  activations[0]();
  uitest::settle();
  EXPECT_TRUE(badge->showsCard());
}

// Without access settings to open, the card says what is missing and offers
// nothing that would lead nowhere.
TEST_F(SidebarTest, DiskAccessCardWithoutThePaneOffersNoButton) {
  platform::defaults::set("onboarded", true);
  roottest::GateOn gate;
  accessPane = false;
  auto store = makeStore(true);
  auto root = makeRoot(*store);
  ui::DiskAccessBadge* badge = root->sidebar()->badge();
  ASSERT_TRUE(badge->showsCard());
  EXPECT_FALSE(badge->requestButton()->isVisibleTo(badge));
  EXPECT_FALSE(badge->revealButton()->isVisibleTo(badge));
  roottest::expectGoodPictures(root.get(), "sidebar", "disk-access-no-pane");
}

// The brightest pixel of a row's title, as drawn in `image` (the window's).
int titleInk(const QImage& image, ui::SectionRow* row, QWidget* root) {
  const QRect r(row->mapTo(root, QPoint(46, 4)), QSize(row->width() - 60, row->height() - 8));
  int best = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, qGray(image.pixel(x, y)));
  }
  return best;
}

// At the smallest size the list scrolls. Brought to its end (by the wheel,
// or by Tab onto its last row), it shows "Réglages" whole, not faded, and a
// click on it lands on it; it stays so when the window is laid out again
// (its pictures are drawn at both sizes, the larger one first).
TEST_F(SidebarTest, AtTheSmallestSizeTheListScrolledToItsEndShowsItsLastRowWhole) {
  platform::defaults::set("onboarded", true);
  const struct {
    const char* how;
    std::function<void(ui::RootView*)> scroll;
  } cases[] = {
      {"wheel",
       [](ui::RootView* root) {
         QWidget* viewport = root->sidebar()->list()->viewport();
         const QPoint over = viewport->rect().center();
         QWheelEvent wheel(over, viewport->mapToGlobal(over), QPoint(), QPoint(0, -120 * 6), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(viewport, &wheel);
       }},
      {"tab",
       [](ui::RootView* root) {
         ui::SectionList* list = root->sidebar()->list();
         root->setFocus();
         for (int i = 0; i < 20 && QApplication::focusWidget() != list->row(Section::settings); ++i) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }
         ASSERT_EQ(QApplication::focusWidget(), list->row(Section::settings));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    uitest::settle();  // the window of the case before has gone
    auto store = makeStore();
    auto root = makeRoot(*store);
    root->setAttribute(Qt::WA_DontShowOnScreen, false);  // Tab needs a window with the keyboard
    root->resize(uitest::kWindowSizes[1]);
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    uitest::settle();
    ui::SectionList* list = root->sidebar()->list();
    ui::SectionRow* last = list->row(Section::settings);
    auto whole = [&] {
      const QRect row(last->mapTo(list->viewport(), QPoint(0, 0)), last->size());
      return list->viewport()->rect().contains(row);
    };
    ASSERT_FALSE(whole()) << "the window is low enough for the list to scroll";
    EXPECT_TRUE(list->fade()->fadesBottom());

    c.scroll(root.get());
    uitest::settle();
    if (HasFatalFailure()) return;
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "scrolled" : "laid out again");
      if (pass == 1) {
        // The window made larger (every row fits) and small again.
        root->resize(uitest::kWindowSizes[0]);
        uitest::settle();
        root->resize(uitest::kWindowSizes[1]);
        uitest::settle();
      }
      EXPECT_TRUE(whole());
      EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
      EXPECT_FALSE(list->fade()->fadesBottom());
      QImage shot(root->size(), QImage::Format_ARGB32_Premultiplied);
      shot.fill(Qt::black);
      root->render(&shot);
      // Its title is drawn as bright as the row above it: no fade over it.
      EXPECT_GE(titleInk(shot, last, root.get()), titleInk(shot, list->row(Section::history), root.get()) - 8);
      // Nothing lies over its lower edge: a click there lands on it.
      const QPoint low = last->mapTo(root.get(), QPoint(last->width() / 2, last->height() - 3));
      EXPECT_EQ(root->childAt(low), last);
      if (pass == 1) {
        shot.save(QStringLiteral("%1/sidebar-end-by-%2-940x620.png").arg(uitest::picturesFolder(), QString::fromLatin1(c.how)));
      }
    }
    const QPoint low(last->width() / 2, last->height() - 3);
    QTest::mouseClick(last, Qt::LeftButton, {}, low);
    uitest::settle();
    EXPECT_EQ(store->section(), Section::settings);
    // And through the pictures' own layout, at both sizes.
    for (const std::string& p : uitest::pictures(root.get(), "sidebar", std::string("settings-after-") + c.how))
      ADD_FAILURE() << p;
  }
}

// The footer ("Journal · par Tovarek") reads at 4.5:1 at least against what
// is drawn behind it, the sidebar's glass over the aurora, whatever the
// section's tint and the window's size, measured in the picture of the
// window as a screen shows it and at twice its scale.
TEST_F(SidebarTest, TheFooterReadsAgainstTheGlassBehindIt) {
  platform::defaults::set("onboarded", true);
  auto store = makeStore();
  for (Section section : {Section::smart, Section::cleanup, Section::performance, Section::privacy, Section::updates}) {
    store->setSection(section);
    auto root = makeRoot(*store);
    for (const QSize size : uitest::kWindowSizes) {
      for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::string(sections::rawValue(section)) + " " + std::to_string(size.width()) + " x" +
                     std::to_string(scale));
        root->resize(size);
        root->show();
        uitest::settle();
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        root->render(&image);
        QWidget* author = nullptr;
        for (QLabel* l : root->sidebar()->findChildren<QLabel*>()) {
          if (l->text() == QStringLiteral("· par Tovarek")) author = l;
        }
        ASSERT_NE(author, nullptr);
        QPushButton* journal = root->sidebar()->journalButton();
        // The journal's text, right of its symbol.
        const struct {
          const char* what;
          QRect area;
        } texts[] = {
            {"author", QRect(author->mapTo(root.get(), QPoint(0, 0)), author->size())},
            {"journal", QRect(journal->mapTo(root.get(), QPoint(16, 0)), journal->size() - QSize(16, 0))},
        };
        for (const auto& t : texts) {
          const uitest::Measure m = uitest::measure(image, QRect(t.area.topLeft() * scale, t.area.size() * scale));
          EXPECT_GE(m.ratio, ui::theme::kTextContrast)
              << t.what << ": " << m.ink.name().toStdString() << " on " << m.back.name().toStdString();
        }
      }
    }
  }
}

}  // namespace
