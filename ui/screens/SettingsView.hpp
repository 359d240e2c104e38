#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class SettingsView : public Screen {
  Q_OBJECT
 public:
  explicit SettingsView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
