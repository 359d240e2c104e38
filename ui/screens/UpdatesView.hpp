#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class UpdatesView : public Screen {
  Q_OBJECT
 public:
  explicit UpdatesView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
