/*
 * Walks a laid-out widget tree from the window down and collects a line of text for each misfit. A
 * widget is checked against its surroundings first, with other rules inside a scroll area, then
 * its own text is measured, then its visible children are compared in pairs and visited in turn.
 * The checks only read geometry, so the window must already have its final size and an activated
 * layout. Widgets marked as overlays are excused from the position and overlap checks, but not
 * from the text check.
 */
#include "ui/support/LayoutAudit.hpp"

#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>

namespace uitest {
namespace {

// Pixels of tolerance: font metrics are fractional while widget geometry is whole, so a difference
// of up to one pixel is no problem.
constexpr double kSlack = 1.0;

std::string describe(const QWidget* w) {
  std::string out = w->metaObject()->className();
  if (!w->objectName().isEmpty()) out += " '" + w->objectName().toStdString() + "'";
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  // Comes last so that a BigButton is named by its title, whatever the button text above gave.
  if (auto* b = qobject_cast<const ui::BigButton*>(w)) text = b->title();
  if (!text.isEmpty()) out += " \"" + text.left(60).toStdString() + "\"";
  return out;
}

// A widget without the property yields an invalid variant, which reads as false.
bool isOverlay(const QWidget* w) { return w->property("ui_overlay").toBool(); }

// The scroll area whose viewport holds `w`, or null.
const QAbstractScrollArea* scrolledIn(const QWidget* w) {
  // Starts at the parent, so a viewport does not count as scrolled by its own area; with nested
  // areas the innermost one is found.
  for (const QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget()) {
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget()); area && area->viewport() == a)
      return area;
  }
  return nullptr;
}

// A rectangle at (10, 20) of 300 by 40 reads "10,20 300x40".
std::string geometryText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Inside a scrolled column. The content itself lies beyond the viewport
// along the scrolling, but never across it: without a horizontal bar it is
// exactly as wide as the column. What it holds stays inside its parent.
void auditScrolled(const QWidget* w, const QAbstractScrollArea* area, std::vector<std::string>& out) {
  const QWidget* parent = w->parentWidget();
  if (parent == area->viewport()) {
    const QScrollBar* across = area->horizontalScrollBar();
    // With a horizontal bar that has somewhere to go, content wider than the column can be reached
    // and is allowed.
    if (across != nullptr && across->isVisibleTo(area) && across->maximum() > 0) return;
    const QRect column = area->viewport()->rect();
    // right() is the last pixel inside, so a column 300 wide ends at 299. Content at 0 that is 301
    // wide ends at 300 and passes; at 302 it is reported.
    if (w->x() < column.left() - kSlack || w->geometry().right() > column.right() + kSlack)
      out.push_back(describe(w) + ": scrolled content leaves its column (" + geometryText(w->geometry()) +
                    " in a column " + std::to_string(column.width()) + " wide)");
    return;
  }
  if (!parent->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
    out.push_back(describe(w) + ": sticks out of " + describe(parent) + " (" + geometryText(w->geometry()) + " in " +
                  std::to_string(parent->width()) + "x" + std::to_string(parent->height()) + ")");
}

// The kind of widget picks the rule, and the first kind that matches ends the check.
void auditText(const QWidget* w, std::vector<std::string>& out) {
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return;
    const QFontMetricsF fm(label->font());
    const QRect box = label->contentsRect();
    if (label->wordWrap()) {
      // Wrapped text is judged by the height it needs at the label's present width, since its
      // width adapts.
      if (label->heightForWidth(label->width()) > label->height() + kSlack)
        out.push_back(describe(w) + ": wrapped text taller than its label");
      return;
    }
    if (fm.height() > box.height() + kSlack) out.push_back(describe(w) + ": text cut at the top or bottom");
    // An ElidedLabel shortens its own text, so only its height is checked.
    if (qobject_cast<const ui::ElidedLabel*>(w) != nullptr) return;
    double widest = 0;
    // Lines broken by hand are measured one by one: with advances of 80, 120 and 95 the widest is
    // 120, which passes in a box 119 wide and is reported at 118.
    for (const QString& line : label->text().split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    if (widest > box.width() + kSlack) out.push_back(describe(w) + ": text wider than its label and not cut with …");
    return;
  }
  if (auto* figures = qobject_cast<const ui::FigureLabel*>(w)) {
    if (figures->sizeHint().width() > figures->contentsRect().width() + kSlack)
      out.push_back(describe(w) + ": figures wider than their label");
    return;
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    // A BigButton keeps its words in its title, so it counts as having text even when text() is
    // empty. Other buttons without text may be narrower than their hint.
    const bool hasText = !button->text().isEmpty() || qobject_cast<const ui::BigButton*>(w) != nullptr;
    if (hasText && button->width() + kSlack < button->sizeHint().width())
      out.push_back(describe(w) + ": button narrower than its text");
  }
}

void auditTree(QWidget* window, QWidget* w, std::vector<std::string>& out) {
  // mapTo needs the window to be an ancestor of the widget, which holds because the walk below
  // never enters a child that is a window itself.
  const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
  const QAbstractScrollArea* area = w != window ? scrolledIn(w) : nullptr;
  // Scrolled widgets may rightly lie outside the window, so they are only held to their column or
  // parent.
  if (w != window && !isOverlay(w) && area != nullptr && !w->size().isEmpty()) {
    auditScrolled(w, area, out);
  } else if (w != window && !isOverlay(w) && !w->size().isEmpty()) {
    if (!window->rect().adjusted(-1, -1, 1, 1).contains(inWindow))
      out.push_back(describe(w) + ": outside the window (" + geometryText(inWindow) + ")");
    else if (w->parentWidget() != nullptr && !w->parentWidget()->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
      out.push_back(describe(w) + ": sticks out of " + describe(w->parentWidget()));
  }
  auditText(w, out);

  std::vector<QWidget*> children;
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    // Child windows such as dialogs have their own coordinates and need an audit of their own.
    if (c == nullptr || c->isWindow() || !c->isVisibleTo(window)) continue;
    children.push_back(c);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (isOverlay(children[i])) continue;
    // Starting after i compares each pair once and no widget with itself. Siblings share their
    // parent's coordinates, so their geometries compare directly.
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      if (isOverlay(children[j])) continue;
      const QRect both = children[i]->geometry().intersected(children[j]->geometry());
      // Both sides must exceed the slack: a shared strip 1 wide and 40 high passes, a shared patch
      // of 2 by 2 is reported.
      if (both.width() > kSlack && both.height() > kSlack)
        out.push_back(describe(children[i]) + " overlaps " + describe(children[j]));
    }
  }
  for (QWidget* c : children) auditTree(window, c, out);
}

}  // namespace

std::vector<std::string> auditLayout(QWidget* window) {
  std::vector<std::string> out;
  auditTree(window, window, out);
  return out;
}

}  // namespace uitest
