#include "ui/foundation/AutomationCard.hpp"

namespace ui {

AutomationCard::AutomationCard(QWidget* parent) : QWidget(parent) {}

}  // namespace ui
