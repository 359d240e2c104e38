#include "ui/foundation/WidgetReplacement.hpp"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace ui {

void discardLater(QWidget* widget) {
  if (widget == nullptr) return;
  // Hidden first, so leaving its parent neither shows it as a window nor
  // leaves the focus in it; leaving the parent takes it out of the layouts.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

namespace parts {

QWidget* replaceWidget(QBoxLayout* layout, QWidget* old, QWidget* fresh) {
  // The old widget may hold the control whose signal asked for the change:
  // it leaves at once and is deleted once back in the event loop.
  QLayoutItem* place = old != nullptr ? layout->replaceWidget(old, fresh) : nullptr;
  if (place != nullptr) {
    delete place;
  } else {
    layout->addWidget(fresh);
  }
  discardLater(old);
  return fresh;
}

QWidget* swapContent(QBoxLayout* layout, QWidget* old, QWidget* fresh) {
  int scrolled = 0;
  if (auto* area = qobject_cast<QScrollArea*>(old)) scrolled = area->verticalScrollBar()->value();
  replaceWidget(layout, old, fresh);
  layout->setStretchFactor(fresh, 1);
  if (auto* area = qobject_cast<QScrollArea*>(fresh); area != nullptr && scrolled > 0) {
    // The new list has its height once laid out.
    QPointer<QScrollArea> guard = area;
    QMetaObject::invokeMethod(
        area,
        [guard, scrolled] {
          if (guard) guard->verticalScrollBar()->setValue(scrolled);
        },
        Qt::QueuedConnection);
  }
  return fresh;
}

}  // namespace parts
}  // namespace ui
