/*
 * Builds and paints the popover where the engine, key and model are chosen. The constructor reads
 * the current settings and creates the fixed parts: title, radio buttons and note;
 * buildEngineContent remakes the part between them whenever the engine changes. User choices
 * update a member and go to the Store. Slow questions run through work::then, and their answers
 * are dropped if the control they were meant for has been replaced. Changes of height pass through
 * fit, whose resize leads to resizeEvent and place, which keep the popup on the screen.
 */
#include "ui/screens/AISettingsView.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "state/Store.hpp"
#include "state/Work.hpp"
#include "ui/foundation/Glass.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/TextLines.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/foundation/WidgetReplacement.hpp"

namespace ui {

namespace {

// UTF-8 text, hence the fromUtf8 where it is put in the menu.
constexpr const char* kAutomatic = "Automatique (le plus récent d'Anthropic)";

QLabel* captionLine(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = new WrapLabel(text, parent);
  label->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(label, color);
  return label;
}

// Writes alpha as 0 to 255, as QColor gives it: white with alpha 15 becomes "rgba(255, 255, 255,
// 15)".
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The edge of every control of the panel: light enough to read as a
// control against the glass, whatever the aurora behind it.
QColor controlEdge() {
  return theme::legible(theme::white(theme::kTertiary), theme::brightestSurface(), theme::kControlContrast);
}

// The radio buttons drawn with that edge: a ring when unticked, the ring
// filled with the accent and a white dot when ticked.
QString radioStyle() {
  const QString edge = rgba(controlEdge());
  const QString accent = rgba(theme::named(Named::blue));
  // The 12 px indicator plus 2 px of border on both sides makes 16 px, so a radius of 8 gives a
  // full circle; change these together. The short step from 0.42 to 0.52 softens the edge of the
  // white dot.
  return QStringLiteral(
             "QRadioButton { color: white; spacing: 8px; }"
             "QRadioButton::indicator { width: 12px; height: 12px; border: 2px solid %1; border-radius: 8px;"
             " background: transparent; }"
             "QRadioButton::indicator:checked { border-color: %2; background: qradialgradient(cx:0.5, cy:0.5,"
             " radius:0.5, fx:0.5, fy:0.5, stop:0 white, stop:0.42 white, stop:0.52 %2, stop:1 %2); }")
      .arg(edge, accent);
}

}  // namespace

QString engineChoiceLabel(AIEngineKind kind) {
  switch (kind) {
    case AIEngineKind::zelvan:
      return QStringLiteral("Zelvan IA (rien à configurer)");
    case AIEngineKind::apple:
      return QStringLiteral("IA d'Apple (sur ton Mac, gratuite et privée)");
    case AIEngineKind::openrouter:
      return QStringLiteral("Ma propre clé OpenRouter (utilisateurs avancés)");
  }
  return {};
}

// Created without a parent so that it can become a window of its own. The anchor is held through a
// QPointer, which turns null if the button is destroyed first.
AISettingsView::AISettingsView(Store& store, QWidget* anchor) : QWidget(nullptr), store_(store), anchor_(anchor) {
  Services& s = services();
  engine_ = s.aiEngine();
  hasKey_ = s.apiKey().has_value();
  model_ = s.aiModel();

  // Lets what lies behind show through outside the rounded corners that paintEvent draws.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* title = new ElidedLabel(QStringLiteral("IA de l'assistant"), Qt::ElideRight, this);
  title->setFont(theme::font(theme::TextStyle::headline));
  setTextColor(title, Qt::white);
  column->addWidget(title);

  radios_ = new QButtonGroup(this);
  auto* radioColumn = new QVBoxLayout;
  radioColumn->setSpacing(6);
  for (AIEngineKind kind : aiengine::kAllCases) {
    auto* radio = new QRadioButton(escapeMnemonic(engineChoiceLabel(kind)), this);
    radio->setFont(theme::font(theme::TextStyle::body));
    radio->setStyleSheet(radioStyle());
    radio->setChecked(kind == engine_);
    // The engine's value serves as the button's id, which idClicked hands back and chooseEngine
    // uses to find the button.
    radios_->addButton(radio, static_cast<int>(kind));
    radioColumn->addWidget(radio);
  }
  column->addLayout(radioColumn);
  // Only the user's clicks count as a change, not the initial value.
  connect(radios_, &QButtonGroup::idClicked, this, [this](int id) { chooseEngine(static_cast<AIEngineKind>(id)); });

  content_ = new QWidget(this);
  column->addWidget(content_);

  noteLabel_ = new WrapLabel(QString(), this);
  noteLabel_->setFont(theme::font(theme::TextStyle::caption));
  setTextColor(noteLabel_, theme::named(Named::green));
  noteLabel_->hide();
  column->addWidget(noteLabel_);

  // Comes after the note label is created, because it ends in showNote, which uses that label.
  buildEngineContent();
  // Set last: during the first build it keeps buildEngineContent from loading models and fit from
  // resizing. popup does both when the panel really opens.
  loadOnBuild_ = true;
}

// The order matters: the flags make this a popup and would hide it if it were already shown,
// adjustSize settles the size that place reads, and showing comes last so the panel appears in
// position. Since closing deletes the panel, it must be created with new and not used afterwards.
void AISettingsView::popup() {
  if (engine_ == AIEngineKind::openrouter) loadModels();
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);
  // A click on the anchor closes the popover instead of opening it again.
  setAttribute(Qt::WA_NoMouseReplay);
  adjustSize();
  place();
  show();
}

// For a 380 × 300 panel in a 1440 × 900 room at (0, 0), a 40 × 20 button at (100, 10) gives a left
// edge of 100 + 20 − 190 = −70, moved to 0, and a top of 36. With the button at y = 800 there are
// 74 pixels below and 794 above, so the panel ends at 793, six pixels clear of the button. The
// added and subtracted ones are there because QRect::bottom() and right() name the last pixel
// inside.
QRect AISettingsView::placement(const QRect& anchor, const QSize& size, const QRect& room) {
  constexpr int kGap = 6;
  QRect frame(QPoint(anchor.left() + anchor.width() / 2 - size.width() / 2, anchor.bottom() + 1 + kGap), size);
  const int roomBelow = room.bottom() - anchor.bottom() - kGap;
  const int roomAbove = anchor.top() - kGap - room.top();
  // Below the button when it fits there, above when it fits there, else on
  // the side with more room; always inside the screen's available area.
  if (size.height() > roomBelow && (size.height() <= roomAbove || roomAbove > roomBelow)) {
    frame.moveBottom(anchor.top() - 1 - kGap);
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. A panel larger than the room is thus aligned with its left or top edge and runs
  // over at the other side.
  frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
  frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
  return frame;
}

void AISettingsView::place() {
  // Inside another widget the position belongs to the parent, so nothing is moved.
  if (!isWindow()) return;
  QScreen* screen = anchor_ ? anchor_->screen() : this->screen();
  if (screen == nullptr) return;
  // Without an anchor, or once it has been destroyed, an empty rectangle at the centre of the
  // screen takes its place.
  const QRect anchorFrame = anchor_ ? QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size())
                                    : QRect(screen->availableGeometry().center(), QSize(0, 0));
  move(placement(anchorFrame, size(), screen->availableGeometry()).topLeft());
}

void AISettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content grows and shrinks with the engine, the note and the model
  // list: the panel is placed again each time, so it never leaves the screen.
  if (isVisible() && windowFlags().testFlag(Qt::Popup)) place();
}

// Does nothing while the constructor runs or when the panel is embedded. Otherwise a changed size
// triggers resizeEvent, which places the popup again.
void AISettingsView::fit() {
  if (loadOnBuild_ && isWindow()) adjustSize();
}

// The rim goes over the material and uses the same shape, so both follow one edge.
void AISettingsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const GlassShape shape = GlassShape::rounded(16);
  glass::paintMaterial(p, QRectF(rect()), ZGlass::regular(), shape);
  glass::paintRim(p, QRectF(rect()), shape);
}

void AISettingsView::buildEngineContent() {
  // Cleared before the old content goes, so that handlers and late answers find null instead of a
  // control of the previous engine. The OpenRouter branch is the one that fills them again.
  keyField_ = nullptr;
  saveButton_ = nullptr;
  modelMenu_ = nullptr;
  // The content is made anew for the engine shown.
  content_ = parts::replaceWidget(static_cast<QVBoxLayout*>(layout()), content_, new QWidget(this));
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  contentLayout_->setSpacing(12);
  Services& s = services();
  switch (engine_) {
    case AIEngineKind::zelvan:
      // The line is added only when no forms URL results; otherwise the layout stays empty and the
      // content is hidden further down.
      if (!AISettings::formsURL(s.makerBaseURL())) {
        contentLayout_->addWidget(
            captionLine(QStringLiteral("Pas encore en service : le serveur Zelvan n'est pas en ligne."),
                        theme::white(theme::kSecondary), content_));
      }
      break;
    case AIEngineKind::apple: {
      // Whether the model answers is asked of the model server by a worker
      // (up to half a second); the line shows once it has said.
      auto* line = captionLine(QString(), theme::named(Named::orange), content_);
      line->hide();
      contentLayout_->addWidget(line);
      // Two checks protect the late answer: the QPointer turns null once the label is deleted, and
      // the parent check catches a label whose content was replaced but still exists.
      QPointer<QLabel> guard = line;
      // The worker receives its own copy of the probe and touches no widget. A missing probe
      // counts as unavailable.
      work::then<bool>(
          work::shared(), work::Priority::user, this, [probe = s.onDeviceModelAvailable] { return probe && probe(); },
          [this, guard](bool available) {
            if (!guard || guard->parentWidget() != content_) return;  // the content was made anew
            guard->setText(available ? QStringLiteral("Gratuite, sans Internet : rien ne quitte ton Mac.")
                                     : QStringLiteral("Indisponible : active Apple Intelligence dans les Réglages."));
            setTextColor(guard, theme::named(available ? Named::green : Named::orange));
            guard->show();
            content_->show();
            fit();
          });
      break;
    }
    case AIEngineKind::openrouter: {
      contentLayout_->addWidget(captionLine(
          QStringLiteral("Plus intelligente. Les mesures de ton Mac (noms d'applis, tailles, dossiers) sont envoyées "
                         "au modèle choisi. Payant à l'usage sur ton compte OpenRouter."),
          theme::white(theme::kSecondary), content_));

      auto* keyRow = new QHBoxLayout;
      keyRow->setSpacing(8);
      keyField_ = new QLineEdit(content_);
      keyField_->setEchoMode(QLineEdit::Password);
      keyField_->setStyleSheet(parts::textFieldStyle() +
                               QStringLiteral("QLineEdit:!focus { border-color: %1; }").arg(rgba(controlEdge())));
      // Restores a key typed before the engine was switched. It happens before textChanged is
      // connected, so the button's state is set by hand below.
      keyField_->setText(key_);
      keyField_->setFixedHeight(theme::controlHeight(theme::ControlSize::regular) + 4);
      saveButton_ = new QPushButton(QStringLiteral("Enregistrer"), content_);
      saveButton_->setStyleSheet(zGlassButton() + QStringLiteral("QPushButton:enabled { border-color: %1; }")
                                                       .arg(rgba(controlEdge())));
      saveButton_->setEnabled(!key_.isEmpty());
      connect(keyField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        key_ = text;
        if (saveButton_) saveButton_->setEnabled(!text.isEmpty());
      });
      connect(saveButton_, &QPushButton::clicked, this, &AISettingsView::saveKey);
      keyRow->addWidget(keyField_, 1);
      keyRow->addWidget(saveButton_);
      contentLayout_->addLayout(keyRow);
      updatePlaceholder();

      auto* import = new QPushButton(QStringLiteral("Reprendre ma clé de Parlen"), content_);
      import->setFlat(true);
      import->setCursor(Qt::PointingHandCursor);
      import->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                           "text-align: left; padding: 0; }")
                                .arg(theme::link().name()));
      connect(import, &QPushButton::clicked, this, &AISettingsView::importKey);
      contentLayout_->addWidget(import, 0, Qt::AlignLeft);

      auto* modelRow = new QHBoxLayout;
      modelRow->setSpacing(10);
      auto* modelLabel = new QLabel(QStringLiteral("Modèle"), content_);
      modelLabel->setFont(theme::font(theme::TextStyle::body));
      setTextColor(modelLabel, Qt::white);
      modelMenu_ = new QComboBox(content_);
      modelMenu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      modelMenu_->setMinimumContentsLength(12);
      modelMenu_->setStyleSheet(
          QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 6px; padding: 2px 8px;"
                         " background: rgba(255, 255, 255, 15); color: white; }"
                         "QComboBox:focus { border-color: %2; }")
              .arg(rgba(controlEdge()), rgba(theme::named(Named::blue))));
      connect(modelMenu_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || !modelMenu_) return;
        chooseModel(modelMenu_->itemData(index).toString().toStdString());
      });
      modelRow->addWidget(modelLabel);
      modelRow->addWidget(modelMenu_, 1);
      contentLayout_->addLayout(modelRow);
      // Fills the menu at once from the models already known, so it is usable before the answer
      // arrives; at first that is the automatic row alone.
      fillModelMenu();
      // The list loads when the menu is shown: when the popover opens on
      // OpenRouter, or when the user switches to it.
      if (loadOnBuild_) loadModels();
      break;
    }
  }
  // Hiding an empty content also removes the layout spacing around it. The Apple line counts as an
  // item even while hidden, so that content stays visible.
  content_->setVisible(contentLayout_->count() > 0);
  // The note is not tied to an engine: a message from an earlier save or import stays visible
  // after switching.
  showNote();
}

void AISettingsView::loadModels() {
  // The list comes from the network: a worker asks, the answer lands here
  // only while this panel (and its menu) still exists.
  auto list = services().availableModels;
  if (!list) return;
  // Remembers which menu asked. If the user goes to another engine and back before the answer
  // arrives, modelMenu_ is a new control, the first answer is dropped and the second request fills
  // the new menu.
  QPointer<QComboBox> menu = modelMenu_;
  work::then<std::vector<std::string>>(
      work::shared(), work::Priority::user, this, [list] { return list(); },
      [this, menu](std::vector<std::string> models) {
        if (!menu || menu != modelMenu_) return;
        models_ = std::move(models);
        fillModelMenu();
      });
}

void AISettingsView::fillModelMenu() {
  if (!modelMenu_) return;
  // Clearing and refilling move the current row; the blocker keeps those moves from being
  // signalled as changes.
  QSignalBlocker block(modelMenu_);
  modelMenu_->clear();
  modelMenu_->addItem(QString::fromUtf8(kAutomatic), QString());
  for (const std::string& id : models_) modelMenu_->addItem(qs(id), qs(id));
  // A stored identifier the list does not offer selects no row.
  modelMenu_->setCurrentIndex(modelMenu_->findData(qs(model_)));
}

void AISettingsView::chooseEngine(AIEngineKind kind) {
  // Ticks the matching button for calls that did not come from a click, and does so before the
  // early return so that the radios agree with the engine in any case.
  if (QAbstractButton* radio = radios_->button(static_cast<int>(kind))) {
    QSignalBlocker block(radios_);
    radio->setChecked(true);
  }
  if (kind == engine_) return;
  // Set before the content is rebuilt, since buildEngineContent chooses its controls by this
  // member.
  engine_ = kind;
  store_.setAIEngine(kind);
  buildEngineContent();
  fit();
}

// An identifier missing from the menu clears the selection, as findData returns −1, but is still
// stored. Choosing the current model again writes nothing.
void AISettingsView::chooseModel(const std::string& model) {
  if (modelMenu_) {
    QSignalBlocker block(modelMenu_);
    modelMenu_->setCurrentIndex(modelMenu_->findData(qs(model)));
  }
  if (model == model_) return;
  model_ = model;
  store_.setAIModel(model);
}

// Updates the existing controls in place instead of rebuilding them. The typed key is dropped even
// when saving fails, and the failure text then becomes the note.
void AISettingsView::saveKey() {
  if (key_.isEmpty()) return;
  Services& s = services();
  const std::optional<std::string> failure = store_.setApiKey(key_.toStdString());
  key_.clear();
  // If the field held text, clearing it fires textChanged, which in turn disables the save button.
  if (keyField_) keyField_->clear();
  // Asked again rather than assumed: after a failed save, a key stored earlier still counts.
  hasKey_ = s.apiKey().has_value();
  note_ = failure ? qs(*failure) : QStringLiteral("Clé enregistrée dans le trousseau.");
  updatePlaceholder();
  showNote();
}

// Leaves typed text alone. The key's presence is read again whatever the outcome, so a failed
// import does not hide a key already stored.
void AISettingsView::importKey() {
  Services& s = services();
  const bool found = store_.importFromParlen();
  note_ = found ? QStringLiteral("Clé reprise depuis Parlen.")
                : QStringLiteral("Aucune clé OpenRouter trouvée dans Parlen.");
  hasKey_ = s.apiKey().has_value();
  updatePlaceholder();
  showNote();
}

// The placeholder is how the panel shows that a key is stored, since the field itself holds only
// newly typed text. Call it after every change of hasKey_.
void AISettingsView::updatePlaceholder() {
  if (!keyField_) return;
  keyField_->setPlaceholderText(hasKey_ ? QStringLiteral("Clé enregistrée (••••)")
                                        : QStringLiteral("Clé OpenRouter (sk-or-…)"));
}

// Without a note the label is hidden, so it takes no room. The final fit adapts the panel's height
// either way.
void AISettingsView::showNote() {
  noteLabel_->setText(note_.value_or(QString()));
  noteLabel_->setVisible(note_.has_value());
  fit();
}

}  // namespace ui
