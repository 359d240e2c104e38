#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class AppsView : public Screen {
  Q_OBJECT
 public:
  explicit AppsView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
