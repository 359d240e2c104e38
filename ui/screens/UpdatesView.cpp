#include "ui/screens/UpdatesView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Components.hpp"

#include <QVBoxLayout>

namespace ui {

UpdatesView::UpdatesView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new Header(Section::updates, QString(), this));
  column->addStretch(1);
}

}  // namespace ui
