// The sidebar: the highlight and the scrolling follow the current section
// wherever it is changed, a click on the current row does nothing, one
// performance sample for its lifetime, and the disk-access badge in both
// forms.
#include "RootTestSupport.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/DiskAccessBadge.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/support/Dialogs.hpp"

#include <nlohmann/json.hpp>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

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

}  // namespace
