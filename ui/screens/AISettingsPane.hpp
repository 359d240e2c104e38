#pragma once
// The assistant's settings tab: the engine and the OpenRouter key, read
// from the stored settings each time the tab is made.
#include <QWidget>

#include "assistant/AISettings.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Store;

namespace ui {

class AISettingsPane : public QWidget {
  Q_OBJECT
 public:
  explicit AISettingsPane(Store& store, QWidget* parent = nullptr);

  // The view state and the user's actions, for tests.
  AIEngineKind engine() const { return engine_; }
  bool hasKey() const { return hasKey_; }
  void chooseEngine(AIEngineKind kind);
  void saveKey();

  QComboBox* engineMenu() const { return engineMenu_; }
  QLineEdit* keyField() const { return keyField_; }
  QPushButton* saveButton() const { return saveButton_; }

 private:
  void build();

  Store& store_;
  AIEngineKind engine_;
  QString key_;
  bool hasKey_ = false;

  QWidget* groups_ = nullptr;
  QComboBox* engineMenu_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QPushButton* saveButton_ = nullptr;
};

// The engine's name in the tab's menu.
QString engineMenuLabel(AIEngineKind kind);

}  // namespace ui
