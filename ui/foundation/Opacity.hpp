#pragma once
// A widget drawn at an opacity through a QGraphicsOpacityEffect.
class QGraphicsOpacityEffect;

namespace ui {

// Draws a widget at an opacity through its effect. The effect is switched
// off at full opacity (Qt 6.4 then leaves the widget out of render()).
void setOpacity(QGraphicsOpacityEffect* effect, double opacity);
// The opacity a widget is drawn at through such an effect.
double opacityOf(const QGraphicsOpacityEffect* effect);

}  // namespace ui
