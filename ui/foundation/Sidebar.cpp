#include "ui/foundation/Sidebar.hpp"

#include "state/Store.hpp"

namespace ui {

Sidebar::Sidebar(Store& store, QWidget* parent) : QWidget(parent), store_(store) { setFixedWidth(236); }

}  // namespace ui
