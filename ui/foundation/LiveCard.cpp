#include "ui/foundation/LiveCard.hpp"

namespace ui {

LiveCard::LiveCard(QWidget* parent) : QWidget(parent) {}

}  // namespace ui
