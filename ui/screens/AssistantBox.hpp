#pragma once
// Where the user questions the assistant: the last exchange with the
// proposed actions and the earlier exchanges folded under it, then the
// question bar (field, engine button, send button). Keeps no results of its
// own: everything comes from the state object.
#include "assistant/AISettings.hpp"
#include "assistant/Proposal.hpp"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class Store;

namespace ui {

class GlassSurface;
class Spinner;
class WrapLabel;

// A one-line field whose placeholder is cut with "…" when narrow.
class QuestionField : public QLineEdit {
  Q_OBJECT
 public:
  explicit QuestionField(const QString& placeholder, QWidget* parent = nullptr);
  QString fullPlaceholder() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString full_;
};

class AssistantBox : public QWidget {
  Q_OBJECT
 public:
  // `askRemoval` receives a folder-removal proposal to confirm;
  // `openEngineSettings` opens the engine settings under the button.
  AssistantBox(Store& store, std::function<void(const Proposal&)> askRemoval,
               std::function<void(QWidget* anchor)> openEngineSettings, QWidget* parent = nullptr);

  // Takes the typed text as it is, empties the field and asks it.
  void send();

  // The symbol of the engine button for an engine.
  static QString engineSymbol(AIEngineKind engine);

  QWidget* answerCard() const;
  QuestionField* field() const { return field_; }
  QPushButton* sendButton() const { return send_; }
  QPushButton* engineButton() const { return engine_; }
  QString engineSymbolShown() const { return engineSymbol_; }
  Spinner* spinner() const { return spinner_; }
  QLabel* questionLabel() const { return question_; }
  QLabel* answerLabel() const { return answer_; }
  const std::vector<QPushButton*>& proposalButtons() const { return proposals_; }
  QToolButton* earlierToggle() const { return earlierToggle_; }
  // The earlier exchanges listed (question labels), newest first.
  std::vector<QLabel*> earlierQuestions() const;

 private:
  void refreshExchanges();
  void refreshProposals();
  void refreshBar();
  void refreshEngine();

  Store& store_;
  std::function<void(const Proposal&)> askRemoval_;
  std::function<void(QWidget*)> openEngineSettings_;
  GlassSurface* card_;
  QLabel* question_;
  QLabel* answer_;
  QWidget* proposalRow_;
  std::vector<QPushButton*> proposals_;
  QToolButton* earlierToggle_;
  QWidget* earlier_;
  QuestionField* field_;
  Spinner* spinner_;
  QPushButton* engine_;
  QPushButton* send_;
  QString engineSymbol_;
};

}  // namespace ui
