/*
 * Centres a wrapping sentence in the room the widget is given: the label centres its own text
 * across, and equal stretches above and below centre it in height.
 */
#include "ui/foundation/EmptyHint.hpp"

#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Theme.hpp"

#include <QVBoxLayout>

namespace ui {

EmptyHint::EmptyHint(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = new WrapLabel(text, this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(theme::font(theme::TextStyle::body));
  setTextColor(label_, theme::white(0.6));
  layout->addStretch(1);
  layout->addWidget(label_);
  layout->addStretch(1);
  // Claims the spare room in both directions; the stretches have nothing to share without it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace ui
