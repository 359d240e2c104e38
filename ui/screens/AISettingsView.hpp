#pragma once
// The assistant's engine settings as a popover of the engine button: the
// engine, whether it can work here, and for OpenRouter the key, the import
// from Parlen and the model. Each opening reads the stored settings afresh.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "assistant/AISettings.hpp"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Store;

namespace ui {

class WrapLabel;

class AISettingsView : public QWidget {
  Q_OBJECT
 public:
  // Width of the panel.
  static constexpr int kWidth = 380;

  // `anchor` is the button the popover hangs from (may be null).
  AISettingsView(Store& store, QWidget* anchor = nullptr);

  // Opens as a popup under (or above) the anchor, closed by a click outside
  // it or on the anchor; deletes itself when closed. Loads the model list
  // when OpenRouter is the engine shown.
  void popup();

  // Where a panel of `size` goes for a button at `anchor` (global
  // coordinates) on a screen whose available area is `room`: below the
  // button, above it when there is no room below, never outside `room`.
  static QRect placement(const QRect& anchor, const QSize& size, const QRect& room);

  // The view state, for tests.
  AIEngineKind engine() const { return engine_; }
  bool hasKey() const { return hasKey_; }
  const std::optional<QString>& note() const { return note_; }
  const std::vector<std::string>& models() const { return models_; }
  const std::string& model() const { return model_; }

  // The user's choices, as the controls make them.
  void chooseEngine(AIEngineKind kind);
  void chooseModel(const std::string& model);
  void saveKey();
  void importKey();

  // The controls (null when the chosen engine shows none).
  QLineEdit* keyField() const { return keyField_; }
  QPushButton* saveButton() const { return saveButton_; }
  QComboBox* modelMenu() const { return modelMenu_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void fit();
  void buildEngineContent();
  void loadModels();
  void fillModelMenu();
  void showNote();
  void updatePlaceholder();

  Store& store_;
  QPointer<QWidget> anchor_;
  AIEngineKind engine_;
  QString key_;
  bool hasKey_ = false;
  std::vector<std::string> models_;
  std::string model_;
  std::optional<QString> note_;
  bool loadOnBuild_ = false;  // false while the constructor builds

  QButtonGroup* radios_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  WrapLabel* noteLabel_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QComboBox* modelMenu_ = nullptr;
};

// The label of an engine in the popover's radio group.
QString engineChoiceLabel(AIEngineKind kind);

}  // namespace ui
