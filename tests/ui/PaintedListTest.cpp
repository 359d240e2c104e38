// The painted list: rows of their own heights drawn by one widget in a
// scroll area, only those in view; ticks and unfolding kept across scrolling
// and refreshes; Tab walking the parts of the rows, Space clicking one.
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/PaintedList.hpp"
#include "ui/foundation/ReadingOrder.hpp"
#include "ui/foundation/RowList.hpp"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kClosed = 40;
constexpr int kOpen = 40 + 60;
constexpr int kSpacing = 10;

// Rows with a tick box on the left and an unfold button on the right; an
// unfolded row is taller. What it paints is written down.
class Rows : public ui::RowList {
 public:
  struct Item {
    bool ticked = false;
    bool open = false;
  };

  explicit Rows(int count) : RowList(kClosed, kSpacing), items(static_cast<std::size_t>(count)) { rowsChanged(); }
  int rowCount() const override { return static_cast<int>(items.size()); }
  int heightOf(int row) const override { return items[static_cast<std::size_t>(row)].open ? kOpen : kClosed; }
  static QRect tick() { return {6, 12, 16, 16}; }
  QRect unfold() const { return {width() - 30, 10, 24, 20}; }
  std::vector<ui::RowPart> partsOf(int) const override { return {{tick()}, {unfold()}}; }
  void clickRow(int row, QPoint at) override {
    Item& item = items[static_cast<std::size_t>(row)];
    if (tick().contains(at)) item.ticked = !item.ticked;
    if (unfold().contains(at)) {
      item.open = !item.open;
      rowsChanged();
    }
    updateRow(row);
  }
  std::vector<Item> items;
  std::set<int> painted;

 protected:
  void paintRow(QPainter& painter, const QRect& rect, int row, bool) override {
    painted.insert(row);
    painter.fillRect(rect, Qt::darkGray);
  }
};

class Root : public QWidget {
 protected:
  bool focusNextPrevChild(bool next) override { return ui::readingorder::step(this, next); }
};

struct Fixture {
  std::unique_ptr<Root> root = std::make_unique<Root>();
  Rows* rows = new Rows(1000);
  ui::PaintedList* list = new ui::PaintedList(rows, 10);
  QPushButton* before = new QPushButton(QStringLiteral("avant"));

  Fixture() {
    auto* column = new QVBoxLayout(root.get());
    column->addWidget(before);
    column->addWidget(list, 1);
    root->resize(400, 330);
    root->show();
    settle();
  }
  QScrollBar* bar() const { return list->area()->verticalScrollBar(); }
  int viewHeight() const { return list->area()->viewport()->height(); }
  // Paints what is shown now; the rows painted, in order.
  std::set<int> paint() {
    rows->painted.clear();
    root->repaint();
    return rows->painted;
  }
  // The rows that lie in view at the scroll value.
  std::set<int> inView() const {
    std::set<int> out;
    const QRect view(0, bar()->value(), rows->width(), viewHeight());
    for (int row = 0; row < rows->rowCount(); ++row) {
      if (rows->rowRect(row).intersects(view)) out.insert(row);
    }
    return out;
  }
  void click(int row, const QRect& part) {
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, part.center() + rows->rowRect(row).topLeft());
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
};

TEST(PaintedList, PaintsOnlyTheRowsInView) {
  Fixture f;
  // Some rows of their own height on the way.
  for (int row : {1, 300, 998}) f.rows->items[static_cast<std::size_t>(row)].open = true;
  f.rows->rowsChanged();
  Fixture::settle();
  ASSERT_GT(f.viewHeight(), 100);
  EXPECT_TRUE(f.rows->findChildren<QWidget*>().empty()) << "no row is a widget";
  const int max = f.bar()->maximum();
  EXPECT_EQ(max, 997 * kClosed + 3 * kOpen + 999 * kSpacing - f.viewHeight());
  for (int value : {0, 45, 300 * (kClosed + kSpacing) + 5, max / 2, max}) {
    f.bar()->setValue(value);
    Fixture::settle();
    const std::set<int> painted = f.paint();
    EXPECT_EQ(painted, f.inView()) << value;
    EXPECT_LE(painted.size(), 9u) << value;
    EXPECT_EQ(f.rows->lastPainted(), std::make_pair(*painted.begin(), *painted.rbegin())) << value;
  }
}

TEST(PaintedList, RowAtFollowsRowsOfTheirOwnHeights) {
  Fixture f;
  f.rows->items[2].open = true;
  f.rows->rowsChanged();
  const int step = kClosed + kSpacing;
  const struct {
    QPoint at;
    int row;
  } cases[] = {
      {{5, 0}, 0},
      {{5, kClosed - 1}, 0},
      {{5, kClosed + 2}, -1},  // between two rows
      {{5, 2 * step + kOpen - 1}, 2},
      {{5, 2 * step + kOpen + kSpacing}, 3},
      {{5, 999 * step + kOpen - kClosed + 5}, 999},
      {{5, 1000 * step + kOpen}, -1},  // below the last
      {{-1, 5}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(f.rows->rowAt(c.at), c.row) << c.at.y();
  EXPECT_EQ(f.rows->height(), 999 * step + kOpen - kClosed + kClosed);
}

TEST(PaintedList, TicksAndUnfoldingSurviveScrollingAndRefreshes) {
  Fixture f;
  f.click(3, Rows::tick());
  f.click(5, f.rows->unfold());
  Fixture::settle();
  EXPECT_TRUE(f.rows->items[3].ticked);
  ASSERT_TRUE(f.rows->items[5].open);
  // The rows under the unfolded one moved down; a click finds them there.
  EXPECT_EQ(f.rows->rowRect(6).top(), 6 * (kClosed + kSpacing) + kOpen - kClosed);
  f.click(6, Rows::tick());
  EXPECT_TRUE(f.rows->items[6].ticked);
  EXPECT_FALSE(f.rows->items[5].ticked);

  f.bar()->setValue(f.bar()->maximum());
  Fixture::settle();
  f.click(990, Rows::tick());
  const int place = f.bar()->value();
  // A refresh of the same rows keeps the place.
  f.rows->rowsChanged();
  Fixture::settle();
  EXPECT_EQ(f.bar()->value(), place);
  EXPECT_TRUE(f.rows->items[990].ticked);
  f.bar()->setValue(0);
  Fixture::settle();
  EXPECT_EQ(f.paint().count(5), 1u);
  EXPECT_TRUE(f.rows->items[3].ticked);
  EXPECT_TRUE(f.rows->items[5].open);
  EXPECT_TRUE(f.rows->items[6].ticked);
}

TEST(PaintedList, TabWalksThePartsRowByRowAndScrollsThemIntoView) {
  Fixture f;
  ui::focusring::watch(f.root.get());
  f.root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.root.get()));
  f.root->setFocus();
  QTest::keyClick(f.root.get(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f.before);
  QTest::keyClick(f.before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f.rows) << QApplication::focusWidget()->metaObject()->className();
  const struct {
    int tabs;  // more presses of Tab
    int part;
  } cases[] = {{0, 0}, {1, 1}, {1, 2}, {40, 42}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(f.rows->focusPart(), c.part);
    // The part lies in view.
    const QRect part = f.rows->focusPartRect(c.part);
    EXPECT_GE(part.top(), f.bar()->value()) << c.part;
    EXPECT_LE(part.bottom(), f.bar()->value() + f.viewHeight()) << c.part;
  }
  // Part 42 is the tick box of row 21: Space ticks it; Backtab and Space
  // unfold row 20.
  QTest::keyClick(f.rows, Qt::Key_Space);
  EXPECT_TRUE(f.rows->items[21].ticked);
  QTest::keyClick(f.rows, Qt::Key_Backtab);
  ASSERT_EQ(f.rows->focusPart(), 41);
  QTest::keyClick(f.rows, Qt::Key_Space);
  EXPECT_TRUE(f.rows->items[20].open);
  EXPECT_EQ(f.rows->focusPart(), 41) << "the ring stays on its part";
}

}  // namespace
