#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class CleanupView : public Screen {
  Q_OBJECT
 public:
  explicit CleanupView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
