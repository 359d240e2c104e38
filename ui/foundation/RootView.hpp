#pragma once
// The main window's content: the aurora behind everything, the glass sidebar
// and the detail column (the update banner, then the current section's
// screen), the toast capsule and the first-run sheet.
#include "assistant/Section.hpp"
#include "ui/foundation/Screen.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include <vector>

class Store;

namespace ui {

class AuroraBackground;
struct GlassBackdrop;
class GlassSurface;
class OnboardingView;
class Sidebar;
class ToastCapsule;
class TopBanners;

class RootView : public QWidget {
  Q_OBJECT
 public:
  RootView(Store& store, ScreenFactory factory, QWidget* parent = nullptr);
  ~RootView() override;

  // A live root view is the one in the main window: its screens are told
  // when they appear and disappear, the sidebar samples the system, the
  // first-run sheet may open and the updater starts. A root view that is
  // not live (the default) only draws what the state object holds, for
  // pictures.
  void setLive(bool live);
  bool live() const { return live_; }

  Screen* screen() const { return screen_; }
  Sidebar* sidebar() const { return sidebar_; }
  AuroraBackground* aurora() const { return aurora_; }
  TopBanners* banners() const { return banners_; }
  ToastCapsule* toast() const { return toast_; }
  // The first-run sheet while it is open. It opens once the window is on
  // screen, as a window of its own above it; until it closes, a veil over
  // the window's content sends clicks and keys to the sheet (the menu bar
  // stays free).
  OnboardingView* onboarding() const;
  QWidget* sheetVeil() const { return veil_; }
  // Raises the open sheet and gives it the keyboard.
  void bringOnboardingForward();

  // Hands every glass surface lying on the aurora the blurred aurora under
  // it. Done before each frame of the live window and before a picture is
  // painted; callers rarely need it.
  void refreshBackdrops();
  // Lays cached layers over what lies on the aurora (see layers::arrange).
  // Done before each frame of the live window, and soon after a window for
  // pictures is shown, resized or changes section.
  void arrangeLayers();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab walk the sidebar and the screen in reading order.
  bool focusNextPrevChild(bool next) override;

 private:
  void showSection();
  // The keyboard focus when the section changes to `next`.
  void keepKeyboard(Section next);
  void crossFade(const QPixmap& picture, const QRect& where);
  void appeared();
  void updatePresence(bool visible);
  void openOnboardingIfDue();
  void presentOnboarding();
  void onboardingClosed();
  void watchWindow();
  void arrangeLayersSoon();
  std::vector<GlassSurface*> surfacesOnAurora() const;

  Store& store_;
  ScreenFactory factory_;
  bool live_ = false;
  Section section_;
  AuroraBackground* aurora_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  TopBanners* banners_ = nullptr;
  QWidget* detail_ = nullptr;
  ToastCapsule* toast_ = nullptr;
  QPointer<Screen> screen_;
  bool screenOn_ = false;  // the screen has been told it appeared
  QPointer<OnboardingView> onboarding_;
  QPointer<QWidget> veil_;
  bool sheetDue_ = false;  // opens at the window's next exposure
  bool quitting_ = false;  // the application closes its windows to quit
  QPointer<QWidget> watchedWindow_;
  QPointer<QWindow> watchedHandle_;

  // The aurora at an eighth of its size as last drawn, and blurred.
  QImage auroraSmall_;
  std::shared_ptr<const GlassBackdrop> backdrop_;
  unsigned long long generation_ = 0;
  bool arrangeDue_ = false;
};

}  // namespace ui
