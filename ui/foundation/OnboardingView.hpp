#pragma once
// The first-run sheet: two steps (disk access, then the assistant). While it
// is open it reads the disk-access grant every 1.5 s, so a grant made in the
// system settings shows without a click. "Commencer" on the last step closes
// it; whoever opened it records the onboarding as done when it finishes.
#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {

class OnboardingDots;

class OnboardingView : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kSteps = 2;
  static constexpr int kPollMilliseconds = 1500;

  explicit OnboardingView(QWidget* parent = nullptr);

  int step() const { return step_; }
  bool diskGranted() const { return disk_; }
  // Reads the grant again (the timer's tick).
  void refreshDiskAccess();
  const QTimer& diskTimer() const { return timer_; }

  // What the sheet shows (tests).
  QString counterText() const;
  QPushButton* backButton() const { return back_; }
  QPushButton* forwardButton() const { return forward_; }
  QPushButton* openSettingButton() const { return request_; }
  QWidget* grantedLabel() const { return granted_; }
  // The width of step i's dot as last drawn, and whether it is teal.
  double dotWidth(int i) const;
  bool dotFilled(int i) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void goTo(int step);
  void forward();
  void showGrant();
  QWidget* diskStep();
  QWidget* aiStep();

  int step_ = 0;
  bool disk_ = false;
  QTimer timer_;
  OnboardingDots* dots_ = nullptr;
  QLabel* counter_ = nullptr;
  QStackedWidget* steps_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QPushButton* request_ = nullptr;
  QWidget* granted_ = nullptr;
};

}  // namespace ui
