// The privacy screen with fake traces and a fake running browser: what is
// counted and erased, the confirmation, the outcome messages and reloads.
#include "ScreenHarness.hpp"

#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/EmptyHint.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/screens/PrivacyView.hpp"
#include "state/StoreServices.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

using screentest::Harness;

// Drives the privacy screen through a Harness whose scanner and eraser are lambdas over one shared
// Fakes object, so a test sets the next scan or outcome by writing there. fakeTraces and
// fakeEraser build the installers the Harness takes, and loaded opens the screen and finishes a
// first scan. The fakes note scan counts and erased titles in Seen, which shows what happened
// behind the screen. Scans and erasures run on worker threads, so the fakes lock what they share
// and tests wait on loading() or the toast before checking.
PrivacyItem trace(const std::string& title, const std::string& icon, std::optional<std::string> app,
                  std::int64_t size, bool checked) {
  PrivacyItem t;
  t.title = title;
  t.detail = "Les pages visitées. Les favoris, mots de passe et cookies restent.";
  t.icon = icon;
  // The fake eraser reads only the titles, so this path need not exist.
  t.files = {"/tmp/none/" + title};
  t.blockingApp = std::move(app);
  t.size = size;
  t.checked = checked;
  return t;
}

// Safari is running: its trace is blocked.
std::vector<PrivacyItem> traces() {
  // Tests find cards by position: 0 is the blocked trace, 1 to 3 are ticked and free, 4 is
  // unticked. A new or moved entry changes those indexes and the expected count of 3.
  return {trace("Historique Safari", "safari", "Safari", 2'400'000, true),
          trace("Historique Google Chrome", "globe", "Google Chrome", 8'100'000, true),
          trace("Fichiers et applis récents", "clock.arrow.circlepath", std::nullopt, 12'000, true),
          trace("Liste des téléchargements", "arrow.down.doc", std::nullopt, 40'000, true),
          trace("Historique du Terminal", "terminal", std::nullopt, 3'000, false)};
}

// The fake scanner and cleaner, shared with their worker threads.
struct Fakes {
  // Guards the fields below once a scan or an erasure can run. Tests that set them before building
  // the Harness do so without it.
  std::mutex mutex;
  std::vector<PrivacyItem> found = traces();
  Safety::Result outcome;
  // While true, a scan waits on the gate that is current when it starts.
  bool hold = false;
  std::shared_ptr<statetest::Gate> gate = std::make_shared<statetest::Gate>();
};

std::function<void(ui::Services&, const std::shared_ptr<screentest::Seen>&)> fakeTraces(const std::shared_ptr<Fakes>& fakes) {
  // The lambdas hold shared pointers by value, so the fakes outlive the test body if a worker is
  // still inside one.
  return [fakes](ui::Services& s, const std::shared_ptr<screentest::Seen>& seen) {
    s.scanPrivacy = [fakes, seen] {
      std::shared_ptr<statetest::Gate> gate;
      {
        std::lock_guard lock(fakes->mutex);
        // Only the pointer is taken under the lock. Waiting happens after it is released, so a
        // held scan doesn't keep the test from changing the fakes. With hold off the pointer stays
        // null and nothing waits.
        if (fakes->hold) gate = fakes->gate;
      }
      if (gate) gate->wait();
      std::lock_guard lock(seen->mutex);
      // Counted after the gate, so a scan that is still held doesn't show in scans().
      ++seen->privacyScans;
      std::lock_guard lock2(fakes->mutex);
      // The list is read after the gate and copied while the lock is held, so a later clear()
      // can't touch a result already handed out.
      return fakes->found;
    };
    // A trace with no blocking app compares unequal to "Safari", so it is never blocked.
    s.privacyBlocked = [](const PrivacyItem& item) { return item.blockingApp == std::optional<std::string>("Safari"); };
  };
}

// The fake eraser, run by the state object.
std::function<void(StoreServices&, const std::shared_ptr<screentest::Seen>&)> fakeEraser(
    const std::shared_ptr<Fakes>& fakes) {
  return [fakes](StoreServices& s, const std::shared_ptr<screentest::Seen>& seen) {
    s.cleanPrivacy = [fakes, seen](const std::vector<PrivacyItem>& items) {
      std::vector<std::string> titles;
      for (const PrivacyItem& i : items) titles.push_back(i.title);
      {
        std::lock_guard lock(seen->mutex);
        // One entry per call, so the size of erased tells how many erasures ran.
        seen->erased.push_back(titles);
      }
      std::lock_guard lock(fakes->mutex);
      return fakes->outcome;
    };
  };
}

int scans(Harness& h) {
  std::lock_guard lock(h.seen->mutex);
  return h.seen->privacyScans;
}

// The screen with the first scan done.
ui::PrivacyView* loaded(Harness& h) {
  auto* view = h.open<ui::PrivacyView>(Section::privacy);
  view->load();
  // Works because load() turns loading() on before it returns; otherwise the wait could end before
  // the scan had begun.
  statetest::waitFor([&] { return !view->loading(); });
  return view;
}

TEST(PrivacyView, OnlyBlockedTicksCountAsNothing) {
  auto fakes = std::make_shared<Fakes>();
  Harness h(fakeTraces(fakes), fakeEraser(fakes));
  ui::PrivacyView* view = loaded(h);
  ASSERT_EQ(view->cards().size(), 5u);
  // The blocked trace: ticked but disabled, with its warning.
  auto* safariBox = view->cards()[0]->findChild<ui::CheckBox*>("traceCheck");
  ASSERT_NE(safariBox, nullptr);
  EXPECT_TRUE(safariBox->isChecked());
  EXPECT_FALSE(safariBox->isEnabled());
  auto* warning = view->cards()[0]->findChild<QLabel*>("blockedLine");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), "Ferme Safari d'abord : elle utilise ce fichier.");
  EXPECT_EQ(view->cards()[1]->findChild<QLabel*>("blockedLine"), nullptr);

  // Starts at 1 because the blocked box is disabled. Only ticked boxes are clicked: a click on the
  // last one, which starts unticked, would tick it. The blocked tick is then the only one left,
  // and the button must count 0.
  for (std::size_t i = 1; i < view->cards().size(); ++i) {
    auto* box = view->cards()[i]->findChild<ui::CheckBox*>("traceCheck");
    if (box->isChecked()) box->click();
  }
  EXPECT_EQ(view->eraseButton()->title(), "Effacer (0)");
  EXPECT_FALSE(view->eraseButton()->isEnabled());
  EXPECT_DOUBLE_EQ(view->eraseOpacity(), 0.5);
  // Qt's click() does nothing on a disabled button, so no question may open.
  view->eraseButton()->click();
  EXPECT_EQ(uitest::openMessageBox(), nullptr);
  EXPECT_EQ(h.pictures("privacy", "blocked"), std::vector<std::string>{});
}

TEST(PrivacyView, ErasingNamesTheTracesInOrderAndLeavesTheBlockedOneOut) {
  auto fakes = std::make_shared<Fakes>();
  Harness h(fakeTraces(fakes), fakeEraser(fakes));
  // Selects the Trash wording. Without this call the question offers "Supprimer définitivement",
  // as the outcome test below expects.
  h.store->setPermanentDelete(false);
  ui::PrivacyView* view = loaded(h);
  // Four of the five traces are ticked and one of those is blocked, which leaves 3.
  EXPECT_EQ(view->eraseButton()->title(), "Effacer (3)");
  EXPECT_DOUBLE_EQ(view->eraseOpacity(), 1.0);
  view->eraseButton()->click();
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->informativeText(),
            "Historique Google Chrome, Fichiers et applis récents, Liste des téléchargements partent à la Corbeille.");
  // Cancel is the default, so pressing Enter by reflex erases nothing.
  EXPECT_EQ(uitest::defaultButtonText(box), "Annuler");
  EXPECT_EQ(h.pictures("privacy", "confirm"), std::vector<std::string>{});
  const int before = scans(h);
  ASSERT_TRUE(uitest::answer(box, "Envoyer à la Corbeille"));
  // The scan counter goes up on the worker before the view has its new list, so the end of loading
  // is awaited as well.
  statetest::waitFor([&] { return h.store->toast().has_value() && scans(h) == before + 1 && !view->loading(); });
  ASSERT_EQ(h.seen->erased.size(), 1u);
  EXPECT_EQ(h.seen->erased[0], (std::vector<std::string>{"Historique Google Chrome", "Fichiers et applis récents",
                                                         "Liste des téléchargements"}));
  EXPECT_EQ(h.store->toast(), std::optional<std::string>("Traces effacées."));
}

TEST(PrivacyView, OutcomeMessagesCountTheIgnoredFiles) {
  const std::pair<int, const char*> cases[] = {
      {0, "Traces effacées."},
      {1, "Traces effacées, 1 fichier ignoré."},
      {3, "Traces effacées, 3 fichiers ignorés."},
  };
  for (const auto& [errors, message] : cases) {
    SCOPED_TRACE(errors);
    auto fakes = std::make_shared<Fakes>();
    // Only the number of errors reaches the message: three copies of the same text give "3
    // fichiers ignorés".
    fakes->outcome.errors.assign(static_cast<std::size_t>(errors), "refusé");
    // A new Harness for each case starts with no toast and a scan count of zero.
    Harness h(fakeTraces(fakes), fakeEraser(fakes));
    ui::PrivacyView* view = loaded(h);
    view->eraseButton()->click();
    ASSERT_TRUE(uitest::answer(uitest::openMessageBox(), "Supprimer définitivement"));
    statetest::waitFor([&] { return h.store->toast().has_value() && !view->loading(); });
    EXPECT_EQ(h.store->toast(), std::optional<std::string>(message));
    // One scan from loaded() and one after the erasure.
    EXPECT_EQ(scans(h), 2);
  }
}

TEST(PrivacyView, RowsStayWhileAReloadRunsAndAnEmptyScanSaysSo) {
  auto fakes = std::make_shared<Fakes>();
  fakes->hold = true;
  Harness h(fakeTraces(fakes), fakeEraser(fakes));
  auto* view = h.open<ui::PrivacyView>(Section::privacy);
  EXPECT_EQ(scans(h), 0);  // the picture started nothing
  view->appeared();
  EXPECT_TRUE(view->loading());
  EXPECT_TRUE(view->loadingHint()->isVisible());
  EXPECT_TRUE(view->refreshButton()->busy());
  EXPECT_EQ(h.pictures("privacy", "searching"), std::vector<std::string>{});
  fakes->gate->open();
  statetest::waitFor([&] { return !view->loading(); });
  ASSERT_EQ(view->cards().size(), 5u);

  // A reload keeps the rows on screen until the new list comes.
  {
    std::lock_guard lock(fakes->mutex);
    // The first gate is already open and would let the reload straight through. hold is still
    // true, so the next scan stops at this new one.
    fakes->gate = std::make_shared<statetest::Gate>();
    fakes->found.clear();
  }
  auto gate = fakes->gate;
  view->load();
  EXPECT_TRUE(view->loading());
  // These are the rows of the first scan; the cleared list is still behind the gate.
  EXPECT_EQ(view->cards().size(), 5u);
  EXPECT_TRUE(view->list()->isVisible());
  EXPECT_FALSE(view->loadingHint()->isVisible());
  EXPECT_EQ(h.pictures("privacy", "reloading"), std::vector<std::string>{});
  gate->open();
  statetest::waitFor([&] { return !view->loading(); });
  EXPECT_TRUE(view->cards().empty());
  EXPECT_TRUE(view->emptyHint()->isVisible());
  EXPECT_FALSE(view->list()->isVisible());
  EXPECT_EQ(h.pictures("privacy", "none"), std::vector<std::string>{});
}

TEST(PrivacyView, EachAppearanceScansAgain) {
  auto fakes = std::make_shared<Fakes>();
  Harness h(fakeTraces(fakes), fakeEraser(fakes));
  auto* view = h.open<ui::PrivacyView>(Section::privacy);
  view->appeared();
  view->appeared();
  // The second appearance comes without waiting for the first scan, and must still lead to a scan
  // of its own.
  statetest::waitFor([&] { return scans(h) == 2 && !view->loading(); });
  EXPECT_EQ(view->items().size(), 5u);
  view->refreshButton()->click();
  statetest::waitFor([&] { return scans(h) == 3 && !view->loading(); });
}

}  // namespace
