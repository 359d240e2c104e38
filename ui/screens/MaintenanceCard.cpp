/*
 * Lists the maintenance tasks supplied by the services hook, one row each, and lets a single one
 * run at a time in the whole program. A click records the task's id in a shared object, then
 * starts the work through the store. Each change of that record is signalled, and a card redraws
 * its buttons from it. The end of the run clears the record, which brings the buttons back.
 */
#include "ui/screens/MaintenanceCard.hpp"

#include "state/Store.hpp"
#include "ui/foundation/Buttons.hpp"
#include "ui/foundation/Card.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/Services.hpp"
#include "ui/foundation/SymbolWidgets.hpp"
#include "ui/foundation/TextLines.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

using theme::TextStyle;

namespace {

// The run under way and who to tell when it changes; lives as long as the
// application object, on the GUI thread.
class MaintenanceRun : public QObject {
  Q_OBJECT
 public:
  // Created on the first call, which must come once the application object exists, since that
  // becomes its parent. The QPointer turns null if the object is deleted, so a stale address is
  // not returned.
  static MaintenanceRun& shared() {
    static QPointer<MaintenanceRun> instance;
    if (!instance) instance = new MaintenanceRun(QCoreApplication::instance());
    return *instance;
  }
  std::optional<std::string> task;
  // The value is stored before the signal, so slots that read `task` see the new state.
  void set(std::optional<std::string> value) {
    task = std::move(value);
    emit changed();
  }

 signals:
  void changed();

 private:
  using QObject::QObject;
};

}  // namespace

MaintenanceCard::MaintenanceCard(Store& store, QWidget* parent) : Card(parent), store_(store) {
  // An unset hook leaves the table empty, and the card then shows its title and sentence without
  // rows.
  if (services().maintenanceTasks) tasks_ = services().maintenanceTasks();
  QVBoxLayout* column = bodyLayout();
  column->setSpacing(10);
  column->addWidget(parts::line(QStringLiteral("Entretien"), theme::font(TextStyle::headline)));
  column->addWidget(parts::sentence(QStringLiteral("macOS te demande ton mot de passe pour chaque tâche."),
                                    theme::font(TextStyle::caption), theme::white(theme::kSecondary)));
  for (const monitor::MaintenanceTask& task : tasks_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = parts::symbolLabel(qs(task.icon), 18, theme::named(Named::pink), nullptr, 22);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(parts::line(qs(task.title), theme::font(TextStyle::callout)));
    texts->addWidget(parts::sentence(qs(task.detail), theme::font(TextStyle::caption), theme::white(theme::kSecondary)));
    row->addLayout(texts, 1);
    auto* button = parts::glassButton(QStringLiteral("Lancer"), theme::ControlSize::small);
    button->setMinimumWidth(64);
    // The lambda keeps its own copy of the task, because the loop's reference is gone by the time
    // of a click.
    connect(button, &QPushButton::clicked, this, [this, task] { run(task); });
    row->addWidget(button, 0, Qt::AlignTop);
    // Filled in the order of tasks_: sync() relies on button i belonging to task i.
    buttons_.push_back(button);
    column->addLayout(row);
  }
  connect(&MaintenanceRun::shared(), &MaintenanceRun::changed, this, &MaintenanceCard::sync);
  // A run may already be under way, and its start will not be signalled again.
  sync();
}

std::optional<std::string> MaintenanceCard::running() { return MaintenanceRun::shared().task; }

void MaintenanceCard::run(const monitor::MaintenanceTask& task) {
  MaintenanceRun& shared = MaintenanceRun::shared();
  if (shared.task) return;
  // Recorded before the work starts, so that `done` cannot clear the record before it is set.
  shared.set(task.id);
  // The run outlives the card when the screen is left: the value is cleared
  // by the program-wide object, whatever the outcome.
  const auto done = [] { MaintenanceRun::shared().set(std::nullopt); };
  // A cancelled future skips then(), hence the second handler. The shared object as context keeps
  // both alive without the card.
  store_.runMaintenance(task).then(&shared, done).onCanceled(&shared, done);
}

void MaintenanceCard::sync() {
  const std::optional<std::string>& now = MaintenanceRun::shared().task;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // With tasks A, B and C and B running, B shows "…", A and C keep "Lancer", and all three are
    // disabled.
    const bool mine = now && *now == tasks_[i].id;
    buttons_[i]->setText(mine ? QStringLiteral("…") : QStringLiteral("Lancer"));
    buttons_[i]->setEnabled(!now);
  }
}

}  // namespace ui

#include "MaintenanceCard.moc"
