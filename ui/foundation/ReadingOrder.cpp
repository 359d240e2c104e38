#include "ui/foundation/ReadingOrder.hpp"

#include "ui/foundation/FocusRing.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace ui::readingorder {

namespace {

bool isOverlay(const QWidget* w) { return w->property("ui_overlay").toBool(); }

// The children of a container in reading order. They are cut into bands
// from the top: a child that starts above the bottom of the band so far
// lies beside it and joins it. Each band is read from left to right.
std::vector<QWidget*> ordered(const QWidget* parent) {
  std::vector<QWidget*> kids;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || w->isWindow() || w->isHidden() || isOverlay(w) || w->size().isEmpty()) continue;
    kids.push_back(w);
  }
  std::stable_sort(kids.begin(), kids.end(), [](const QWidget* a, const QWidget* b) {
    const QRect ra = a->geometry(), rb = b->geometry();
    return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
  });
  std::size_t i = 0;
  while (i < kids.size()) {
    int bottom = kids[i]->geometry().bottom();
    std::size_t j = i + 1;
    // Two pixels of overlap at least: pieces that merely touch are one
    // above the other.
    while (j < kids.size() && kids[j]->geometry().top() + 1 < bottom) {
      bottom = std::max(bottom, kids[j]->geometry().bottom());
      ++j;
    }
    std::stable_sort(kids.begin() + static_cast<long>(i), kids.begin() + static_cast<long>(j),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
    i = j;
  }
  return kids;
}

// A checkable button of an exclusive group other than the chosen one: Tab
// stops once at the group (at its chosen button), the arrows move in it.
bool offInExclusiveGroup(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (b == nullptr || !b->isCheckable() || b->isChecked()) return false;
  const QButtonGroup* group = b->group();
  if (group != nullptr) return group->exclusive() && group->checkedButton() != nullptr;
  return false;
}

bool isControl(const QWidget* w) {
  if ((w->focusPolicy() & Qt::TabFocus) == 0 || !w->isEnabled() || w->focusProxy() != nullptr) return false;
  if (offInExclusiveGroup(w)) return false;
  // A scrolled column is read through, not stopped at.
  if (qobject_cast<const QScrollArea*>(w) != nullptr) return false;
  if (const auto* parts = dynamic_cast<const FocusParts*>(w)) return parts->focusPartCount() > 0;
  return true;
}

void collect(const QWidget* container, std::vector<QWidget*>& out) {
  for (QWidget* w : ordered(container)) {
    if (isControl(w)) {
      out.push_back(w);  // a control looks after its own insides
    } else {
      collect(w, out);
    }
  }
}

// The control in `list` that is `w` or holds it, or -1.
int indexOf(const std::vector<QWidget*>& list, const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget()) {
    const auto it = std::find(list.begin(), list.end(), w);
    if (it != list.end()) return static_cast<int>(it - list.begin());
  }
  return -1;
}

}  // namespace

std::vector<QWidget*> controls(QWidget* root) {
  std::vector<QWidget*> out;
  if (root != nullptr && !root->isHidden()) collect(root, out);
  return out;
}

void reveal(QWidget* widget, const QRect& part) {
  const QRect area = part.isValid() && !part.isEmpty() ? part : widget->rect();
  for (QWidget* a = widget->parentWidget(); a != nullptr; a = a->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(a);
    if (scroll == nullptr || scroll->widget() == nullptr || !scroll->widget()->isAncestorOf(widget)) continue;
    const QPoint centre = widget->mapTo(scroll->widget(), area.center());
    scroll->ensureVisible(centre.x(), centre.y(), area.width() / 2 + 12, area.height() / 2 + 12);
  }
}

bool step(QWidget* root, bool next) {
  const std::vector<QWidget*> list = controls(root);
  if (list.empty()) return false;
  const int n = static_cast<int>(list.size());
  QWidget* focused = QApplication::focusWidget();
  const int at = focused != nullptr && focusring::placedByUser(focused) ? indexOf(list, focused) : -1;

  if (at >= 0) {
    if (auto* parts = dynamic_cast<FocusParts*>(list[at])) {
      const int part = parts->focusPart() + (next ? 1 : -1);
      if (parts->focusPart() >= 0 && part >= 0 && part < parts->focusPartCount()) {
        parts->setFocusPart(part);
        reveal(list[at], parts->focusPartRect(part));
        return true;
      }
      parts->setFocusPart(-1);
    }
  }
  const int index = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  QWidget* target = list[index];
  QRect part;
  if (auto* parts = dynamic_cast<FocusParts*>(target)) {
    const int first = next ? 0 : parts->focusPartCount() - 1;
    parts->setFocusPart(first);
    part = parts->focusPartRect(first);
  }
  // Placed by the user even when the window had put the focus there first
  // (then no focus event comes, and the next Tab would start over).
  focusring::giveFocus(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  reveal(target, part);
  return true;
}

}  // namespace ui::readingorder
