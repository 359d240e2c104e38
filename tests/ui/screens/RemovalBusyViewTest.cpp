// The buttons that start a removal while one is under way: disabled, the
// busy spinner drawn in, the count of the batch on the button that shows
// it, and all usable again once the scan that follows is in.
#include "ScreenHarness.hpp"

#include "engine/Files.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/RemovalBusy.hpp"
#include "ui/screens/CleanupView.hpp"
#include "ui/screens/HistoryView.hpp"
#include "ui/screens/PrivacyView.hpp"
#include "state/StoreServices.hpp"

#include <QImage>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

using screentest::Harness;

constexpr std::size_t kItems = 65'655;

// The removal road reports every item of a batch as handled and waits at
// `hold` before it returns.
struct HeldRoad {
  std::shared_ptr<statetest::Gate> hold = std::make_shared<statetest::Gate>();
  std::shared_ptr<std::atomic<bool>> told = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::size_t>> upTo = std::make_shared<std::atomic<std::size_t>>(1'140);

  std::function<void(StoreServices&, const std::shared_ptr<screentest::Seen>&)> install() const {
    return [hold = hold, told = told, upTo = upTo](StoreServices& s, const std::shared_ptr<screentest::Seen>&) {
      s.trash = [hold, told, upTo](const std::vector<Safety::Item>&, const Safety::Progress& progress) {
        progress(0, kItems);
        progress(*upTo, kItems);
        *told = true;
        hold->wait();
        return Safety::Result{1, 1, {}};
      };
    };
  }
};

CleanItem checkedItem(const std::string& url, std::int64_t size) {
  CleanItem i;
  i.id = platform::randomUuid();
  i.url = url;
  i.name = url.substr(url.rfind('/') + 1);
  i.size = size;
  i.checked = true;
  i.recommended = true;
  return i;
}

CleanSession sessionOf(const std::string& path) {
  CleanedItem item;
  item.id = platform::newUuidString();
  item.path = path;
  item.trashPath = "~/.Trash/b";
  item.size = 2'000;
  item.restorable = true;
  CleanSession s;
  s.id = platform::newUuidString();
  s.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  s.reason = "clean";
  s.items = {item};
  return s;
}

// Whether `button` is off, in its busy look.
bool busyLook(QAbstractButton* button) {
  ui::RemovalBusy* busy = ui::RemovalBusy::of(button);
  return busy != nullptr && busy->busy() && !button->isEnabled();
}

TEST(RemovalBusyView, TheCleaningScreensButtonsWaitForTheBatchAndItsScan) {
  HeldRoad road;
  Harness h({}, road.install());
  h.scan({JunkCategory{"caches", "Caches", "archivebox", "Fichiers temporaires.",
                       {checkedItem(h.env.inHome("Library/Caches/com.a"), 491'600'000)}}},
         2'500'000);
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  QPushButton* empty = view->trashCard()->emptyButton();
  ASSERT_TRUE(view->cleanButton()->isEnabled());
  ASSERT_TRUE(empty->isEnabled());

  *h.holdScans = true;  // the scan after the batch waits too
  QFuture<void> cleaning = h.store->cleanSelectedJunk();
  statetest::waitFor([&] { return road.told->load(); });
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(view->cleanButton()),
                                  static_cast<QAbstractButton*>(empty)}) {
    EXPECT_TRUE(busyLook(button));
  }
  // Before a second has passed the button keeps its title beside the spinner.
  EXPECT_EQ(ui::RemovalBusy::of(view->cleanButton())->shownText(), view->cleanButton()->title());
  EXPECT_EQ(h.pictures("cleanup", "removing"), std::vector<std::string>{});

  h.clock.advance(1000);
  statetest::waitFor([&] { return h.store->removalProgress().total > 0; });
  EXPECT_EQ(ui::RemovalBusy::of(view->cleanButton())->shownText(),
            QStringLiteral("1\u00A0140 / 65\u00A0655"));
  EXPECT_EQ(ui::RemovalBusy::of(empty)->shownText(), empty->text());  // one button shows the count
  EXPECT_EQ(h.pictures("cleanup", "removing-progress"), std::vector<std::string>{});

  // A click on the disabled button asks nothing.
  QTest::mouseClick(view->cleanButton(), Qt::LeftButton);
  EXPECT_EQ(uitest::openDialog(), nullptr);

  road.hold->open();
  statetest::waitFor([&] { return h.store->removalProgress().total == 0; });
  EXPECT_TRUE(busyLook(view->cleanButton()));  // the scan that follows is not in yet
  h.scanGate->open();
  statetest::await(cleaning);
  EXPECT_FALSE(h.store->removing());
  EXPECT_FALSE(ui::RemovalBusy::of(view->cleanButton())->busy());
  EXPECT_TRUE(view->cleanButton()->isEnabled());
  EXPECT_TRUE(empty->isEnabled());
}

TEST(RemovalBusyView, NothingTickedStaysOffOnceTheRemovalEnds) {
  HeldRoad road;
  Harness h({}, road.install());
  CleanItem item = checkedItem(h.env.inHome("Library/Caches/com.a"), 1'000);
  item.checked = false;
  h.scan({JunkCategory{"caches", "Caches", "archivebox", "", {item}}});
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  EXPECT_FALSE(view->cleanButton()->isEnabled());
  QFuture<void> other = h.store->clean({{h.env.inHome("x"), 1}}, "clean");
  statetest::waitFor([&] { return road.told->load(); });
  EXPECT_TRUE(busyLook(view->cleanButton()));
  road.hold->open();
  statetest::await(other);
  EXPECT_FALSE(ui::RemovalBusy::of(view->cleanButton())->busy());
  EXPECT_FALSE(view->cleanButton()->isEnabled());  // still nothing to clean
}

TEST(RemovalBusyView, TheHistoryPutsBackOneSessionAtATimeAndShowsItsCount) {
  // The putting back waits at `hold` before its first item.
  auto hold = std::make_shared<statetest::Gate>();
  Harness h({}, [hold](StoreServices& s, const std::shared_ptr<screentest::Seen>&) {
    s.restoreItem = [hold, plain = s.restoreItem](const CleanedItem& item) {
      hold->wait();
      return plain(item);
    };
  });
  h.script->histories = {{sessionOf("~/a"), sessionOf("~/b")}};
  h.script->trashSize = 4'000;
  statetest::await(h.store->scanJunk());
  h.store->loadHistory();
  statetest::waitFor([&] { return h.store->sessions().size() == 2; });
  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ASSERT_EQ(list->count(), 2u);
  std::set<std::string> open;
  for (std::size_t i = 0; i < list->count(); ++i) open.insert(list->session(i).id);
  list->setOpen(open);
  const int idleWidth = list->parts(1).restoreAll.width();

  auto gate = std::make_shared<statetest::Gate>();
  h.script->historyGates = {nullptr, gate};  // the reading after the putting back waits
  QTest::mouseClick(list->rows(), Qt::LeftButton, {}, list->parts(1).restoreAll.center());
  EXPECT_TRUE(h.store->removing());
  // Every card's "Tout remettre en place" and "Remettre" are off, the
  // spinner drawn in, the buttons widened for it.
  EXPECT_TRUE(list->busy());
  for (std::size_t i = 0; i < list->count(); ++i) {
    EXPECT_GT(list->parts(i).restoreAll.width(), idleWidth);
    EXPECT_EQ(list->restoreAllText(i), QStringLiteral("Tout remettre en place"));
  }
  EXPECT_TRUE(busyLook(view->trashCard()->emptyButton()));
  // A click on a row's "Remettre", or on "Tout remettre en place", while
  // busy puts nothing back.
  QTest::mouseClick(list->rows(), Qt::LeftButton, {}, list->itemRestoreRect(0, 0).center());
  QTest::mouseClick(list->rows(), Qt::LeftButton, {}, list->parts(0).restoreAll.center());
  EXPECT_EQ(h.rec->count("restore ~/a"), 0u);
  EXPECT_EQ(h.pictures("history", "putting-back"), std::vector<std::string>{});

  // After a second the card that runs the putting back shows its count.
  h.clock.advance(1000);
  statetest::waitFor([&] { return h.store->removalProgress().total > 0; });
  EXPECT_EQ(list->restoreAllText(1), QStringLiteral("0 / 1"));
  EXPECT_EQ(list->restoreAllText(0), QStringLiteral("Tout remettre en place"));
  hold->open();
  statetest::waitFor([&] { return h.store->toast().has_value(); });
  EXPECT_TRUE(h.store->removing());  // until the history is read again

  gate->open();
  statetest::waitFor([&] { return !h.store->removing(); });
  EXPECT_FALSE(list->busy());
  for (std::size_t i = 0; i < list->count(); ++i) {
    if (list->hasRestoreAll(i)) {
      EXPECT_EQ(list->parts(i).restoreAll.width(), idleWidth);
    }
  }
  EXPECT_EQ(h.rec->count("restore ~/b"), 1u);
}

TEST(RemovalBusyView, PrivacyWaitsForItsOwnNewListOfTraces) {
  auto hold = std::make_shared<statetest::Gate>();
  auto holding = std::make_shared<std::atomic<bool>>(false);
  auto scans = std::make_shared<std::atomic<int>>(0);
  Harness h([hold, holding, scans](ui::Services& s, const std::shared_ptr<screentest::Seen>&) {
    s.scanPrivacy = [hold, holding, scans] {
      if (++*scans == 2) {
        *holding = true;
        hold->wait();
      }
      PrivacyItem trace;
      trace.title = "Liste des téléchargements";
      trace.icon = "arrow.down.doc";
      trace.files = {"/nowhere"};
      trace.size = 40'000;
      return std::vector<PrivacyItem>{trace};
    };
    s.privacyBlocked = [](const PrivacyItem&) { return false; };
  });
  auto* view = h.open<ui::PrivacyView>(Section::privacy);
  view->load();
  statetest::waitFor([&] { return !view->loading(); });
  ASSERT_TRUE(view->eraseButton()->isEnabled());

  view->eraseButton()->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), "Supprimer définitivement"));
  statetest::waitFor([&] { return holding->load(); });
  statetest::waitFor([&] { return !h.store->removing(); });
  EXPECT_TRUE(busyLook(view->eraseButton()));  // the state object is done, the list is not in
  hold->open();
  statetest::waitFor([&] { return !view->loading(); });
  EXPECT_FALSE(ui::RemovalBusy::of(view->eraseButton())->busy());
  EXPECT_TRUE(view->eraseButton()->isEnabled());
}

}  // namespace
