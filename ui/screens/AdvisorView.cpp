#include "ui/screens/AdvisorView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Components.hpp"

#include <QVBoxLayout>

namespace ui {

AdvisorView::AdvisorView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new Header(Section::advisor, QString(), this));
  column->addStretch(1);
}

}  // namespace ui
