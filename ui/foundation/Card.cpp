/*
 * Builds a glass surface around a fresh body widget whose vertical layout holds the content, at
 * its own size in the top left corner.
 */
#include "ui/foundation/Card.hpp"

#include <QVBoxLayout>

namespace ui {

Card::Card(QWidget* parent) : Card(nullptr, parent) {}

Card::Card(QWidget* content, QWidget* parent)
    : GlassSurface(new QWidget, ZGlass::regular(), GlassShape::rounded(22), parent) {
  body_ = this->content();
  body_->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(0);
  if (content != nullptr) layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
  // Full width, as tall as the content.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// The cast relies on the constructor's QVBoxLayout staying the body's layout.
QVBoxLayout* Card::bodyLayout() const { return static_cast<QVBoxLayout*>(body_->layout()); }

}  // namespace ui
