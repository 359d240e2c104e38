#include "ui/screens/HistoryView.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Components.hpp"

#include <QVBoxLayout>

namespace ui {

HistoryView::HistoryView(Store& store, QWidget* parent) : Screen(parent), store_(store) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new Header(Section::history, QString(), this));
  column->addStretch(1);
}

}  // namespace ui
