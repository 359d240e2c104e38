#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class PrivacyView : public Screen {
  Q_OBJECT
 public:
  explicit PrivacyView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
