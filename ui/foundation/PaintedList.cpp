#include "ui/foundation/PaintedList.hpp"

#include "ui/foundation/RowList.hpp"
#include "ui/foundation/ScrollAreas.hpp"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui {

PaintedList::PaintedList(RowList* rows, int rightRoom, QWidget* parent) : QWidget(parent), rows_(rows) {
  area_ = transparentScrollArea(nullptr, this);
  // The viewport stays where it is while the rows scroll: the picture under
  // it is cut once for every row.
  auto* viewport = new GlassSurface(nullptr, ZGlass{ZGlass::Variant::identity, std::nullopt, false},
                                    GlassShape::rounded(0));
  area_->setViewport(viewport);
  viewport->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, rightRoom, 0);
  column->setSpacing(0);
  column->addWidget(rows_);
  column->addStretch(1);
  setScrollContent(area_, content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area_);
}

void PaintedList::scrollToTop() { area_->verticalScrollBar()->setValue(0); }

namespace rows {

void paintGlass(QPainter& painter, const QWidget* widget, const QRectF& rect, const GlassShape& shape) {
  const GlassSurface* surface = nullptr;
  for (const QWidget* w = widget->parentWidget(); w != nullptr && surface == nullptr; w = w->parentWidget()) {
    surface = qobject_cast<const GlassSurface*>(w);
  }
  if (surface == nullptr || surface->backdrop().isNull()) {
    glass::paintMaterial(painter, rect, ZGlass::regular(), shape);
    return;
  }
  const QRect cut(widget->mapTo(surface, rect.topLeft().toPoint()), rect.size().toSize());
  const QImage under = surface->backdrop().copy(cut);
  glass::paintMaterial(painter, rect, ZGlass::regular(), shape, &under);
}

}  // namespace rows
}  // namespace ui
