// The cleaning screen on a state object with fake services: the body's
// states, ticking by category and by item, exclusion, the footer, the
// confirmations and their pictures.
#include "ScreenHarness.hpp"

#include "fixtures/Fixtures.hpp"

#include "engine/Files.hpp"
#include "platform/Defaults.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/SizesAndPaths.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/screens/CleanupView.hpp"

#include <nlohmann/json.hpp>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using screentest::Harness;

CleanItem item(const std::string& url, std::int64_t size, bool checked, bool recommended) {
  CleanItem i;
  i.id = platform::randomUuid();
  i.url = url;
  i.name = url.substr(url.rfind('/') + 1);
  i.size = size;
  i.checked = checked;
  i.recommended = recommended;
  return i;
}

// Categories differ by id and items alone, the texts are fixed. The id is what the tests use to
// recognise a category after a rescan.
JunkCategory category(const std::string& id, std::vector<CleanItem> items) {
  JunkCategory c;
  c.id = id;
  c.title = "Catégorie " + id;
  c.icon = "archivebox";
  c.detail = "Fichiers temporaires que les applis recréent toutes seules.";
  c.items = std::move(items);
  return c;
}

std::string home(const Harness& h, const std::string& rel) { return h.env.inHome(rel); }

// A list of three categories, the second with nothing ticked.
JunkList sample(const Harness& h) {
  // com.a is the one ticked item, so the selection is 1'200'000 bytes, the amount the button and
  // confirmation tests expect. The log is recommended but not ticked, and the last item is an
  // action url, not a path. Each call makes new item ids but the same category ids.
  return {category("caches", {item(home(h, "Library/Caches/com.a"), 1'200'000, true, true),
                              item(home(h, "Library/Caches/com.b"), 300'000, false, false)}),
          category("logs", {item(home(h, "Library/Logs/x.log"), 4'000, false, true)}),
          category("tools", {item("zelvan-action://brew", 50'000'000, false, false)})};
}

// Expected sizes go through the formatter instead of being written out, so the tests check the
// amount and not its unit or rounding.
QString sizedText(std::int64_t bytes) { return ui::qs(Files::byteFormatter(bytes)); }

// The lock is held for the whole count, so a call recorded under the same mutex cannot move the
// vector during the loop.
std::size_t callsStartingWith(statetest::Recorder& rec, const std::string& prefix) {
  std::lock_guard lock(rec.mutex);
  // rfind with position 0 can match at the start alone, which makes it a "starts with" test.
  // "trash" therefore counts "trash ~/Library/..." but not "emptyTrash".
  return static_cast<std::size_t>(
      std::count_if(rec.calls.begin(), rec.calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Clicks the middle of a rectangle of a row of the item list.
void clickIn(ui::JunkItemList* list, int row, const QRect& inRow) {
  // The rectangle is relative to its row while the click needs list coordinates, hence the row's
  // corner plus the centre. With a row at (0, 80) and a centre of (12, 10), the click lands on
  // (12, 90).
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).topLeft() + inRow.center());
}

TEST(CleanupView, BodyIsTheHintTheScanningAreaOrTheList) {
  struct Case {
    const char* state;
    bool withJunk;
    bool scanning;
    std::int64_t trash;
    bool hint;
    std::size_t cards;
    bool trashCard;
  };
  // The hint needs both an empty list and no running scan. The first row has 5'000 bytes of trash
  // and still expects no trash card, since the hint takes the place of the whole list; the last
  // row hides the card because the trash is empty.
  const Case cases[] = {
      {"empty", false, false, 5'000, true, 0, false},
      {"scanning", false, true, 5'000, false, 0, true},
      {"list", true, false, 2'500'000'000, false, 3, true},
      {"list-no-trash", true, false, 0, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Harness h;
    h.scan(c.withJunk ? sample(h) : JunkList{}, c.trash);
    // The hold is set before the scan starts, so the scan is still waiting at the gate when the
    // view opens. The returned value is dropped because waiting for it here would block until the
    // gate opens.
    if (c.scanning) {
      *h.holdScans = true;
      (void)h.store->scanJunk();
    }
    auto* view = h.open<ui::CleanupView>(Section::cleanup);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->hint()->isVisible(), c.hint);
    EXPECT_EQ(view->list()->isVisible(), !c.hint);
    EXPECT_EQ(view->cards().size(), c.cards);
    // isVisibleTo asks whether the card would show if the view did, so a parent hidden above the
    // view does not affect the answer.
    EXPECT_EQ(view->trashCard()->isVisibleTo(view), c.trashCard);
    EXPECT_EQ(view->scanButton()->busy(), c.scanning);
    if (c.trashCard) EXPECT_EQ(view->trashCard()->sizeText(), sizedText(c.trash));
    for (std::size_t i = 0; i < view->cards().size(); ++i) {
      // sample() is built afresh here and its item ids differ from those on screen, so the
      // comparison is limited to the category ids and their order.
      EXPECT_EQ(view->cards()[i]->category().id, sample(h)[i].id);
    }
    EXPECT_EQ(h.pictures("cleanup", c.state), std::vector<std::string>{});
    // Opening the gate lets the held scan finish with no junk. The view has to follow by itself,
    // from the busy button and scanning area back to the hint.
    if (c.scanning) {
      h.scanGate->open();
      statetest::waitFor([&] { return !h.store->scanningJunk(); });
      EXPECT_FALSE(view->scanButton()->busy());
      EXPECT_TRUE(view->hint()->isVisible());
    }
  }
}

// A click on a category with at least one tick clears it. With no tick it ticks the recommended
// items, and if none is recommended it ticks them all.
TEST(CleanupView, CategoryClickFollowsTheRule) {
  struct Case {
    const char* name;
    std::vector<bool> checked, recommended;
    QString symbolBefore, tipBefore;
    std::vector<bool> after;
    QString symbolAfter;
  };
  // In the third case items 1 and 3 of five are recommended, so the click ticks two and the symbol
  // becomes the partial minus. The second case is cleared although one of its ticked items is
  // recommended: recommendations count only when nothing is ticked.
  const Case cases[] = {
      {"some checked", {true, false, false}, {true, true, false}, "minus.square.fill", "Tout décocher",
       {false, false, false}, "square"},
      {"all checked", {true, true}, {false, true}, "checkmark.square.fill", "Tout décocher", {false, false}, "square"},
      {"none checked, 2 of 5 recommended", {false, false, false, false, false}, {false, true, false, true, false},
       "square", "Cocher", {false, true, false, true, false}, "minus.square.fill"},
      {"none recommended", {false, false, false}, {false, false, false}, "square", "Cocher", {true, true, true},
       "checkmark.square.fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::vector<CleanItem> items;
    for (std::size_t i = 0; i < c.checked.size(); ++i) {
      // Sizes of 1000, 2000, 3000 and so on make the total show which items are ticked: items 1
      // and 3 give 2000 + 4000.
      items.push_back(item(home(h, "Library/Caches/i" + std::to_string(i)), 1000 * (i + 1), c.checked[i],
                           c.recommended[i]));
    }
    // The category under test comes second, so a click handled for the wrong index would change
    // "other" and be noticed.
    h.scan({category("other", {item(home(h, "Library/Logs/o"), 10, true, true)}), category("c", items)});
    auto* view = h.open<ui::CleanupView>(Section::cleanup);
    ui::JunkCategoryCard* card = view->cards()[1];
    ui::JunkCategoryCard* other = view->cards()[0];
    EXPECT_EQ(card->checkButton()->symbol(), c.symbolBefore);
    EXPECT_EQ(card->checkButton()->toolTip(), c.tipBefore);
    // The colour depends on whether anything is ticked, not on whether all is: a partly ticked
    // category is blue too.
    const bool anyBefore = std::find(c.checked.begin(), c.checked.end(), true) != c.checked.end();
    EXPECT_EQ(card->checkButton()->color(),
              anyBefore ? ui::theme::named(ui::Named::blue) : ui::theme::white(ui::theme::kSecondary));
    card->checkButton()->click();
    std::vector<bool> after;
    for (const CleanItem& i : h.store->junk()[1].items) after.push_back(i.checked);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(card->checkButton()->symbol(), c.symbolAfter);
    // Only the clicked card changed; the other category kept its tick.
    EXPECT_EQ(view->cards()[0], other);
    EXPECT_TRUE(h.store->junk()[0].items[0].checked);
    // The title covers the whole list, so the 10 bytes of "other" stay in it. After the two
    // clearing cases it shows 10 bytes, after the third 6010.
    EXPECT_EQ(view->cleanButton()->title(), "Nettoyer " + sizedText(h.store->junkSelected()));
  }
}

TEST(CleanupView, ItemRowsTickTagAndKeepTheScrollPosition) {
  Harness h;
  std::vector<CleanItem> many;
  for (int i = 0; i < 60; ++i) {
    // Sixty rows make the body long enough to scroll. Ticks fall on multiples of 3 and
    // recommendations on even rows, so all four combinations occur; row 1 has neither.
    many.push_back(item(home(h, "Library/Caches/app" + std::to_string(i)), 10'000 + i, i % 3 == 0, i % 2 == 0));
  }
  h.scan({category("caches", many), category("logs", {item(home(h, "Library/Logs/l"), 5, false, true)})});
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  ui::JunkCategoryCard* card = view->cards()[0];
  EXPECT_EQ(card->itemList(), nullptr);  // rows are made when unfolded
  card->foldButton()->click();
  ASSERT_NE(card->itemList(), nullptr);
  EXPECT_EQ(card->foldButton()->symbol(), "chevron.up");
  ui::JunkItemList* list = card->itemList();
  EXPECT_EQ(list->rowCount(), 60);
  // Rendering at a fixed window size lays out the rows that were just unfolded. The row rectangles
  // and the scroll range used below depend on that layout.
  uitest::render(h.root.get(), uitest::kWindowSizes[0]);

  // The review tag on every item the scanner did not recommend, ticked or not.
  for (int row = 0; row < list->rowCount(); ++row) {
    // Row 0 is ticked and recommended and has no tag; row 3 is ticked but not recommended and has
    // one. An empty rectangle stands for no tag.
    EXPECT_EQ(list->tagRect(row).isEmpty(), list->item(row).recommended) << row;
  }

  QScrollBar* bar = view->list()->verticalScrollBar();
  // A scroll bar clamps its value to the maximum, so with a shorter range the position check below
  // would fail for a reason unrelated to ticking.
  ASSERT_GT(bar->maximum(), 200);
  bar->setValue(200);
  clickIn(list, 1, list->checkRect(1));
  EXPECT_TRUE(h.store->junk()[0].items[1].checked);
  // The same card and list pointers show that a tick updates the widgets in place. Rebuilding them
  // would fold the category, lose the scroll position and leave the pointers held here dangling.
  EXPECT_EQ(view->cards()[0], card);
  EXPECT_EQ(card->itemList(), list);
  EXPECT_EQ(bar->value(), 200);
  // The first size is what is ticked in this category, the second is everything in it.
  EXPECT_EQ(card->sizesText(), sizedText(h.store->junk()[0].selected()) + " / " + sizedText(ui::junk::total(h.store->junk()[0])));
  clickIn(list, 1, list->checkRect(1));
  EXPECT_FALSE(h.store->junk()[0].items[1].checked);

  // The reveal button hands the item's path to the file manager.
  clickIn(list, 2, list->revealRect(2));
  ASSERT_EQ(h.seen->reveals.size(), 1u);
  EXPECT_EQ(h.seen->reveals[0], std::vector<std::string>{h.store->junk()[0].items[2].url});
  // Back to the top, so the picture does not depend on where the clicks above left the scroll bar.
  bar->setValue(0);
  EXPECT_EQ(h.pictures("cleanup", "unfolded"), std::vector<std::string>{});
  card->foldButton()->click();
  // Folding hides the list without deleting it, which is why the pointer may still be used here.
  EXPECT_FALSE(list->isVisible());
}

TEST(CleanupView, ExcludeStoresThePathOnceJournalsItAndKeepsTheCategory) {
  Harness h;
  const std::string path = home(h, "Library/Caches/com.a");
  // The path is already excluded before the click, so adding it again must not give a second
  // entry. "/elsewhere" and the unrelated "onboarded" key are there to show that the write keeps
  // what was stored before.
  ASSERT_TRUE(platform::defaults::set("excludedPaths", std::vector<std::string>{path, "/elsewhere"}));
  ASSERT_TRUE(platform::defaults::set("onboarded", true));
  h.scan({category("caches", {item(path, 1'200'000, true, true)}),
          category("logs", {item(home(h, "Library/Logs/x.log"), 4'000, false, true)})});
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  ui::JunkCategoryCard* card = view->cards()[0];
  card->foldButton()->click();
  ui::JunkItemList* list = card->itemList();
  // The caller owns the menu. It stays alive past the trigger and is deleted at the end of the
  // test.
  std::unique_ptr<QMenu> menu(list->menuFor(0));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Afficher dans le Finder");
  EXPECT_EQ(menu->actions()[1]->text(), "Ne plus jamais proposer");
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  menu->actions()[1]->trigger();

  std::vector<std::string> stored = platform::defaults::getStringList("excludedPaths").value_or(std::vector<std::string>{});
  // The order of the stored paths is not under test. Exactly two entries after sorting means no
  // duplicate and no loss.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"/elsewhere", path}));
  EXPECT_EQ(platform::defaults::getBool("onboarded"), std::optional<bool>(true));
  const auto lines = testsupport::journalEvents("exclude");
  ASSERT_EQ(lines.size(), 1u);
  // The journal holds the path with the home folder shortened to "~", unlike the stored exclusion,
  // which is the full path.
  EXPECT_EQ(lines[0]["path"], "~/Library/Caches/com.a");

  // The item is gone, the category stays with zero sizes and a click that
  // changes nothing.
  ASSERT_EQ(h.store->junk().size(), 2u);
  EXPECT_TRUE(h.store->junk()[0].items.empty());
  ASSERT_EQ(view->cards().size(), 2u);
  EXPECT_EQ(view->cards()[0], card);
  EXPECT_EQ(list->rowCount(), 0);
  // With no items, "all ticked" holds trivially and gives the full checkmark, while "any ticked"
  // is false and gives the grey colour and the "Cocher" tip. The two rules part only on an empty
  // category.
  EXPECT_EQ(card->checkButton()->symbol(), "checkmark.square.fill");
  EXPECT_EQ(card->checkButton()->color(), ui::theme::white(ui::theme::kSecondary));
  EXPECT_EQ(card->checkButton()->toolTip(), "Cocher");
  EXPECT_EQ(card->sizesText(), sizedText(0) + " / " + sizedText(0));
  card->checkButton()->click();
  EXPECT_TRUE(h.store->junk()[0].items.empty());
  EXPECT_EQ(h.pictures("cleanup", "excluded"), std::vector<std::string>{});
}

TEST(CleanupView, ToolActionItemsCanBeNeitherShownNorExcluded) {
  Harness h;
  h.scan(sample(h));
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  ui::JunkCategoryCard* card = view->cards()[2];
  card->foldButton()->click();
  ui::JunkItemList* list = card->itemList();
  ASSERT_TRUE(list->item(0).isAction());
  std::unique_ptr<QMenu> menu(list->menuFor(0));
  // Both entries have to be disabled, showing in the Finder as well as excluding, because an
  // action url names no file.
  for (QAction* action : menu->actions()) EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  clickIn(list, 0, list->revealRect(0));
  // Called directly to get past the disabled menu entry: the view itself has to refuse an action
  // item, just as the list ignores the click on its reveal area.
  view->exclude(2, list->item(0));
  EXPECT_TRUE(h.seen->reveals.empty());
  // nullopt means the key was not written at all, which is stricter than finding an empty list.
  EXPECT_EQ(platform::defaults::getStringList("excludedPaths"), std::nullopt);
  EXPECT_TRUE(testsupport::journalEvents("exclude").empty());
  EXPECT_EQ(h.store->junk()[2].items.size(), 1u);
}

TEST(CleanupView, SkippedCountShowsTheFirstTwentyErrors) {
  Harness h;
  Safety::Result refused;
  // Twenty-five errors exceed the twenty the tooltip shows, and the tags in them check that error
  // text is not taken for formatting.
  for (int i = 0; i < 25; ++i) refused.errors.push_back("<b>erreur " + std::to_string(i) + "</b>");
  // The scripted result has to be in place before clean() runs, since that is the call that
  // receives it.
  h.script->batches = {refused};
  h.scan(sample(h));
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  EXPECT_FALSE(view->skippedLabel()->isVisibleTo(view));
  statetest::await(h.store->clean({{home(h, "Library/Caches/com.a"), 1}}, "clean"));
  // The store keeps all 25 errors and the label counts them all; the cut to twenty applies to the
  // tooltip alone.
  ASSERT_EQ(h.store->lastErrors().size(), 25u);
  EXPECT_TRUE(view->skippedLabel()->isVisibleTo(view));
  EXPECT_EQ(view->skippedLabel()->text(), "25 éléments ignorés (protégés ou utilisés).");
  // The tooltip as shown: texts that look like markup stay as they are.
  QString shown = view->skippedLabel()->toolTip();
  // Qt decides from the text whether a tooltip is rich text. If it would be, the test parses it
  // the same way and compares what the user reads, so the view is free to use escaped markup or
  // plain text.
  if (Qt::mightBeRichText(shown)) {
    QTextDocument doc;
    doc.setHtml(shown);
    shown = doc.toPlainText();
  }
  // A line break in rich text can come out as the Unicode line separator. Turning it into a
  // newline lets one split give one line per error in either form.
  shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
  const QStringList lines = shown.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines.front(), "<b>erreur 0</b>");
  EXPECT_EQ(lines.back(), "<b>erreur 19</b>");
  EXPECT_EQ(h.pictures("cleanup", "errors"), std::vector<std::string>{});
}

TEST(CleanupView, CleanButtonAtZeroIsDisabledAndFaded) {
  Harness h;
  h.scan(sample(h));
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  EXPECT_EQ(view->cleanButton()->title(), "Nettoyer " + sizedText(1'200'000));
  EXPECT_TRUE(view->cleanButton()->isEnabled());
  EXPECT_DOUBLE_EQ(view->cleanOpacity(), 1.0);
  // Some items of "caches" are ticked, so this click clears them, and no other category has a
  // tick: the selection falls from 1'200'000 to 0.
  view->cards()[0]->checkButton()->click();
  EXPECT_EQ(h.store->junkSelected(), 0);
  EXPECT_EQ(view->cleanButton()->title(), "Nettoyer " + sizedText(0));
  EXPECT_FALSE(view->cleanButton()->isEnabled());
  EXPECT_DOUBLE_EQ(view->cleanOpacity(), 0.5);
  // A click at zero must not reach the confirmation, so no message box may be open afterwards.
  view->cleanButton()->click();
  EXPECT_EQ(uitest::openMessageBox(), nullptr);
}

TEST(CleanupView, CleanIsConfirmedInTheWordsOfTheDeletionMode) {
  struct Case {
    bool permanent;
    const char* state;
    QString title, message, confirm;
  };
  const QString size = sizedText(1'200'000);
  const Case cases[] = {
      {false, "confirm-trash", "Envoyer à la Corbeille ?",
       size + " partent à la Corbeille. Tu peux les récupérer tant qu'elle n'est pas vidée.", "Envoyer à la Corbeille"},
      {true, "confirm-permanent", "Supprimer définitivement ?",
       size + " seront supprimés définitivement. Ce sera irréversible.", "Supprimer définitivement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Harness h;
    h.scan(sample(h));
    // Each case sets its mode explicitly before the view opens, so the wording does not depend on
    // a default.
    h.store->setPermanentDelete(c.permanent);
    auto* view = h.open<ui::CleanupView>(Section::cleanup);
    view->cleanButton()->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr);
    const screentest::BoxTexts texts = screentest::textsOf(box);
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.message, c.message);
    EXPECT_TRUE(texts.buttons.contains(c.confirm));
    // Cancel is the default button, so pressing Return by reflex deletes nothing.
    EXPECT_EQ(texts.defaultButton, "Annuler");
    EXPECT_EQ(h.pictures("cleanup", c.state), std::vector<std::string>{});
    // Nothing is removed before the answer.
    EXPECT_EQ(callsStartingWith(*h.rec, "trash"), 0u);
    // Cleaning ends with a new scan. The count is taken before the answer; taken later, it could
    // already include that scan and the wait would not end.
    const std::size_t scans = h.rec->count("scanJunk");
    ASSERT_TRUE(uitest::answer(box, c.confirm));
    // Both conditions are needed: right after the answer no scan is running yet, so the second
    // alone would be true before the cleaning had done anything.
    statetest::waitFor([&] { return h.rec->count("scanJunk") > scans && !h.store->scanningJunk(); });
    // The same prefix is expected in both modes. Whatever the recorder adds after the path is not
    // compared.
    EXPECT_EQ(callsStartingWith(*h.rec, "trash ~/Library/Caches/com.a"), 1u);
  }
}

TEST(CleanupView, TheConfirmationCountsAFolderAndACacheInsideItOnce) {
  Harness h;
  const std::string leftover = home(h, "Library/Application Support/Ancienne Appli");
  // The file makes the folder and its cache exist on disk. Its 4096 bytes have no part in the
  // expected amount, which comes from the sizes given to the items.
  fixtures::makeFile(leftover + "/Caches/blob", 4096);
  h.scan({category("leftovers", {item(leftover, 329'300'000, true, true)}),
          category("caches", {item(leftover + "/Caches", 700'000, true, true),
                              item(home(h, "Library/Caches/com.b"), 300'000, false, false)})});
  h.store->setPermanentDelete(true);
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  // What the cleaning removes: the folder, with its cache inside.
  EXPECT_EQ(view->cleanButton()->title(), "Nettoyer " + sizedText(329'300'000));
  view->cleanButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(screentest::textsOf(box).message,
            sizedText(329'300'000) + " seront supprimés définitivement. Ce sera irréversible.");
  ASSERT_TRUE(uitest::answer(box, "Annuler"));
}

TEST(CleanupView, EmptyingTheTrashAsksFirstInTheSameWordsInBothModes) {
  for (bool permanent : {false, true}) {
    SCOPED_TRACE(permanent);
    Harness h;
    h.scan(sample(h), 3'000'000);
    h.store->setPermanentDelete(permanent);
    auto* view = h.open<ui::CleanupView>(Section::cleanup);
    EXPECT_EQ(view->trashCard()->emptyButton()->text(), "Vider…");
    view->trashCard()->emptyButton()->click();
    QMessageBox* box = uitest::openMessageBox();
    ASSERT_NE(box, nullptr);
    const screentest::BoxTexts texts = screentest::textsOf(box);
    EXPECT_EQ(texts.title, "Vider la Corbeille ?");
    EXPECT_EQ(texts.message, "Ce qui est dans la Corbeille ne pourra plus être récupéré.");
    EXPECT_TRUE(texts.buttons.contains("Vider définitivement"));
    EXPECT_EQ(texts.defaultButton, "Annuler");
    EXPECT_EQ(texts.escapeButton, "Annuler");
    // The texts are the same in both modes, so one picture is enough.
    if (!permanent) EXPECT_EQ(h.pictures("cleanup", "empty-trash"), std::vector<std::string>{});
    ASSERT_TRUE(uitest::answer(box, "Annuler"));
    // Cancelling must leave the trash alone. The count of zero also makes the later wait for
    // exactly one call meaningful.
    EXPECT_EQ(h.rec->count("emptyTrash"), 0u);
    view->trashCard()->emptyButton()->click();
    // The second click opens a new box, so it is looked up again; the pointer from the first one
    // is no longer used.
    ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), "Vider définitivement"));
    statetest::waitFor([&] { return h.rec->count("emptyTrash") == 1; });
  }
}

TEST(CleanupView, UnfoldedCategoriesStayUnfoldedAcrossARescan) {
  Harness h;
  h.scan(sample(h));
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  view->cards()[0]->foldButton()->click();
  view->cards()[2]->foldButton()->click();
  h.scan(sample(h));  // new items, same categories
  JunkList reordered = sample(h);
  // The swap tells ids from positions. Cards 0 and 2 were unfolded; if the view remembered
  // positions, "logs" would now be open and "caches" closed.
  std::swap(reordered[0], reordered[1]);
  h.scan(reordered);
  ASSERT_EQ(view->cards().size(), 3u);
  EXPECT_FALSE(view->cards()[0]->isOpen());  // "logs"
  EXPECT_TRUE(view->cards()[1]->isOpen());   // "caches"
  EXPECT_TRUE(view->cards()[2]->isOpen());   // "tools"
  EXPECT_EQ(view->unfolded(), (std::set<std::string>{"caches", "tools"}));
}

TEST(CleanupView, ModeSwitchWritesTheDeletionMode) {
  Harness h;
  h.store->setPermanentDelete(false);
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  EXPECT_FALSE(view->modeSwitch()->isChecked());
  EXPECT_EQ(view->modeLabel()->text(), "Passer par la Corbeille");
  EXPECT_EQ(view->modeLabel()->toolTip(),
            "Les fichiers vont à la Corbeille et peuvent être remis en place depuis l'Historique.");
  // One click has to reach the store, the saved setting and the texts beside the switch.
  view->modeSwitch()->click();
  EXPECT_TRUE(h.store->permanentDelete());
  EXPECT_EQ(platform::defaults::getBool("permanentDelete"), std::optional<bool>(true));
  EXPECT_EQ(view->modeLabel()->text(), "Suppression définitive");
  EXPECT_EQ(view->modeSwitch()->toolTip(), "Les fichiers sont effacés tout de suite, sans retour possible.");
  // The change made directly on the store has to come back to the switch, so the two stay in step
  // in both directions.
  h.store->setPermanentDelete(false);  // from elsewhere
  EXPECT_FALSE(view->modeSwitch()->isChecked());
}

TEST(CleanupView, AppearingScansOnlyAnEmptyList) {
  Harness h;
  auto* view = h.open<ui::CleanupView>(Section::cleanup);
  EXPECT_EQ(h.rec->count("scanJunk"), 0u);  // pictures start nothing
  // Opening the view in the harness starts no scan; appeared() does, and only while the list is
  // empty.
  view->appeared();
  statetest::waitFor([&] { return h.rec->count("scanJunk") == 1 && !h.store->scanningJunk(); });
  h.scan(sample(h));
  // The baseline is taken after the list is filled, so whatever that step recorded is not held
  // against the view.
  const std::size_t scans = h.rec->count("scanJunk");
  view->appeared();
  // Pending events get a chance to run first, otherwise a scan that was merely queued would go
  // unnoticed.
  statetest::spinEvents();
  EXPECT_EQ(h.rec->count("scanJunk"), scans);
  // The button scans even though the list is full, unlike appeared().
  view->scanButton()->click();
  statetest::waitFor([&] { return h.rec->count("scanJunk") == scans + 1 && !h.store->scanningJunk(); });
}

}  // namespace
