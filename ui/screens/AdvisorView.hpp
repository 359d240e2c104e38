#pragma once
// The advisor's last report: the summary with the profile and the trend,
// the advice with one-click actions and "Ignorer", what is kept because it
// is used; the assistant box under it and the button that starts a new
// analysis. Nothing starts when the screen is shown.
#include "assistant/Advisor.hpp"
#include "assistant/Proposal.hpp"
#include "ui/foundation/Screen.hpp"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include <QMessageBox>
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Store;

namespace ui {

class AssistantBox;
class BigButton;
class ConfirmModifier;

class AdvisorView : public Screen {
  Q_OBJECT
 public:
  enum class State { introduction, analysing, report };

  explicit AdvisorView(Store& store, QWidget* parent = nullptr);

  // The state shown for a report and the busy flag: the summary alone decides.
  static State stateFor(const AdvisorReport& report, bool advising);
  State state() const { return state_; }

  // The removal confirmation of folders advised: "<n> dossiers (<size>)
  // partent à la Corbeille : <paths>."; empty for any other action.
  static QString deleteMessage(const std::optional<Advice>& advice);
  // The removal confirmation of a proposed folder.
  static QString proposalMessage(const std::optional<Proposal>& proposal);

  // What a press on an advice's button does (asks first where it must).
  void press(const Advice& advice);
  void ignore(const Advice& advice);
  // A folder-removal proposal of the assistant box, to confirm.
  void askProposal(const Proposal& proposal);

  BigButton* analyseButton() const { return analyse_; }
  AssistantBox* assistantBox() const { return box_; }
  const std::optional<Advice>& pendingAdvice() const { return pendingAdvice_; }
  const std::optional<Proposal>& pendingProposal() const { return pendingProposal_; }
  QMessageBox* dialog() const;
  // The action and "Ignorer" buttons of each advice row, in report order
  // (the action button is null for the action "none").
  struct AdviceButtons {
    QPushButton* action = nullptr;
    QPushButton* ignore = nullptr;
  };
  const std::vector<AdviceButtons>& adviceButtons() const { return adviceButtons_; }
  QWidget* reportContent() const { return reportContent_; }

 private:
  // The confirming button of `confirm`'s open dialog waits while a removal
  // runs.
  void waitForRemovals(ConfirmModifier* confirm);
  void refresh();
  void rebuildReport();

  Store& store_;
  State state_ = State::introduction;
  QStackedWidget* states_;
  QScrollArea* reportScroll_;
  QWidget* reportContent_ = nullptr;
  AssistantBox* box_;
  BigButton* analyse_;
  ConfirmModifier* adviceConfirm_;
  ConfirmModifier* proposalConfirm_;
  QPointer<QMessageBox> asked_;
  std::optional<Advice> pendingAdvice_;
  std::optional<Proposal> pendingProposal_;
  std::vector<AdviceButtons> adviceButtons_;
};

// Opens the assistant's engine settings under `anchor`. The engine
// settings popover is wired here.
void openEngineSettings(Store& store, QWidget* anchor);

}  // namespace ui
