// The history screen over crafted sessions: the cards' lines, the row order,
// putting back, emptying the Trash and the Trash card.
#include "ScreenHarness.hpp"

#include "engine/Files.hpp"
#include "platform/Text.hpp"
#include "platform/Uuid.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/screens/HistoryView.hpp"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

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
    ASSERT_EQ(view->cards().size(), 1u);
    ui::SessionCard* card = view->cards()[0];
    EXPECT_EQ(card->symbol(), c.symbol);
    EXPECT_EQ(card->headText(), c.head);
    EXPECT_EQ(card->countsText(), c.counts);
    EXPECT_EQ(card->restoreAllButton() != nullptr, c.restoreAll);
    card->foldButton()->click();
    ASSERT_NE(card->itemList(), nullptr);
    uitest::render(h.root.get(), uitest::kWindowSizes[1]);
    std::vector<std::string> rows;
    for (int r = 0; r < card->itemList()->rowCount(); ++r) {
      const CleanedItem& it = card->itemList()->item(r);
      rows.push_back(it.path);
      EXPECT_EQ(card->itemList()->restoreRect(r).isEmpty(), !it.restorable);
      const QString state = it.restorable ? QString() : it.putBack ? "remis en place" : "supprimé";
      EXPECT_EQ(card->itemList()->stateText(r), state) << it.path;
    }
    EXPECT_EQ(rows, c.rows);
    if (c.rows.size() == 1 && c.rows[0] == longPath) {
      const QString shown = card->itemList()->shownPath(0);
      EXPECT_TRUE(shown.contains(QStringLiteral("…")));
      EXPECT_TRUE(shown.startsWith("~/Library"));
      EXPECT_TRUE(shown.endsWith("fin.bin"));
      EXPECT_EQ(card->itemList()->height(), card->itemList()->rowHeight());
      EXPECT_EQ(h.pictures("history", "long-path"), std::vector<std::string>{});
    }
    if (std::string_view(c.name) == "put back and still in the Trash") {
      EXPECT_EQ(h.pictures("history", "put-back"), std::vector<std::string>{});
    }
  }
}

TEST(HistoryView, PuttingBackGoesThroughTheStoreAndFoldsEveryCard) {
  Harness h;
  const std::vector<CleanSession> sessions = {
      session("clean", {cleaned("~/a", 300, true), cleaned("~/b", 200, false), cleaned("~/c", 100, true)}),
      session("uninstall", {cleaned("~/Applications/B.app", 4'000'000, true)})};
  publish(h, sessions);
  auto* view = h.open<ui::HistoryView>(Section::history);
  ASSERT_EQ(view->cards().size(), 2u);
  view->cards()[0]->foldButton()->click();
  view->cards()[1]->foldButton()->click();
  EXPECT_EQ(h.pictures("history", "unfolded"), std::vector<std::string>{});

  // One item.
  ui::HistoryItemList* list = view->cards()[0]->itemList();
  ASSERT_EQ(list->item(2).path, "~/c");
  queue(h, reread(sessions));
  {
    Published reload(h.store.get());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(2).topLeft() + list->restoreRect(2).center());
    statetest::waitFor([&] { return reload.count > 0 && h.store->toast().has_value(); });
  }
  EXPECT_EQ(h.rec->count("restore ~/c"), 1u);
  EXPECT_EQ(h.store->toast(), std::optional<std::string>("1 élément(s) remis à leur place."));
  for (ui::SessionCard* card : view->cards()) EXPECT_FALSE(card->isOpen());
  // A row no longer in the Trash has no button.
  view->cards()[0]->foldButton()->click();
  list = view->cards()[0]->itemList();
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).topLeft() + QPoint(list->width() - 10, 9));
  statetest::spinEvents(20);
  EXPECT_EQ(h.rec->count("restore ~/b"), 0u);

  // A whole session: its restorable items, in journal order.
  queue(h, reread(sessions));
  {
    Published reload(h.store.get());
    view->cards()[0]->restoreAllButton()->click();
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
// that asked for it returns: the clicked card outlives its click, the list
// shows the new cards at once and the old ones go with the event loop.
TEST(HistoryView, AHistoryPublishedInsideACardsClickLeavesThatCardAliveUntilTheEventLoop) {
  Harness h;
  publish(h, {session("clean", {cleaned("~/a", 300, true), cleaned("~/b", 200, true)})});
  auto* view = h.open<ui::HistoryView>(Section::history);
  ASSERT_EQ(view->cards().size(), 1u);
  QPointer<ui::SessionCard> clicked = view->cards()[0];
  QPointer<QPushButton> button = clicked->restoreAllButton();
  ASSERT_NE(button, nullptr);
  bool checkedInside = false;
  // Connected after the card's own handler: runs inside the same click.
  QObject::connect(button, &QPushButton::clicked, [&] {
    emit h.store->sessionsChanged();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(button);
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_NE(view->cards()[0], clicked.data());
    if (clicked) EXPECT_FALSE(clicked->isVisibleTo(view));
    checkedInside = true;
  });
  {
    // The putting back the click asked for ends with its own reading.
    Published reload(h.store.get());
    button->click();
    EXPECT_TRUE(checkedInside);
    statetest::waitFor([&] { return reload.count > 1 && h.store->toast().has_value(); });
  }
  uitest::settle();
  EXPECT_FALSE(clicked);
  EXPECT_EQ(h.rec->count("restore ~/a"), 1u);
  ASSERT_EQ(view->cards().size(), 1u);
  EXPECT_TRUE(view->cards()[0]->isVisibleTo(view));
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

TEST(HistoryView, LongHistoriesMakeTheirCardsAsTheListScrolls) {
  Harness h;
  std::vector<CleanSession> many;
  for (int i = 0; i < 200; ++i) many.push_back(session("clean", {cleaned("~/f" + std::to_string(i), 1000 + i, true)}));
  publish(h, many);
  auto* view = h.open<ui::HistoryView>(Section::history);
  EXPECT_LT(view->cards().size(), 200u);
  EXPECT_GE(view->cards().size(), ui::HistoryView::kBatch);
  QScrollBar* bar = view->list()->verticalScrollBar();
  for (int i = 0; i < 40 && view->cards().size() < 200; ++i) {
    bar->setValue(bar->maximum());
    uitest::settle();
  }
  ASSERT_EQ(view->cards().size(), 200u);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(view->cards()[i]->session().id, h.store->sessions()[i].id);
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
