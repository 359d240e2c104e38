#pragma once
// The heaviest processes of the last sample: the ten that use the most
// processor (or memory), the program's own process left out, each with a
// stop button that asks first. Refreshed with every published sample.
#include "monitor/ProcessMonitor.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/FigureText.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Layouts.hpp"

#include <QPointer>

#include <optional>
#include <vector>

#include <QMessageBox>
class QPushButton;
class Store;

namespace ui {

class ProcessRow;
class WrapRow;

class ProcessesCard : public Card {
  Q_OBJECT
 public:
  static constexpr std::size_t kListed = 10;

  // `screen` carries the stop confirmation.
  ProcessesCard(Store& store, QWidget* screen, QWidget* parent = nullptr);

  // The list shown: without `ownPid`, sorted largest first by processor
  // share or memory (stable: only a strictly greater value goes first),
  // the first ten.
  static std::vector<monitor::ProcInfo> heaviest(const std::vector<monitor::ProcInfo>& processes, bool byCPU,
                                                 std::int32_t ownPid);

  bool sortByCPU() const { return sortByCPU_; }
  void setSortByCPU(bool byCPU);
  const std::vector<monitor::ProcInfo>& listed() const { return listed_; }
  std::vector<ProcessRow*> rows() const;
  WrapRow* header() const { return header_; }
  // The process whose stop awaits the answer of the dialog.
  const std::optional<monitor::ProcInfo>& pendingStop() const { return pending_; }
  QMessageBox* stopDialog() const { return dialog_; }
  // Opens the stop confirmation for this process.
  void askStop(const monitor::ProcInfo& process);

 private:
  void refresh();

  Store& store_;
  QWidget* screen_;
  bool sortByCPU_ = true;
  std::vector<monitor::ProcInfo> listed_;
  std::vector<ProcessRow*> rows_;
  QPushButton* cpuSegment_;
  QPushButton* memorySegment_;
  WrapRow* header_;
  std::optional<monitor::ProcInfo> pending_;
  QPointer<QMessageBox> dialog_;
};

// One process: icon, name, "fond" when it is no application, processor
// share, memory and the stop button. The row is kept across refreshes and
// shows whichever process takes its place; a click on its stop button acts
// on the process the row showed when the button was pressed.
class ProcessRow : public QWidget {
  Q_OBJECT
 public:
  explicit ProcessRow(QWidget* parent = nullptr);
  void set(const monitor::ProcInfo& process);
  const monitor::ProcInfo& process() const { return process_; }
  // Neither the user's nor an application's: it cannot be stopped.
  static bool locked(const monitor::ProcInfo& process);
  QString iconName() const;  // "gearshape.2", or "app" for an application icon
  QString name() const;
  bool background() const;  // "fond" is shown
  QString cpuText() const;
  QColor cpuColor() const;
  QString memoryText() const;
  QPushButton* stopButton() const { return stop_; }

 signals:
  // The process the row showed when its stop button went down.
  void stopPressed(const monitor::ProcInfo& process);

 private:
  monitor::ProcInfo process_;
  QLabel* icon_;
  ElidedLabel* name_;
  QLabel* fond_;
  FigureLabel* cpu_;
  FigureLabel* memory_;
  QPushButton* stop_;
  void showLocked();
  QString iconName_;
  QColor cpuColor_;
  std::optional<monitor::ProcInfo> pressed_;
};

}  // namespace ui
