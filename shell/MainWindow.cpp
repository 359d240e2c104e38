#include "shell/MainWindow.hpp"

#include "engine/DiskAccess.hpp"
#include "engine/Journal.hpp"
#include "shell/AboutDialog.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Labels.hpp"
#include "ui/foundation/RootView.hpp"
#include "ui/screens/ScreenFactory.hpp"

#include <nlohmann/json.hpp>
#include <QAction>
#include <QMenuBar>
#include <QShowEvent>
#include <QSysInfo>

MainWindow::MainWindow(Store& store, std::function<void()> quit, QWidget* parent)
    : QMainWindow(parent), store_(store) {
  setWindowTitle(QStringLiteral("Zelvan Clean"));
  root_ = new ui::RootView(store_, ui::screens::factory(), this);
  root_->setMinimumSize(kMinWidth, kMinHeight);
  root_->setLive(true);
  setCentralWidget(root_);
  resize(1100, 720 + menuBar()->sizeHint().height());

  applicationMenu_ = menuBar()->addMenu(QStringLiteral("Zelvan Clean"));
  QAction* about = applicationMenu_->addAction(QStringLiteral("À propos de Zelvan Clean"));
  about->setMenuRole(QAction::AboutRole);
  connect(about, &QAction::triggered, this, &MainWindow::showAbout);
  applicationMenu_->addSeparator();
  QAction* quitAction = applicationMenu_->addAction(QStringLiteral("Quitter Zelvan Clean"));
  quitAction->setMenuRole(QAction::QuitRole);
  quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Also from the first-run sheet and the About window.
  quitAction->setShortcutContext(Qt::ApplicationShortcut);
  connect(quitAction, &QAction::triggered, this, [quit = std::move(quit)] {
    if (quit) quit();
  });

  sectionsMenu_ = menuBar()->addMenu(QStringLiteral("Rubriques"));
  for (int position = 0; position < kMenuSections; ++position) {
    const Section section = sections::kAll[static_cast<std::size_t>(position)];
    QAction* action = sectionsMenu_->addAction(ui::escapeMnemonic(ui::qs(sections::title(section))));
    action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + position)));
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [this, section] { store_.setSection(section); });
  }

  // The desktop's settings shortcut; "Réglages" has no entry in "Rubriques".
  settingsAction_ = new QAction(this);
  settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settingsAction_->setShortcutContext(Qt::ApplicationShortcut);
  connect(settingsAction_, &QAction::triggered, this, [this] { store_.setSection(Section::settings); });
  addAction(settingsAction_);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window restored by the window manager sends a spontaneous event too;
  // only an actual show counts as an appearance.
  if (event->spontaneous()) return;
  Journal::log("app_launch", {{"macos", QSysInfo::prettyProductName().toStdString()},
                              {"disk_access", DiskAccess::granted()}});
  store_.watchDiskAccess();
}

void MainWindow::showAbout() {
  if (!about_) {
    about_ = new AboutDialog(this);
    about_->setAttribute(Qt::WA_DeleteOnClose);
  }
  about_->open();
  about_->raise();
  about_->activateWindow();
}
