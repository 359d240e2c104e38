#pragma once
// One shared minute ticker for the texts that say how long ago something
// happened ("mesuré il y a 3 minutes"). A widget follows it with a refresh
// function; the refresh runs once a minute while the widget is visible, and
// once when it is shown again. The ticker's timer runs only while at least
// one follower is visible.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui {

class MinuteTicker : public QObject {
  Q_OBJECT
 public:
  static MinuteTicker& shared();

  // `widget` shows a relative date that `refresh` writes again. The
  // following ends with the widget.
  void follow(QWidget* widget, std::function<void()> refresh);

  // Whether the timer runs (some follower is visible).
  bool running() const { return timer_.isActive(); }
  // The number of widgets following.
  int followers() const { return static_cast<int>(followers_.size()); }
  // One minute passes: every visible follower refreshes.
  void tick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MinuteTicker();
  void sync();

  struct Follower {
    QPointer<QWidget> widget;
    std::function<void()> refresh;
  };
  std::vector<Follower> followers_;
  QTimer timer_;
};

}  // namespace ui
