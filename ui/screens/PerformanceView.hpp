#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class PerformanceView : public Screen {
  Q_OBJECT
 public:
  explicit PerformanceView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
