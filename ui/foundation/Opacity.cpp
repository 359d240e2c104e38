/*
 * Sets and reads the opacity of a widget's effect, taking a disabled effect to mean fully opaque.
 */
#include "ui/foundation/Opacity.hpp"

#include <QGraphicsOpacityEffect>

namespace ui {

void setOpacity(QGraphicsOpacityEffect* effect, double opacity) {
  effect->setOpacity(opacity);
  effect->setEnabled(opacity < 1.0);
}

double opacityOf(const QGraphicsOpacityEffect* effect) { return effect->isEnabled() ? effect->opacity() : 1.0; }

}  // namespace ui
