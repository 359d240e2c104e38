/*
 * Shows the engine menu and, for OpenRouter, a field to enter the key. The constructor reads the
 * engine and the presence of a key from the services table, then build creates the groups.
 * chooseEngine and saveKey write through the Store and call build again, which replaces the groups
 * as a whole rather than updating them. What must outlive a rebuild is therefore kept in members:
 * engine_, hasKey_ and the typed text in key_.
 */
#include "ui/screens/AISettingsPane.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/Store.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/Settings.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/WidgetReplacement.hpp"

namespace ui {

QString engineMenuLabel(AIEngineKind kind) {
  switch (kind) {
    case AIEngineKind::zelvan:
      return QStringLiteral("Zelvan IA");
    case AIEngineKind::apple:
      return QStringLiteral("IA d'Apple");
    case AIEngineKind::openrouter:
      return QStringLiteral("Ma clé OpenRouter");
  }
  return {};
}

// The store is kept by reference and has to outlive the pane.
AISettingsPane::AISettingsPane(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  Services& s = services();
  // A table without the assistant's entries (a pane shown beside others in
  // a test) reads as the default engine with no key.
  engine_ = s.aiEngine ? s.aiEngine() : AIEngineKind::zelvan;
  // Just the presence of a key is remembered; the stored key itself is not put in the field.
  hasKey_ = s.apiKey && s.apiKey().has_value();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  groups_ = new QWidget(this);
  column->addWidget(groups_);
  // The stretch takes the spare height, so the groups stay at the top.
  column->addStretch(1);
  build();
}

// Relies on the constructor having installed a QVBoxLayout and groups_. It also runs from inside
// the signals of the menu and the button that it replaces, so code added after a call to it must
// not use the earlier controls.
void AISettingsPane::build() {
  // The groups follow the engine: made anew for each one.
  groups_ = parts::replaceWidget(static_cast<QVBoxLayout*>(layout()), groups_, new QWidget(this));
  auto* column = new QVBoxLayout(groups_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  engineMenu_ = new QComboBox;
  engineMenu_->setFixedWidth(200);
  // The engine travels as item data, so the choice does not depend on the order of the rows.
  for (AIEngineKind kind : aiengine::kAllCases) engineMenu_->addItem(engineMenuLabel(kind), static_cast<int>(kind));
  engineMenu_->setCurrentIndex(engineMenu_->findData(static_cast<int>(engine_)));
  // Only the user's choice counts as a change, not the initial value.
  connect(engineMenu_, &QComboBox::activated, this,
          [this](int index) { chooseEngine(static_cast<AIEngineKind>(engineMenu_->itemData(index).toInt())); });

  auto* assistant = new SettingsGroup(QStringLiteral("Assistant"), std::nullopt, nullptr, groups_);
  assistant->addRow(
      new SettingRow(QStringLiteral("IA utilisée"), std::nullopt, QStringLiteral("brain.head.profile"), engineMenu_));
  if (engine_ != AIEngineKind::zelvan) {
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31);"));
    assistant->addRow(divider);
    auto* line = new WrapLabel(engine_ == AIEngineKind::apple
                                   ? QStringLiteral("Gratuite et sans Internet : rien ne quitte ton Mac.")
                                   : QStringLiteral("Payée à l'usage sur ton compte OpenRouter. Les mesures de ton "
                                                    "Mac sont envoyées au modèle choisi."));
    line->setFont(theme::font(12));
    setTextColor(line, theme::white(0.7));
    assistant->addRow(line);
  }
  column->addWidget(assistant);

  // Cleared on every rebuild, so that with the other engines the accessors return null instead of
  // controls from the replaced groups.
  keyField_ = nullptr;
  saveButton_ = nullptr;
  if (engine_ == AIEngineKind::openrouter) {
    auto* control = new QWidget;
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    keyField_ = new QLineEdit(control);
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setStyleSheet(parts::textFieldStyle());
    keyField_->setFixedWidth(200);
    keyField_->setPlaceholderText(QStringLiteral("sk-or-…"));
    // Puts back a key typed but not yet saved: switching to another engine and back keeps it. The
    // text is set before the signal is connected, so the button's state is set separately below.
    keyField_->setText(key_);
    saveButton_ = new QPushButton(QStringLiteral("Enregistrer"), control);
    setButtonTint(saveButton_, theme::named(Named::teal));
    saveButton_->setEnabled(!key_.isEmpty());
    connect(keyField_, &QLineEdit::textChanged, this, [this](const QString& text) {
      key_ = text;
      if (saveButton_) saveButton_->setEnabled(!text.isEmpty());
    });
    connect(saveButton_, &QPushButton::clicked, this, &AISettingsPane::saveKey);
    row->addWidget(keyField_);
    row->addWidget(saveButton_);
    auto* key = new SettingsGroup(QStringLiteral("Ma clé"), std::nullopt, nullptr, groups_);
    key->addRow(new SettingRow(QStringLiteral("Clé OpenRouter"),
                               hasKey_ ? QStringLiteral("Enregistrée dans le trousseau") : QStringLiteral("Aucune clé"),
                               QStringLiteral("key"), control));
    column->addWidget(key);
  }
}

void AISettingsPane::chooseEngine(AIEngineKind kind) {
  // Choosing the current engine again neither writes to the store nor rebuilds the groups.
  if (kind == engine_) return;
  // Must change before build, which picks the menu row and the groups from it.
  engine_ = kind;
  store_.setAIEngine(kind);
  build();
}

// The typed key is dropped whether or not saving succeeded, and before build, which would
// otherwise copy it into the new field. After a failure the user has to enter it again.
void AISettingsPane::saveKey() {
  if (key_.isEmpty()) return;
  Services& s = services();
  const std::optional<std::string> failure = store_.setApiKey(key_.toStdString());
  key_.clear();
  // The detail says what the key store holds now, not what was asked.
  hasKey_ = s.apiKey().has_value();
  if (failure) store_.show(*failure);
  build();
}

}  // namespace ui
