#pragma once
// The main window's content: the aurora behind everything, the glass sidebar
// and the detail column (the update banner, then the current section's
// screen), the toast capsule and the first-run sheet.
#include "ui/foundation/Screen.hpp"

#include <QPointer>
#include <QWidget>

class Store;

namespace ui {

class AuroraBackground;
class Sidebar;
class TopBanners;

class RootView : public QWidget {
  Q_OBJECT
 public:
  RootView(Store& store, ScreenFactory factory, QWidget* parent = nullptr);
  ~RootView() override;

  // A live root view is the one in the main window: its screens are told
  // when they appear and disappear, the aurora moves and the first-run sheet
  // may open. A root view that is not live (the default) only draws what the
  // state object holds, for pictures.
  void setLive(bool live);
  bool live() const { return live_; }

  Screen* screen() const { return screen_; }
  Sidebar* sidebar() const { return sidebar_; }
  AuroraBackground* aurora() const { return aurora_; }
  TopBanners* banners() const { return banners_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showSection();

  Store& store_;
  ScreenFactory factory_;
  bool live_ = false;
  AuroraBackground* aurora_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  TopBanners* banners_ = nullptr;
  QWidget* detail_ = nullptr;
  QPointer<Screen> screen_;
};

}  // namespace ui
