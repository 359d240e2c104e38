#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class StorageView : public Screen {
  Q_OBJECT
 public:
  explicit StorageView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
