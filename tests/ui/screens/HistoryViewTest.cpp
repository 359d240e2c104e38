// The history screen over crafted sessions: the cards' lines, the row order,
// putting back (through the painted list's buttons, by mouse and keyboard),
// emptying the Trash and the Trash card; a long history paints only the
// cards in view; on the real removal road, a session put back is home again.
#include "ScreenHarness.hpp"

#include "engine/Files.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Text.hpp"
#include "platform/Uuid.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/screens/HistoryView.hpp"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using screentest::Harness;

const std::chrono::system_clock::time_point kDate{std::chrono::seconds(1'800'000'000)};

CleanedItem cleaned(const std::string& path, std::int64_t size, bool restorable) {
  CleanedItem i;
  i.id = platform::newUuidString();
  i.path = path;
  i.trashPath = restorable ? "~/.Trash/" + path.substr(path.rfind('/') + 1) : "";
  i.size = size;
  i.restorable = restorable;
  return i;
}

// An item that a later putting back brought home.
CleanedItem putBack(const std::string& path, std::int64_t size) {
  CleanedItem i = cleaned(path, size, true);
  i.restorable = false;
  i.putBack = true;
  return i;
}

CleanSession session(const std::string& reason, std::vector<CleanedItem> items) {
  CleanSession s;
  s.id = platform::newUuidString();
  s.date = kDate;
  s.reason = reason;
  s.items = std::move(items);
  return s;
}

QString sized(std::int64_t bytes) { return ui::qs(Files::byteFormatter(bytes)); }

QString dateText() { return ui::qs(platform::text::frenchDate(kDate, "EEEE d MMMM y 'à' HH:mm")); }

// The same sessions as a new reading of the journal gives them: new ids.
std::vector<CleanSession> reread(std::vector<CleanSession> sessions) {
  for (CleanSession& s : sessions) {
    s.id = platform::newUuidString();
    for (CleanedItem& i : s.items) i.id = platform::newUuidString();
  }
  return sessions;
}

// What the next readings of the history answer.
void queue(Harness& h, std::vector<CleanSession> sessions) {
  std::lock_guard lock(h.script->mutex);
  h.script->histories.push_back(std::move(sessions));
  h.script->historyCalls = h.script->histories.size() - 1;
}

// Counts the publications of the sessions while it lives.
struct Published {
  explicit Published(Store* store)
      : connection(QObject::connect(store, &Store::sessionsChanged, [this] { ++count; })) {}
  ~Published() { QObject::disconnect(connection); }
  int count = 0;
  QMetaObject::Connection connection;
};

// Loads the history and waits until it is published.
void publish(Harness& h, std::vector<CleanSession> sessions) {
  int published = 0;
  const QMetaObject::Connection counting =
      QObject::connect(h.store.get(), &Store::sessionsChanged, [&published] { ++published; });
  queue(h, std::move(sessions));
  h.store->loadHistory();
  statetest::waitFor([&] { return published > 0; });
  QObject::disconnect(counting);
}

// A click on the list's rows at `at` (the rows' coordinates).
void click(ui::HistoryList* list, QPoint at) { QTest::mouseClick(list->rows(), Qt::LeftButton, {}, at); }

TEST(HistoryView, SessionCardsFollowTheTable) {
  const std::string longPath =
      "~/Library/Application Support/Un éditeur au nom très long/Caches/" + std::string(180, 'x') + "/fin.bin";
  struct Case {
    const char* name;
    CleanSession session;
    QString symbol, head, counts;
    bool restoreAll;
    std::vector<std::string> rows;  // paths in row order
  };
  const Case cases[] = {
      {"no item", session("clean", {}), "sparkles", "Nettoyage · " + sized(0),
       dateText() + " · 0 élément · supprimé définitivement", false, {}},
      {"uninstall, one item", session("uninstall", {cleaned("~/Applications/A.app", 5'000'000, true)}),
       "square.grid.2x2", "Désinstallation · " + sized(5'000'000),
       dateText() + " · 1 élément · 1 encore dans la Corbeille", true, {"~/Applications/A.app"}},
      {"service, nothing left",
       session("disable_launch_item",
               {cleaned("~/Library/LaunchAgents/a.plist", 900, false), cleaned("~/Library/LaunchAgents/b.plist", 1'100, false)}),
       "sparkles", "Service retiré · " + sized(2'000), dateText() + " · 2 éléments · supprimé définitivement", false,
       {"~/Library/LaunchAgents/b.plist", "~/Library/LaunchAgents/a.plist"}},
      {"equal sizes keep journal order",
       session("privacy", {cleaned("~/a", 5, true), cleaned("~/b", 9, false), cleaned("~/c", 5, true)}), "sparkles",
       "Nettoyage · " + sized(19), dateText() + " · 3 éléments · 2 encore dans la Corbeille", true,
       {"~/b", "~/a", "~/c"}},
      {"long path", session("space_map", {cleaned(longPath, 1'000'000'000, true)}), "sparkles",
       "Nettoyage · " + sized(1'000'000'000), dateText() + " · 1 élément · 1 encore dans la Corbeille", true,
       {longPath}},
      // Items put back read so, never as deleted.
      {"all put back", session("clean", {putBack("~/a", 700), putBack("~/b", 440)}), "sparkles",
       "Nettoyage · " + sized(1'140), dateText() + " · 2 éléments · remis en place", false, {"~/a", "~/b"}},
      {"put back and deleted",
       session("clean", {putBack("~/a", 700), cleaned("~/b", 440, false), cleaned("~/c", 30, false)}), "sparkles",
       "Nettoyage · " + sized(1'170), dateText() + " · 3 éléments · 1 remis en place · 2 supprimés définitivement",
       false, {"~/a", "~/b", "~/c"}},
      {"one deleted", session("clean", {putBack("~/a", 700), putBack("~/b", 440), cleaned("~/c", 30, false)}),
       "sparkles", "Nettoyage · " + sized(1'170),
       dateText() + " · 3 éléments · 2 remis en place · 1 supprimé définitivement", false, {"~/a", "~/b", "~/c"}},
      {"put back and still in the Trash", session("clean", {putBack("~/a", 700), cleaned("~/b", 440, true)}),
       "sparkles", "Nettoyage · " + sized(1'140),
       dateText() + " · 2 éléments · 1 encore dans la Corbeille · 1 remis en place", true, {"~/a", "~/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    publish(h, {c.session});
    auto* view = h.open<ui::HistoryView>(Section::history);
    ui::HistoryList* list = view->list();
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(list->symbol(0), c.symbol);
    EXPECT_EQ(list->headText(0), c.head);
    EXPECT_EQ(list->countsText(0), c.counts);
    EXPECT_EQ(list->hasRestoreAll(0), c.restoreAll);
    EXPECT_EQ(list->parts(0).restoreAll.isEmpty(), !c.restoreAll);
    const int folded = list->rows()->rowRect(0).height();
    EXPECT_TRUE(list->itemRect(0, 0).isEmpty()) << "a folded card shows no item";
    click(list, list->parts(0).fold.center());
    ASSERT_TRUE(list->isOpen(0));
    uitest::render(h.root.get(), uitest::kWindowSizes[1]);
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < list->itemCount(0); ++r) {
      const CleanedItem& it = list->item(0, r);
      rows.push_back(it.path);
      EXPECT_EQ(list->itemRestoreRect(0, r).isEmpty(), !it.restorable);
      const QString state = it.restorable ? QString() : it.putBack ? "remis en place" : "supprimé";
      EXPECT_EQ(list->stateText(0, r), state) << it.path;
      EXPECT_TRUE(list->rows()->rowRect(0).contains(list->itemRect(0, r))) << "the item lies on its card";
    }
    EXPECT_EQ(rows, c.rows);
    if (c.rows.size() == 1 && c.rows[0] == longPath) {
      const QString shown = list->shownPath(0, 0);
      EXPECT_TRUE(shown.contains(QStringLiteral("…")));
      EXPECT_TRUE(shown.startsWith("~/Library"));
      EXPECT_TRUE(shown.endsWith("fin.bin"));
      // Unfolded, the card grows by the divider (8 + 1 + 8) and one line.
      EXPECT_EQ(list->rows()->rowRect(0).height(), folded + 17 + list->itemRect(0, 0).height());
      EXPECT_EQ(h.pictures("history", "long-path"), std::vector<std::string>{});
    }
    if (std::string_view(c.name) == "put back and still in the Trash") {
      EXPECT_EQ(h.pictures("history", "put-back"), std::vector<std::string>{});
    }
    click(list, list->parts(0).fold.center());
    EXPECT_FALSE(list->isOpen(0));
    EXPECT_EQ(list->rows()->rowRect(0).height(), folded);
  }
}

TEST(HistoryView, PuttingBackGoesThroughTheStoreAndFoldsEveryCard) {
  Harness h;
  const std::vector<CleanSession> sessions = {
      session("clean", {cleaned("~/a", 300, true), cleaned("~/b", 200, false), cleaned("~/c", 100, true)}),
      session("uninstall", {cleaned("~/Applications/B.app", 4'000'000, true)})};
  publish(h, sessions);
  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ASSERT_EQ(list->count(), 2u);
  click(list, list->parts(0).fold.center());
  click(list, list->parts(1).fold.center());
  EXPECT_TRUE(list->isOpen(0));
  EXPECT_TRUE(list->isOpen(1));
  EXPECT_EQ(h.pictures("history", "unfolded"), std::vector<std::string>{});

  // One item.
  ASSERT_EQ(list->item(0, 2).path, "~/c");
  queue(h, reread(sessions));
  {
    Published reload(h.store.get());
    click(list, list->itemRestoreRect(0, 2).center());
    statetest::waitFor([&] { return reload.count > 0 && h.store->toast().has_value() && !h.store->removing(); });
  }
  EXPECT_EQ(h.rec->count("restore ~/c"), 1u);
  EXPECT_EQ(h.store->toast(), std::optional<std::string>("1 élément remis à sa place."));
  for (std::size_t i = 0; i < list->count(); ++i) EXPECT_FALSE(list->isOpen(i));
  // A row no longer in the Trash has no button.
  click(list, list->parts(0).fold.center());
  const QRect gone = list->itemRect(0, 1);
  ASSERT_FALSE(gone.isEmpty());
  click(list, QPoint(gone.right() - 10, gone.center().y()));
  statetest::spinEvents(20);
  EXPECT_EQ(h.rec->count("restore ~/b"), 0u);

  // A whole session: its restorable items, in journal order.
  queue(h, reread(sessions));
  {
    Published reload(h.store.get());
    click(list, list->parts(0).restoreAll.center());
    statetest::waitFor([&] { return reload.count > 0; });
  }
  std::vector<std::string> restores;
  {
    std::lock_guard lock(h.rec->mutex);
    for (const std::string& c : h.rec->calls)
      if (c.rfind("restore ", 0) == 0) restores.push_back(c);
  }
  EXPECT_EQ(restores, (std::vector<std::string>{"restore ~/c", "restore ~/a", "restore ~/c"}));
}

// A putting back may be over, and the history read again, before the click
// that asked for it returns: the click puts back what it asked for and the
// list shows the new history at once.
TEST(HistoryView, AHistoryPublishedInsideAClickOnACardLeavesTheListWhole) {
  Harness h;
  publish(h, {session("clean", {cleaned("~/a", 300, true), cleaned("~/b", 200, true)})});
  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ASSERT_EQ(list->count(), 1u);
  click(list, list->parts(0).fold.center());
  const std::string before = list->session(0).id;
  bool checkedInside = false;
  // The removal begins inside the click: a new history comes right then.
  const QMetaObject::Connection inside = QObject::connect(h.store.get(), &Store::removingChanged, [&] {
    if (!h.store->removing() || checkedInside) return;
    emit h.store->sessionsChanged();
    EXPECT_EQ(list->count(), 1u);
    EXPECT_TRUE(list->isOpen(0)) << "the same session stays unfolded";
    checkedInside = true;
  });
  {
    // The putting back the click asked for ends with its own reading.
    Published reload(h.store.get());
    click(list, list->parts(0).restoreAll.center());
    EXPECT_TRUE(checkedInside);
    statetest::waitFor([&] { return reload.count > 1 && h.store->toast().has_value(); });
  }
  QObject::disconnect(inside);
  uitest::settle();
  EXPECT_EQ(h.rec->count("restore ~/a"), 1u);
  EXPECT_EQ(h.rec->count("restore ~/b"), 1u);
  ASSERT_EQ(list->count(), 1u);
  EXPECT_EQ(list->session(0).id, h.store->sessions()[0].id);
  EXPECT_EQ(list->session(0).id, before);  // the fakes answer the same history
}

// Tab walks the buttons of the cards ("Tout remettre en place", the fold
// button, then the "Remettre" of the unfolded items); Space or Return
// clicks the one that has the focus, and the ring follows it.
TEST(HistoryView, TheKeyboardReachesAndClicksTheButtonsOfTheCards) {
  Harness h;
  const std::vector<CleanSession> sessions = {
      session("clean", {cleaned("~/a", 300, true), cleaned("~/b", 200, false)}),
      session("clean", {cleaned("~/c", 100, false)})};
  publish(h, sessions);
  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ui::RowList* rows = list->rows();
  ASSERT_EQ(rows->focusPartCount(), 3);
  EXPECT_EQ(rows->focusPartRect(0), list->parts(0).restoreAll);
  EXPECT_EQ(rows->focusPartRect(1), list->parts(0).fold);
  EXPECT_EQ(rows->focusPartRect(2), list->parts(1).fold);

  rows->setFocus();
  rows->setFocusPart(1);
  QTest::keyClick(rows, Qt::Key_Space);
  EXPECT_TRUE(list->isOpen(0));
  // The unfolded card's "Remettre" comes after its own buttons; a gone item
  // has none.
  ASSERT_EQ(rows->focusPartCount(), 4);
  EXPECT_EQ(rows->focusPartRect(2), list->itemRestoreRect(0, 0));
  EXPECT_EQ(rows->focusPartRect(3), list->parts(1).fold);
  EXPECT_EQ(rows->focusPart(), 1) << "the ring stays on the fold button";

  // Enter on "Tout remettre en place" puts back what the card has in the
  // Trash (the fakes' next reading is the same history).
  rows->setFocusPart(0);
  queue(h, reread(sessions));
  {
    Published reload(h.store.get());
    QTest::keyClick(rows, Qt::Key_Enter);
    statetest::waitFor([&] { return reload.count > 0 && h.store->toast().has_value() && !h.store->removing(); });
  }
  EXPECT_EQ(h.rec->count("restore ~/a"), 1u);
  EXPECT_EQ(h.rec->count("restore ~/b"), 0u);

  // Return on an item's "Remettre"; the history read after it has ~/a home:
  // the card has no button left but its fold button, where the ring goes.
  rows->setFocusPart(1);
  QTest::keyClick(rows, Qt::Key_Space);
  ASSERT_TRUE(list->isOpen(0));
  rows->setFocusPart(2);
  ASSERT_EQ(rows->focusPartRect(2), list->itemRestoreRect(0, 0));
  std::vector<CleanSession> back = reread(sessions);
  back[0].items[0].restorable = false;
  back[0].items[0].putBack = true;
  queue(h, back);
  {
    Published reload(h.store.get());
    QTest::keyClick(rows, Qt::Key_Return);
    statetest::waitFor([&] { return reload.count > 0 && h.store->toast().has_value() && !h.store->removing(); });
  }
  EXPECT_EQ(h.rec->count("restore ~/a"), 2u);
  ASSERT_EQ(rows->focusPartCount(), 2);
  EXPECT_EQ(rows->focusPart(), 1);
  EXPECT_EQ(rows->focusPartRect(1), list->parts(1).fold);
}

TEST(HistoryView, TrashCardAndEmptyingAskFirstThenReload) {
  auto measured = std::make_shared<std::atomic<std::int64_t>>(0);
  Harness h([measured](ui::Services& s, const std::shared_ptr<screentest::Seen>& seen) {
    s.measureTrash = [measured, seen] {
      std::lock_guard lock(seen->mutex);
      ++seen->trashMeasures;
      return measured->load();
    };
  });
  auto* view = h.open<ui::HistoryView>(Section::history);
  EXPECT_FALSE(view->trashCard()->isVisibleTo(view));
  EXPECT_TRUE(view->hint()->isVisible());
  EXPECT_EQ(h.pictures("history", "empty"), std::vector<std::string>{});
  EXPECT_EQ(h.seen->trashMeasures, 0);

  // Each appearance reloads and measures; any positive size shows the card.
  const std::size_t loads = h.rec->count("sessions");
  *measured = 1;
  view->appeared();
  statetest::waitFor([&] { return view->trashShown() == 1 && h.rec->count("sessions") > loads; });
  EXPECT_TRUE(view->trashCard()->isVisibleTo(view));
  EXPECT_EQ(view->trashCard()->titleText(), sized(1) + " attendent dans la Corbeille");
  *measured = 7'300'000;
  view->appeared();
  statetest::waitFor([&] { return view->trashShown() == 7'300'000; });
  // The measure is the state object's: emptying the Trash counts it freed.
  EXPECT_EQ(h.store->trashSize(), 7'300'000);
  EXPECT_EQ(h.pictures("history", "trash-only"), std::vector<std::string>{});

  publish(h, {session("clean", {cleaned("~/a", 300, true)})});
  EXPECT_EQ(h.pictures("history", "sessions"), std::vector<std::string>{});
  view->trashCard()->emptyButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  const screentest::BoxTexts texts = screentest::textsOf(box);
  EXPECT_EQ(texts.title, "Vider la Corbeille ?");
  EXPECT_EQ(texts.message, "Plus rien ne pourra être remis en place après.");
  EXPECT_TRUE(texts.buttons.contains("Vider définitivement"));
  EXPECT_EQ(texts.defaultButton, "Annuler");
  EXPECT_EQ(h.pictures("history", "empty-trash"), std::vector<std::string>{});
  ASSERT_TRUE(uitest::answer(box, "Annuler"));
  statetest::spinEvents(20);
  EXPECT_EQ(h.rec->count("emptyTrash"), 0u);

  const std::size_t before = h.rec->count("sessions");
  view->trashCard()->emptyButton()->click();
  ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), "Vider définitivement"));
  statetest::waitFor([&] { return h.rec->count("emptyTrash") == 1 && h.rec->count("sessions") > before; });
  // The state object measured the Trash again (0 in the fakes): the card goes.
  statetest::waitFor([&] { return view->trashShown() == 0; });
  EXPECT_FALSE(view->trashCard()->isVisibleTo(view));
}

TEST(HistoryView, LongHistoriesPaintOnlyTheCardsInView) {
  Harness h;
  std::vector<CleanSession> many;
  for (int i = 0; i < 500; ++i) many.push_back(session("clean", {cleaned("~/f" + std::to_string(i), 1000 + i, true)}));
  publish(h, many);
  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ASSERT_EQ(list->count(), 500u);
  for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(list->session(i).id, h.store->sessions()[i].id);
  // The column is as tall as every card, but a screenful is painted.
  EXPECT_EQ(list->rows()->height(), list->rows()->rowRect(499).bottom() + 1);
  uitest::render(h.root.get(), uitest::kWindowSizes[0]);
  auto [first, last] = list->rows()->lastPainted();
  EXPECT_EQ(first, 0);
  EXPECT_GT(last, 0);
  EXPECT_LT(last, 20);

  QScrollBar* bar = list->area()->verticalScrollBar();
  bar->setValue(bar->maximum());
  uitest::render(h.root.get(), uitest::kWindowSizes[0]);
  std::tie(first, last) = list->rows()->lastPainted();
  EXPECT_EQ(last, 499);
  EXPECT_GT(first, 480);

  // A card far down unfolds where it is.
  click(list, list->parts(497).fold.center());
  EXPECT_TRUE(list->isOpen(497));
  EXPECT_EQ(list->item(497, 0).path, "~/f497");
  EXPECT_FALSE(list->isOpen(496));
}

// On the real removal road of the throw-away home: an item whose copy left
// the Trash reads as gone, and "Tout remettre en place" brings the rest of
// its session home.
TEST(HistoryView, ASessionPutBackIsHomeAgainOnDisk) {
  Harness h({}, [](StoreServices& s, const std::shared_ptr<screentest::Seen>&) { statetest::useRealRoad(s); });
  platform::defaults::set("permanentDelete", false);
  std::vector<Safety::Item> items;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const std::string path = h.env.inHome(std::string("Projets/") + name);
    fixtures::makeFile(path, 3000);
    items.push_back({path, Files::size(path)});
  }
  statetest::await(h.store->clean(items, "clean"));
  for (const Safety::Item& item : items) ASSERT_FALSE(fixtures::exists(item.path)) << item.path;
  h.store->loadHistory();
  statetest::waitFor([&] { return h.store->sessions().size() == 1; });
  const CleanSession cleanedSession = h.store->sessions().front();
  ASSERT_EQ(cleanedSession.items.size(), 3u);
  ASSERT_EQ(cleanedSession.items[1].path, "~/Projets/b.txt");
  // The user took b.txt out of the Trash for good.
  ASSERT_EQ(::unlink(Files::expandTilde(cleanedSession.items[1].trashPath).c_str()), 0);
  int published = 0;
  const QMetaObject::Connection counting =
      QObject::connect(h.store.get(), &Store::sessionsChanged, [&published] { ++published; });
  h.store->loadHistory();
  statetest::waitFor([&] { return published > 0; });

  auto* view = h.open<ui::HistoryView>(Section::history);
  ui::HistoryList* list = view->list();
  ASSERT_EQ(list->count(), 1u);
  EXPECT_EQ(list->countsText(0), ui::qs(platform::text::frenchDate(cleanedSession.date, "EEEE d MMMM y 'à' HH:mm")) +
                                     " · 3 éléments · 2 encore dans la Corbeille");
  click(list, list->parts(0).fold.center());
  std::size_t gone = list->itemCount(0);
  for (std::size_t r = 0; r < list->itemCount(0); ++r) {
    if (list->item(0, r).path == "~/Projets/b.txt") gone = r;
  }
  ASSERT_LT(gone, list->itemCount(0));
  EXPECT_EQ(list->stateText(0, gone), "supprimé");
  EXPECT_TRUE(list->itemRestoreRect(0, gone).isEmpty());

  published = 0;
  click(list, list->parts(0).restoreAll.center());
  statetest::waitFor([&] { return published > 0 && !h.store->removing(); });
  QObject::disconnect(counting);
  EXPECT_TRUE(fixtures::exists(items[0].path));
  EXPECT_FALSE(fixtures::exists(items[1].path));
  EXPECT_TRUE(fixtures::exists(items[2].path));
  EXPECT_EQ(h.store->toast(), std::optional<std::string>("2 éléments remis à leur place."));
  // The card says so; nothing is left to put back.
  ASSERT_EQ(list->count(), 1u);
  EXPECT_FALSE(list->hasRestoreAll(0));
  EXPECT_TRUE(list->countsText(0).endsWith(" · 2 remis en place · 1 supprimé définitivement")) << list->countsText(0).toStdString();
}

}  // namespace

namespace {

TEST(HistoryView, RealServicesMeasureTheTrashAndFindNoTraceInAnEmptyHome) {
  testsupport::TestEnv env;
  const ui::Services real = ui::Services::real();
  ASSERT_TRUE(real.scanPrivacy && real.privacyBlocked && real.measureTrash);
  EXPECT_EQ(real.measureTrash(), 0);
  std::filesystem::create_directories(env.inHome(".Trash"));
  { std::ofstream(env.inHome(".Trash/x.bin")) << std::string(20'000, 'x'); }
  EXPECT_GE(real.measureTrash(), 20'000);
  EXPECT_TRUE(real.scanPrivacy().empty());
  PrivacyItem terminal;
  terminal.title = "Historique du Terminal";
  EXPECT_FALSE(real.privacyBlocked(terminal));
}

}  // namespace

