#pragma once
// The main window: the root view of the interface, the application menu
// and the "Rubriques" menu that jumps to the first nine sections.
#include "shell/AboutDialog.hpp"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class Store;


namespace ui {
class RootView;
}

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The content is never laid out smaller than this.
  static constexpr int kMinWidth = 940;
  static constexpr int kMinHeight = 620;
  // Sections offered by "Rubriques", with Ctrl+1 … Ctrl+9.
  static constexpr int kMenuSections = 9;

  // `quit` is the application's one orderly quit.
  MainWindow(Store& store, std::function<void()> quit, QWidget* parent = nullptr);

  ui::RootView* rootView() const { return root_; }
  QMenu* applicationMenu() const { return applicationMenu_; }
  QMenu* sectionsMenu() const { return sectionsMenu_; }
  // Ctrl+, : the settings section, from anywhere in the window.
  QAction* settingsAction() const { return settingsAction_; }

  // Opens the About window (one at a time) and brings it to the front.
  void showAbout();
  AboutDialog* about() const { return about_; }

 protected:
  // Each time the window is shown: "app_launch", then the disk access watch.
  void showEvent(QShowEvent* event) override;

 private:
  Store& store_;
  ui::RootView* root_ = nullptr;
  QMenu* applicationMenu_ = nullptr;
  QMenu* sectionsMenu_ = nullptr;
  QAction* settingsAction_ = nullptr;
  QPointer<AboutDialog> about_;
};
