#include "ui/foundation/DiskGauge.hpp"

#include "state/Store.hpp"

namespace ui {

DiskGauge::DiskGauge(Store& store, QWidget* parent) : QWidget(parent), store_(store) {}

}  // namespace ui
