#pragma once
// Content on glass: the card every screen lays its content on.
#include "ui/foundation/Glass.hpp"

class QVBoxLayout;

namespace ui {

// Content on glass: 18 of padding, full width, rounded rectangle of 22.
class Card : public GlassSurface {
  Q_OBJECT
 public:
  // An empty card; put the content into body()'s layout.
  explicit Card(QWidget* parent = nullptr);
  // A card around `content`.
  explicit Card(QWidget* content, QWidget* parent);
  QWidget* body() const { return body_; }
  QVBoxLayout* bodyLayout() const;

 private:
  QWidget* body_;
};

}  // namespace ui
