#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class AdvisorView : public Screen {
  Q_OBJECT
 public:
  explicit AdvisorView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
