// The keyboard: Tab walks the controls in reading order (columns read down
// one after the other, and read again in order once they stack), controls
// with parts are walked part by part, and the focused control gets the ring,
// seen in the picture, once the keyboard is used; Return, Enter and Space
// press every kind of button, and a toggle changes on Space only.
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/ColumnsRow.hpp"
#include "ui/foundation/ControlKeys.hpp"
#include "ui/foundation/FocusRing.hpp"
#include "ui/foundation/ReadingOrder.hpp"
#include "ui/foundation/RowList.hpp"
#include "ui/foundation/SectionList.hpp"
#include "ui/foundation/Switch.hpp"
#include "ui/support/Dialogs.hpp"
#include "ui/support/UiPictures.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

QPushButton* button(const QString& text, QWidget* parent = nullptr) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(text);
  return b;
}

QStringList names(const std::vector<QWidget*>& widgets) {
  QStringList out;
  for (const QWidget* w : widgets) out << w->objectName();
  return out;
}

// A painted list of three buttons in one widget.
class PartsList : public QWidget, public ui::FocusParts {
 public:
  PartsList() {
    setObjectName(QStringLiteral("list"));
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(90);
  }
  int focusPartCount() const override { return 3; }
  int focusPart() const override { return part_; }
  void setFocusPart(int index) override {
    part_ = index;
    ui::focusring::setPart(this, index >= 0 ? focusPartRect(index) : QRect());
  }
  QRect focusPartRect(int index) const override { return {10, 30 * index + 4, 60, 22}; }

 private:
  int part_ = -1;
};

// The window as it is drawn, kept shown and active (the picture helper of
// the other tests lays a window out anew).
QImage picture(QWidget* window) {
  QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  window->render(&image);
  return image;
}

void activate(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Tab from the window: the order the focus takes, in object names.
QStringList tabWalk(QWidget* root, int steps, bool forward = true) {
  QStringList out;
  for (int i = 0; i < steps; ++i) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : root;
    QTest::keyClick(target, forward ? Qt::Key_Tab : Qt::Key_Backtab);
    QWidget* now = QApplication::focusWidget();
    QString name = now != nullptr ? now->objectName() : QStringLiteral("-");
    if (auto* parts = dynamic_cast<ui::FocusParts*>(now)) name += QString::number(parts->focusPart());
    out << name;
  }
  return out;
}

// The root of a test window that walks its controls in reading order, as
// the main window does.
class FocusRoot : public QWidget {
 protected:
  bool focusNextPrevChild(bool next) override { return ui::readingorder::step(this, next); }
};

struct Page {
  std::unique_ptr<FocusRoot> root = std::make_unique<FocusRoot>();
  ui::ColumnsRow* columns = nullptr;

  // A title row (two buttons), then two columns side by side: the left
  // one with two buttons and the painted list, the right one with two
  // buttons; a last button under them. Built in a scrambled order, so the
  // order of creation is not the reading order.
  Page() {
    auto* column = new QVBoxLayout(root.get());
    auto* last = button(QStringLiteral("bas"));
    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->addWidget(button(QStringLiteral("d1")));
    rightColumn->addWidget(button(QStringLiteral("d2")));
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->addWidget(button(QStringLiteral("g1")));
    leftColumn->addWidget(new PartsList);
    leftColumn->addWidget(button(QStringLiteral("g2")));
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->addWidget(button(QStringLiteral("titre-droite")));
    titleRow->insertWidget(0, button(QStringLiteral("titre-gauche")));
    columns = new ui::ColumnsRow(12, false);
    columns->addColumn(left, 1, 300);
    columns->addColumn(right, 0, 300);
    column->addWidget(title);
    column->addWidget(columns);
    column->addWidget(last);
    column->addStretch(1);
    ui::focusring::watch(root.get());
  }
};

TEST(ReadingOrder, TabWalksColumnsDownOneAfterTheOtherAndFollowsTheStacking) {
  const struct {
    QSize size;
    bool stacked;
  } cases[] = {{QSize(900, 500), false}, {QSize(500, 700), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.width());
    Page page;
    page.root->resize(c.size);
    activate(page.root.get());
    EXPECT_EQ(page.columns->stacked(), c.stacked);
    // Side by side or stacked, the left column is read through first.
    EXPECT_EQ(names(ui::readingorder::controls(page.root.get())),
              (QStringList{"titre-gauche", "titre-droite", "g1", "list", "g2", "d1", "d2", "bas"}));
    // From the window's own first choice, Tab starts at the first control.
    EXPECT_EQ(tabWalk(page.root.get(), 11),
              (QStringList{"titre-gauche", "titre-droite", "g1", "list0", "list1", "list2", "g2", "d1", "d2", "bas",
                           "titre-gauche"}));
    EXPECT_EQ(tabWalk(page.root.get(), 5, false), (QStringList{"bas", "d2", "d1", "g2", "list2"}));
  }
}

TEST(ReadingOrder, StackedColumnsSitUnderEachOtherAtTheRowsWidth) {
  Page page;
  page.root->resize(500, 700);
  page.root->show();
  uitest::settle();
  ASSERT_TRUE(page.columns->stacked());
  const QList<QWidget*> kids = page.columns->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(kids.size(), 2);
  EXPECT_EQ(kids[0]->width(), page.columns->width());
  EXPECT_EQ(kids[1]->width(), page.columns->width());
  EXPECT_GT(kids[1]->y(), kids[0]->geometry().bottom());
  EXPECT_EQ(page.columns->height(), page.columns->heightForWidth(page.columns->width()));
  page.root->resize(900, 500);
  uitest::settle();
  ASSERT_FALSE(page.columns->stacked());
  EXPECT_EQ(kids[1]->width(), 300);
  EXPECT_EQ(kids[0]->geometry().right() + 12 + 1, kids[1]->x());
  EXPECT_LE(kids[1]->geometry().right(), page.columns->width());
}

// Whether the ring passes just outside `edge` (a rectangle of `w`) at the
// middle of its left side, in a picture of `window`.
bool ringLeftOf(const QImage& picture, QWidget* w, const QRect& edge, QWidget* window) {
  const QColor ring = ui::focusring::color();
  for (int out = 2; out <= 4; ++out) {
    const QColor c = picture.pixelColor(w->mapTo(window, QPoint(edge.left() - out, edge.center().y())));
    if (std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
        std::abs(c.blue() - ring.blue()) < 40)
      return true;
  }
  return false;
}

TEST(FocusRing, TheFocusedControlIsRingedOnceTheKeyboardIsUsed) {
  auto* content = new FocusRoot;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(14);
  auto* plain = button(QStringLiteral("Analyser"));
  auto* toggle = new ui::Switch(false);
  toggle->setObjectName(QStringLiteral("switch"));
  auto* list = new PartsList;
  column->addWidget(plain, 0, Qt::AlignLeft);
  column->addWidget(toggle, 0, Qt::AlignLeft);
  column->addWidget(list);
  auto window = uitest::window(content);
  ui::focusring::watch(window.get());
  const QSize size = uitest::kWindowSizes[0];
  window->resize(size);
  activate(window.get());

  // Where the ring passes for each control: around it, around the switch's
  // track, around the list's focused part.
  const struct {
    QWidget* control;
    int part;  // the part of the list to reach; -1 for the others
    QRect edge;
  } cases[] = {
      {plain, -1, plain->rect()},
      {toggle, -1, QRect(2, 2, 38, 22)},
      {list, 1, list->focusPartRect(1)},
  };

  // A click gives the focus but no ring.
  QTest::mouseClick(plain, Qt::LeftButton);
  ASSERT_TRUE(plain->hasFocus());
  EXPECT_FALSE(ui::focusring::shownOn(plain));
  EXPECT_FALSE(ringLeftOf(picture(window.get()), plain, plain->rect(), window.get()));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    if (c.control != plain) {
      EXPECT_FALSE(ringLeftOf(picture(window.get()), c.control, c.edge, window.get()))
          << "no ring before the focus comes";
    }
    // Tab until the control (and, for the list, its part) has the focus.
    auto reached = [&c] {
      if (!c.control->hasFocus()) return false;
      auto* parts = dynamic_cast<ui::FocusParts*>(c.control);
      return parts == nullptr || parts->focusPart() == c.part;
    };
    for (int i = 0; i < 8 && !(reached() && ui::focusring::shownOn(c.control)); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(reached());
    EXPECT_TRUE(ui::focusring::shownOn(c.control));
    const QImage shot = picture(window.get());
    EXPECT_TRUE(ringLeftOf(shot, c.control, c.edge, window.get()));
    // Away from the edge there is no ring.
    EXPECT_FALSE(ringLeftOf(shot, c.control, c.edge.translated(-8, 0), window.get()));
    shot.save(QStringLiteral("%1/focus-%2-1100x720.png").arg(uitest::picturesFolder(), c.control->objectName()));
  }

  // The next mouse press hides it.
  QTest::mouseClick(plain, Qt::LeftButton);
  EXPECT_FALSE(ui::focusring::shownOn(plain));
}

// Every kind of control the windows hold, each key that uses a control:
// what happens. Buttons press on Return, Enter and Space alike (once, also
// a dialog's push button, which Qt presses on Return itself); a toggle
// changes on Space and never on Return or Enter.
TEST(ControlKeys, EveryKindOfControlAnswersTheSameKeys) {
  ui::controlkeys::install();
  ui::controlkeys::install();  // once is enough; a second call changes nothing

  auto content = std::make_unique<FocusRoot>();
  auto* column = new QVBoxLayout(content.get());
  auto* big = new ui::BigButton(QStringLiteral("Analyser"), QColor(Qt::gray), false, true, {});
  auto* glass = ui::parts::glassButton(QStringLiteral("Voir dans Encombrement"), ui::theme::ControlSize::small);
  auto* flat = new QPushButton(QStringLiteral("Journal"));
  flat->setFlat(true);
  auto* row = new ui::SectionRow(Section::apps);
  auto* segments = new QButtonGroup(content.get());
  auto* segmentOn = new QPushButton(QStringLiteral("Gros fichiers"));
  auto* segment = new QPushButton(QStringLiteral("Doublons"));
  for (QPushButton* b : {segmentOn, segment}) {
    b->setCheckable(true);
    segments->addButton(b);
  }
  segmentOn->setChecked(true);
  auto* toggle = new ui::Switch(false);
  auto* box = new QCheckBox(QStringLiteral("Suppression définitive"));
  auto* tick = new ui::CheckBox;
  for (QWidget* w : std::initializer_list<QWidget*>{big, glass, flat, row, segmentOn, segment, toggle, box, tick}) {
    column->addWidget(w, 0, Qt::AlignLeft);
  }
  ui::focusring::watch(content.get());
  content->resize(uitest::kWindowSizes[0]);
  activate(content.get());

  auto dialog = std::make_unique<QDialog>();
  auto* inDialog = new QPushButton(QStringLiteral("Continuer"), dialog.get());
  auto* other = new QPushButton(QStringLiteral("Retour"), dialog.get());
  other->move(0, 40);

  enum Kind { button, toggles };
  const struct {
    const char* name;
    QAbstractButton* control;
    Kind kind;
  } controls[] = {
      {"large button", big, button},   {"glass button", glass, button}, {"flat button", flat, button},
      {"sidebar row", row, button},    {"segment", segment, button},    {"dialog button", inDialog, button},
      {"switch", toggle, toggles},     {"check box", box, toggles},     {"tick box", tick, toggles},
  };
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool togglesChange;
  } keys[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, false},
      {"Enter", Qt::Key_Enter, Qt::KeypadModifier, false},
      {"Space", Qt::Key_Space, Qt::NoModifier, true},
  };
  for (const auto& c : controls) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(c.name) + " + " + k.name);
      QWidget* window = c.control->window();
      if (!window->isActiveWindow()) activate(window);
      if (c.kind == button && c.control->isCheckable()) c.control->setChecked(false);  // a segment not chosen
      c.control->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(c.control->hasFocus());
      const bool wasOn = c.control->isChecked();
      QSignalSpy clicked(c.control, &QAbstractButton::clicked);
      QTest::keyClick(c.control, k.key, k.modifiers);
      if (c.kind == button) {
        EXPECT_EQ(clicked.count(), 1) << "pressed once";
      } else {
        EXPECT_EQ(c.control->isChecked() != wasOn, k.togglesChange);
      }
      EXPECT_EQ(ui::controlkeys::returnPresses(c.control), c.kind == button && c.control != inDialog);
      EXPECT_EQ(ui::controlkeys::isToggle(c.control), c.kind == toggles);
    }
  }
  // A segment chooses itself: it is one choice among others, not a toggle.
  EXPECT_TRUE(segment->isChecked());
  EXPECT_FALSE(segmentOn->isChecked());

  // A disabled button takes no key.
  big->setBusy(true);
  EXPECT_FALSE(ui::controlkeys::returnPresses(big));
}

// Only a control is ringed: the window's content holding the focus (as the
// window may give it when no control has it) has none, even once the
// keyboard is used.
TEST(FocusRing, AContainerHoldingTheFocusIsNotRinged) {
  auto outer = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(outer.get());
  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  auto* plain = button(QStringLiteral("Analyser"));
  inner->addWidget(plain);
  column->addWidget(content);
  ui::focusring::watch(outer.get());
  outer->resize(600, 400);
  activate(outer.get());
  content->setFocus();
  QTest::keyClick(content, Qt::Key_Shift);  // the keyboard is in use
  EXPECT_FALSE(ui::focusring::shownOn(content));
  EXPECT_FALSE(ringLeftOf(picture(outer.get()), content, content->rect(), outer.get()));
  plain->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ui::focusring::shownOn(plain));
}

// The ring stays on its control when a column scrolls it; Tab from a
// control the window focused by itself goes on to the next one (it starts
// at the first control, and does not stay there).
TEST(FocusRing, TheRingFollowsAScrolledControlAndTabLeavesTheWindowsOwnChoice) {
  auto root = std::make_unique<FocusRoot>();
  auto* column = new QVBoxLayout(root.get());
  auto* rows = new QWidget;
  auto* list = new QVBoxLayout(rows);
  // No room above the first row: its ring is drawn in the column itself,
  // not in the column's content.
  list->setContentsMargins(12, 0, 12, 0);
  std::vector<QPushButton*> buttons;
  for (int i = 0; i < 30; ++i) {
    buttons.push_back(button(QStringLiteral("ligne %1").arg(i)));
    list->addWidget(buttons.back());
  }
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setWidget(rows);
  area->setFixedHeight(200);
  column->addWidget(area);
  ui::focusring::watch(root.get());
  root->resize(400, 300);
  activate(root.get());

  // The window's own first choice is the first control itself: Tab rings
  // it, then goes on.
  buttons[0]->setFocus(Qt::ActiveWindowFocusReason);
  QTest::keyClick(buttons[0], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), buttons[0]);
  EXPECT_TRUE(ui::focusring::shownOn(buttons[0]));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), buttons[1]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), buttons[0]);

  // Scrolled a little, the first row keeps its ring around it.
  QPushButton* target = buttons[0];
  const QWidget* ring = nullptr;
  for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("focusRing"))) {
    if (w->isVisible()) ring = w;
  }
  ASSERT_NE(ring, nullptr);
  auto ringAround = [&] {
    const QRect around(ring->mapTo(root.get(), QPoint(0, 0)), ring->size());
    return around.center() == QRect(target->mapTo(root.get(), QPoint(0, 0)), target->size()).center();
  };
  EXPECT_TRUE(ringAround());
  area->verticalScrollBar()->setValue(8);
  uitest::settle();
  EXPECT_TRUE(ringAround()) << "the ring moved with the row";
  EXPECT_TRUE(ringLeftOf(picture(root.get()), target, target->rect(), root.get()));
}

}  // namespace
