#include "ui/screens/SettingsView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Components.hpp"

#include <QVBoxLayout>

namespace ui {

SettingsView::SettingsView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new Header(Section::settings, QString(), this));
  column->addStretch(1);
}

}  // namespace ui
