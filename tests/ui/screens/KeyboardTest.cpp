// The main window with the keyboard alone: Tab reaches every control of the
// sidebar and of the screen shown, in reading order, and wraps round; the
// focused control is ringed in the picture; a change of section leaves the
// keyboard on the open section's row and an uninstall leaves it in the
// applications screen.
#include "FilledWindow.hpp"

#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/ReadingOrder.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/screens/AppsView.hpp"
#include "ui/screens/JunkCards.hpp"
#include "ui/screens/ScreenFactory.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using Keyboard = filled::FilledWindow;

// Every widget of `root` that takes the focus by Tab and can be used now.
std::set<QWidget*> focusable(QWidget* root) {
  std::set<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) == 0) continue;
    if (w->size().isEmpty() || w->focusProxy() != nullptr || qobject_cast<QScrollArea*>(w) != nullptr) continue;
    // Of an exclusive group of buttons, Tab stops at the chosen one only
    // (the arrows move in the group).
    if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->group() != nullptr &&
                                                     b->group()->exclusive() && b->isCheckable() && !b->isChecked())
      continue;
    // A painted list whose rows have nothing to reach is no stop.
    if (auto* parts = dynamic_cast<ui::FocusParts*>(w); parts != nullptr && parts->focusPartCount() == 0) continue;
    // The insides of a control (a list's viewport) are the control's.
    bool inside = false;
    for (QWidget* a = w->parentWidget(); a != nullptr && a != root; a = a->parentWidget()) {
      if (qobject_cast<QAbstractScrollArea*>(a) != nullptr && qobject_cast<QScrollArea*>(a) == nullptr) inside = true;
    }
    if (!inside) out.insert(w);
  }
  return out;
}

QRect inWindow(QWidget* w, QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// Whether the ring passes just outside the left edge of `edge` (a rectangle
// of `w`) in `picture`.
bool ringed(const QImage& picture, QWidget* w, const QRect& edge, QWidget* root) {
  const QColor ring = ui::focusring::color();
  const QRect r(w->mapTo(root, edge.topLeft()), edge.size());
  for (int out = 2; out <= 4; ++out) {
    const QColor c = picture.pixelColor(r.left() - out, r.center().y());
    if (std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
        std::abs(c.blue() - ring.blue()) < 40)
      return true;
  }
  return false;
}

QImage picture(QWidget* root) {
  QImage image(root->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  root->render(&image);
  return image;
}

TEST_F(Keyboard, TabWalksTheSidebarThenTheScreenInReadingOrder) {
  fill();
  load();
  ui::RootView root(*store, ui::screens::factory());
  root.resize(uitest::kWindowSizes[0]);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  for (Section section : {Section::cleanup, Section::performance, Section::settings}) {
    for (QSize size : uitest::kWindowSizes) {
      SCOPED_TRACE(std::string(sections::rawValue(section)) + " " + std::to_string(size.width()));
      store->setSection(section);
      root.resize(size);
      root.screen()->appeared();
      appstest::drain();
      // The focus where the window put it; Tab starts from the first control.
      root.setFocus();

      const std::vector<QWidget*> order = ui::readingorder::controls(&root);
      ASSERT_GT(order.size(), 14u);
      std::vector<QWidget*> visited;
      for (std::size_t i = 0; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
        EXPECT_TRUE(ui::focusring::shownOn(visited.back()));
      }
      // Every control once, in the order, then round to the first.
      EXPECT_EQ(std::vector<QWidget*>(visited.begin(), visited.end() - 1), order);
      EXPECT_EQ(visited.back(), order.front());
      EXPECT_EQ(std::set<QWidget*>(order.begin(), order.end()), focusable(&root));

      // The sidebar's twelve rows first, in their order.
      ui::SectionList* list = root.sidebar()->list();
      for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
        EXPECT_EQ(order[i], list->row(sections::kAll[i])) << i;
      }
      // In the screen, each control lies below the one before, or beside it
      // on the right, or starts the next column (back up, further right).
      QWidget* screen = root.screen();
      QWidget* before = nullptr;
      for (QWidget* w : order) {
        if (!screen->isAncestorOf(w)) continue;
        if (before != nullptr) {
          const QRect a = inWindow(before, &root), b = inWindow(w, &root);
          const bool below = b.top() > a.top();
          const bool right = b.left() > a.right() - 1;
          EXPECT_TRUE(below || right) << before->metaObject()->className() << " then " << w->metaObject()->className();
        }
        before = w;
      }

      // Shift+Tab walks back.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      EXPECT_EQ(QApplication::focusWidget(), order.back());
      root.screen()->disappeared();
    }
  }
}

// A ring on each kind of control: a sidebar row, a glass button, a switch,
// a segmented control's segment, a painted list's row.
TEST_F(Keyboard, TheFocusedControlOfEachKindIsRinged) {
  fill();
  load();
  ui::RootView root(*store, ui::screens::factory());
  root.resize(uitest::kWindowSizes[0]);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  const struct {
    Section section;
    const char* kind;
    std::function<bool(QWidget*)> is;
  } cases[] = {
      {Section::cleanup, "sidebar row", [](QWidget* w) { return qobject_cast<ui::SectionRow*>(w) != nullptr; }},
      {Section::cleanup, "switch", [](QWidget* w) { return w->inherits("ui::Switch"); }},
      {Section::storage, "glass button",
       [](QWidget* w) {
         auto* b = qobject_cast<QPushButton*>(w);
         return b != nullptr && b->text() == QStringLiteral("Voir dans Encombrement");
       }},
      {Section::clutter, "segment",
       [](QWidget* w) { return w->parentWidget() != nullptr && w->parentWidget()->inherits("ui::Segmented"); }},
      {Section::cleanup, "list row",
       [](QWidget* w) {
         auto* list = dynamic_cast<ui::JunkItemList*>(w);
         return list != nullptr && list->focusPart() == 1;  // the second part: the magnifier of the first row
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    store->setSection(c.section);
    root.screen()->appeared();
    appstest::drain();
    // The rows of the first category in sight.
    if (auto cards = root.screen()->findChildren<ui::JunkCategoryCard*>(); !cards.isEmpty()) cards.front()->setOpen(true);
    uitest::settle();
    root.setFocus();
    QWidget* found = nullptr;
    for (int i = 0; i < 60 && found == nullptr; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      if (now != nullptr && c.is(now)) found = now;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(ui::focusring::shownOn(found));
    const QImage shot = picture(&root);
    // Around the control, or around its part that has the focus.
    auto* parts = dynamic_cast<ui::FocusParts*>(found);
    EXPECT_TRUE(ringed(shot, found, parts != nullptr ? parts->focusPartRect(parts->focusPart()) : found->rect(), &root));
    shot.save(QStringLiteral("%1/keyboard-%2-1100x720.png")
                  .arg(uitest::picturesFolder(), QString::fromLatin1(c.kind).replace(QLatin1Char(' '), QLatin1Char('-'))));
    root.screen()->disappeared();
  }
}

// A painted list is walked part by part, and Space on a part clicks it: the
// tick box of a junk row ticks it through the state object.
TEST_F(Keyboard, SpaceClicksThePartOfAPaintedListThatHasTheFocus) {
  fill();
  load();
  ui::RootView root(*store, ui::screens::factory());
  root.resize(uitest::kWindowSizes[0]);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  store->setSection(Section::cleanup);
  root.screen()->appeared();
  appstest::drain();
  auto cards = root.screen()->findChildren<ui::JunkCategoryCard*>();
  ASSERT_FALSE(cards.isEmpty());
  cards.front()->setOpen(true);
  uitest::settle();
  root.setFocus();
  ui::JunkItemList* list = nullptr;
  std::vector<int> parts;  // the parts the list had the focus on, in order
  for (int i = 0; i < 60; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* now = dynamic_cast<ui::JunkItemList*>(QApplication::focusWidget());
    if (now == nullptr && list != nullptr) break;
    if (now != nullptr) {
      list = now;
      parts.push_back(now->focusPart());
    }
  }
  ASSERT_NE(list, nullptr);
  // Two rows, each with its tick box and its magnifier.
  EXPECT_EQ(parts, (std::vector<int>{0, 1, 2, 3}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(list->focusPart(), 2);  // the tick box of the second row
  const bool before = store->junk().front().items[1].checked;
  QTest::keyClick(list, Qt::Key_Space);
  uitest::settle();
  EXPECT_NE(store->junk().front().items[1].checked, before);
  EXPECT_EQ(store->junk().front().items[0].checked, true) << "the other row is left as it was";
  root.screen()->disappeared();
}

// The root view inside a window of its own, as the main window holds it
// (the window's content can itself hold the focus then).
struct MainWindowLike {
  QWidget window;
  ui::RootView* root;
  explicit MainWindowLike(Store& store) {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    root = new ui::RootView(store, ui::screens::factory());
    column->addWidget(root);
    window.resize(uitest::kWindowSizes[0]);
    window.show();
    window.activateWindow();
  }
};

// Wherever the keyboard was, a change of section (Ctrl+2, a screen's
// button) leaves it on one control: the open section's row, ringed alone,
// from which Tab goes on to the next row.
TEST_F(Keyboard, AChangeOfSectionLeavesTheKeyboardOnTheOpenRow) {
  fill();
  load();
  MainWindowLike main(*store);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main.window));
  ui::RootView* root = main.root;
  ui::SectionList* list = root->sidebar()->list();
  const struct {
    const char* where;
    const char* picture;
    std::function<void()> focus;
  } cases[] = {
      {"a control of the screen", "screen",
       [root] {
         root->setFocus();
         QWidget* inScreen = nullptr;
         for (int i = 0; i < 40 && inScreen == nullptr; ++i) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
           if (root->screen()->isAncestorOf(QApplication::focusWidget())) inScreen = QApplication::focusWidget();
         }
         ASSERT_NE(inScreen, nullptr);
       }},
      {"the window's content", "content", [root] { root->setFocus(); }},
      {"another row", "row", [list] { list->row(Section::history)->setFocus(Qt::TabFocusReason); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    store->setSection(Section::cleanup);
    uitest::settle();
    c.focus();
    if (HasFatalFailure()) return;
    // The keyboard is in use (Ctrl+2 itself is a key).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Control);
    store->setSection(Section::advisor);
    uitest::settle();

    ui::SectionRow* open = list->row(Section::advisor);
    EXPECT_EQ(QApplication::focusWidget(), open);
    EXPECT_TRUE(ui::focusring::shownOn(open));
    EXPECT_FALSE(ui::focusring::shownOn(root)) << "no ring around the whole content";
    const QImage shot = picture(&main.window);
    EXPECT_TRUE(ringed(shot, open, open->rect(), &main.window));
    EXPECT_FALSE(ringed(shot, root, root->rect().adjusted(4, 0, 0, 0), &main.window));
    shot.save(QStringLiteral("%1/keyboard-section-from-%2-1100x720.png")
                  .arg(uitest::picturesFolder(), QString::fromLatin1(c.picture)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list->row(Section::storage)) << "Tab goes on from the open row";
  }
}

// An uninstall confirmed with the keyboard: once the confirmation closes the
// keyboard is still in the applications screen, on its list, not sent back
// to the sidebar.
TEST_F(Keyboard, AfterAnUninstallTheKeyboardStaysInTheScreen) {
  fill();
  load();
  MainWindowLike main(*store);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main.window));
  store->setSection(Section::apps);
  uitest::settle();
  auto* view = qobject_cast<ui::AppsView*>(main.root->screen());
  ASSERT_NE(view, nullptr);
  view->setSelection(appstest::uuid(2));
  appstest::drain();
  QAbstractButton* uninstall = appstest::button(view->detail(), "Désinstaller");
  ASSERT_NE(uninstall, nullptr);
  uninstall->setFocus(Qt::TabFocusReason);
  QTest::keyClick(uninstall, Qt::Key_Space);
  QMessageBox* box = uitest::openMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(uitest::answer(box, QStringLiteral("Envoyer à la Corbeille")));
  uitest::settle();
  main.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main.window));
  statetest::waitFor([&] { return !store->removing(); });
  uitest::settle();
  QWidget* focused = main.window.focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused, view->list());
  EXPECT_TRUE(view->isAncestorOf(focused)) << focused->metaObject()->className();
  EXPECT_FALSE(main.root->sidebar()->isAncestorOf(focused));
}

}  // namespace
