#include "ui/screens/AISettingsPane.hpp"

#include "state/Store.hpp"

namespace ui {

AISettingsPane::AISettingsPane(Store& store, QWidget* parent) : QWidget(parent), store_(store) {}

}  // namespace ui
