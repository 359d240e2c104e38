#include "ui/support/LayoutAudit.hpp"

#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>

namespace uitest {
namespace {

constexpr double kSlack = 1.0;

std::string describe(const QWidget* w) {
  std::string out = w->metaObject()->className();
  if (!w->objectName().isEmpty()) out += " '" + w->objectName().toStdString() + "'";
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* b = qobject_cast<const ui::BigButton*>(w)) text = b->title();
  if (!text.isEmpty()) out += " \"" + text.left(60).toStdString() + "\"";
  return out;
}

bool isOverlay(const QWidget* w) { return w->property("ui_overlay").toBool(); }

// Inside a scrolled viewport: placed outside its parent on purpose.
bool scrolled(const QWidget* w) {
  for (const QWidget* a = w->parentWidget(); a != nullptr; a = a->parentWidget()) {
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget()); area && area->viewport() == a)
      return true;
  }
  return false;
}

void auditText(const QWidget* w, std::vector<std::string>& out) {
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return;
    const QFontMetricsF fm(label->font());
    const QRect box = label->contentsRect();
    if (label->wordWrap()) {
      if (label->heightForWidth(label->width()) > label->height() + kSlack)
        out.push_back(describe(w) + ": wrapped text taller than its label");
      return;
    }
    if (fm.height() > box.height() + kSlack) out.push_back(describe(w) + ": text cut at the top or bottom");
    if (qobject_cast<const ui::ElidedLabel*>(w) != nullptr) return;
    double widest = 0;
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
    const bool hasText = !button->text().isEmpty() || qobject_cast<const ui::BigButton*>(w) != nullptr;
    if (hasText && button->width() + kSlack < button->sizeHint().width())
      out.push_back(describe(w) + ": button narrower than its text");
  }
}

void auditTree(QWidget* window, QWidget* w, std::vector<std::string>& out) {
  const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
  if (w != window && !isOverlay(w) && !scrolled(w) && !w->size().isEmpty()) {
    if (!window->rect().adjusted(-1, -1, 1, 1).contains(inWindow))
      out.push_back(describe(w) + ": outside the window (" + std::to_string(inWindow.x()) + "," +
                    std::to_string(inWindow.y()) + " " + std::to_string(inWindow.width()) + "x" +
                    std::to_string(inWindow.height()) + ")");
    else if (w->parentWidget() != nullptr && !w->parentWidget()->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
      out.push_back(describe(w) + ": sticks out of " + describe(w->parentWidget()));
  }
  auditText(w, out);

  std::vector<QWidget*> children;
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (c == nullptr || c->isWindow() || !c->isVisibleTo(window)) continue;
    children.push_back(c);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (isOverlay(children[i])) continue;
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      if (isOverlay(children[j])) continue;
      const QRect both = children[i]->geometry().intersected(children[j]->geometry());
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
