// The whole window at its two sizes, the smallest one included: every
// section's screen, filled with long names, in the real root view (sidebar
// and detail column), through the layout audit, scrolled columns included.
// At the smallest size every section is still reachable in the sidebar.
#include "FilledWindow.hpp"

#include "ui/foundation/EdgeFade.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Sidebar.hpp"
#include "ui/screens/ScreenFactory.hpp"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using WindowSizes = filled::FilledWindow;

TEST_F(WindowSizes, EveryScreenFitsTheWindowFromItsSmallestSizeUp) {
  fill();
  load();
  ui::RootView root(*store, ui::screens::factory());
  for (Section section : sections::kAll) {
    SCOPED_TRACE(std::string(sections::rawValue(section)));
    store->setSection(section);
    uitest::settle();
    // What the screen does when it comes on screen (its own lists), without
    // the live window's timers.
    root.screen()->appeared();
    appstest::drain();
    for (const std::string& p : uitest::pictures(&root, "window", std::string(sections::rawValue(section))))
      ADD_FAILURE() << p;
    root.screen()->disappeared();
    appstest::drain();
  }
}

// At the smallest size the list of sections scrolls: the last section can
// be brought into view (and is, when it is the current one), while the
// parts under the list stay in place.
TEST_F(WindowSizes, EverySectionIsReachableAtTheSmallestSize) {
  load();
  ui::RootView root(*store, ui::screens::factory());
  const QSize smallest = uitest::kWindowSizes[1];
  uitest::render(&root, smallest);
  ui::SectionList* list = root.sidebar()->list();
  for (Section section : sections::kAll) {
    SCOPED_TRACE(std::string(sections::rawValue(section)));
    store->setSection(section);
    uitest::render(&root, smallest);
    const QRect row(list->row(section)->mapTo(list->viewport(), QPoint(0, 0)), list->row(section)->size());
    EXPECT_TRUE(list->viewport()->rect().contains(row)) << "the current row is in view";
  }
  // Every row has its full height: none is squeezed out of the list.
  for (Section section : sections::kAll) {
    EXPECT_EQ(list->row(section)->height(), list->row(section)->sizeHint().height());
  }

  // From the first section, the last row lies beyond the bottom edge, which
  // fades to say so; the wheel brings it into view.
  store->setSection(Section::smart);
  uitest::render(&root, smallest);
  auto inView = [list](Section s) {
    const QRect row(list->row(s)->mapTo(list->viewport(), QPoint(0, 0)), list->row(s)->size());
    return list->viewport()->rect().contains(row);
  };
  ASSERT_FALSE(inView(Section::settings)) << "the window is low enough for the list to scroll";
  const ui::EdgeFade* fade = list->fade();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->fadesBottom());
  EXPECT_FALSE(fade->fadesTop());
  // The wheel turned over the list (the rows pass it on to it).
  const QPoint over = list->viewport()->rect().center();
  QWheelEvent wheel(over, list->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120 * 6), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list->viewport(), &wheel);
  uitest::settle();
  EXPECT_TRUE(inView(Section::settings));
  EXPECT_FALSE(fade->fadesBottom());
  EXPECT_TRUE(fade->fadesTop());
  for (const std::string& p : uitest::pictures(&root, "window", "sidebar-scrolled")) ADD_FAILURE() << p;
}

}  // namespace
