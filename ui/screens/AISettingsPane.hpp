#pragma once
// The assistant's settings tab: the engine, the model and the OpenRouter key.
#include <QWidget>

class Store;

namespace ui {

class AISettingsPane : public QWidget {
  Q_OBJECT
 public:
  explicit AISettingsPane(Store& store, QWidget* parent = nullptr);

 private:
  Store& store_;
};

}  // namespace ui
