/*
 * Builds see-through vertical scroll areas and fits content into them. Content passes through
 * setScrollContent() whether it is given at once or later, so its background ends up off either
 * way. The card list and the aligned holder keep the same strip free on the right.
 */
#include "ui/foundation/ScrollAreas.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui {

void glassScrollBar(QScrollBar* bar) {
  // Styled on the bar alone: a sheet on its area would restyle the content.
  bar->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 4px; min-height: 28px; }"
      "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 110); }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the view; with the horizontal bar off, anything wider is cut.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  glassScrollBar(area->verticalScrollBar());
  if (content != nullptr) setScrollContent(area, content);
  return area;
}

void setScrollContent(QScrollArea* area, QWidget* content) {
  content->setAttribute(Qt::WA_TranslucentBackground);
  // The area now owns the content and deletes what it held before.
  area->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget() turns it on
}

QScrollArea* cardList(QWidget* parent, QVBoxLayout*& cards) {
  auto* content = new QWidget;
  cards = new QVBoxLayout(content);
  cards->setContentsMargins(0, 0, kScrollRoom, 0);
  cards->setSpacing(10);
  // Cards have to be inserted before this stretch; one appended after it would be pushed to the
  // bottom.
  cards->addStretch(1);
  return transparentScrollArea(content, parent);
}

QWidget* alignedWithList(QWidget* widget, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, kScrollRoom, 0);
  row->setSpacing(0);
  row->addWidget(widget);
  return holder;
}

}  // namespace ui
