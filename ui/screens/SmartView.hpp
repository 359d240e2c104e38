#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class SmartView : public Screen {
  Q_OBJECT
 public:
  explicit SmartView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
