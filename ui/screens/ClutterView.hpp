#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class ClutterView : public Screen {
  Q_OBJECT
 public:
  explicit ClutterView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
