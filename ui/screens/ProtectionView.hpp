#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class ProtectionView : public Screen {
  Q_OBJECT
 public:
  explicit ProtectionView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
