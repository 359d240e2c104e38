#pragma once
#include "ui/foundation/Screen.hpp"

class Store;

namespace ui {

class HistoryView : public Screen {
  Q_OBJECT
 public:
  explicit HistoryView(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
