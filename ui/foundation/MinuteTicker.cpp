/*
 * Runs the refresh functions of visible widgets from one shared timer. Following a widget records
 * its function and watches it being shown, hidden and destroyed; those events and the minute tick
 * lead to sync(), which drops dead widgets and starts or stops the timer.
 */
#include "ui/foundation/MinuteTicker.hpp"

#include <QEvent>

#include <algorithm>

namespace ui {

namespace {
constexpr int kMinuteMs = 60'000;
}

MinuteTicker& MinuteTicker::shared() {
  // Made at first use and never deleted, so no destructor runs at exit while widgets may still
  // reach it.
  static MinuteTicker* ticker = new MinuteTicker;
  return *ticker;
}

MinuteTicker::MinuteTicker() {
  timer_.setInterval(kMinuteMs);
  connect(&timer_, &QTimer::timeout, this, &MinuteTicker::tick);
}

void MinuteTicker::follow(QWidget* widget, std::function<void()> refresh) {
  if (widget == nullptr || !refresh) return;
  followers_.push_back({widget, std::move(refresh)});
  widget->installEventFilter(this);
  connect(widget, &QObject::destroyed, this, [this] {
    std::erase_if(followers_, [](const Follower& f) { return f.widget.isNull(); });
    sync();
  });
  sync();
}

void MinuteTicker::tick() {
  // A refresh may rebuild what follows; walk a copy.
  const std::vector<Follower> now = followers_;
  for (const Follower& f : now) {
    // The pointer is tested at each step because an earlier refresh in this walk may have deleted
    // the widget.
    if (f.widget && f.widget->isVisible()) f.refresh();
  }
  sync();
}

bool MinuteTicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    // Shown again after a while: the text catches up at once.
    for (const Follower& f : std::vector<Follower>(followers_)) {
      if (f.widget == watched) f.refresh();
    }
    sync();
  } else if (event->type() == QEvent::Hide) {
    // The widget counts as visible until its hiding is done.
    QMetaObject::invokeMethod(this, &MinuteTicker::sync, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void MinuteTicker::sync() {
  std::erase_if(followers_, [](const Follower& f) { return f.widget.isNull(); });
  const bool anyVisible =
      std::any_of(followers_.begin(), followers_.end(), [](const Follower& f) { return f.widget->isVisible(); });
  // A running timer is not started again: that would put off the minute already under way.
  if (anyVisible && !timer_.isActive()) {
    timer_.start();
  } else if (!anyVisible) {
    timer_.stop();
  }
}

}  // namespace ui
