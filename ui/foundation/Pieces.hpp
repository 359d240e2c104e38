#pragma once
// Small pieces the screens share: the thin line between rows, a scroll area
// that lets the window show through, and the confirmation of an action
// that is not a removal.
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMessageBox;
class QPainter;
class QPointF;
class QScrollArea;

namespace ui {

// A one-pixel line in white at `alpha`, as wide as its room.
QWidget* divider(QWidget* parent, double alpha = 0.1);

// A vertical scroll area with no frame, fill or horizontal bar, and a thin
// bar of its own, around `content`, which takes the area's width.
QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent = nullptr);

// A window-modal message box opened without a nested loop: `title` as its
// plain-text headline, `message` under it, the button `confirm` and
// "Annuler" (the default and Escape button). The confirming button runs
// `action` once. `icon` names an optional symbol drawn in orange.
QMessageBox* askFirst(QWidget* over, const QString& title, const QString& message, const QString& confirm,
                      std::function<void()> action, const QString& icon = {});

// Takes `widget` off the screen now and deletes it once back in the event
// loop: hidden, then out of its parent (and so of the parent's layout and
// child lists), then deleted later. For a widget that may hold the control
// whose signal is being handled: Qt goes on using that control after the
// slot returns (a menu emits the chosen text after the chosen row).
void discardLater(QWidget* widget);

// The twelve spokes of the busy indicator around `centre`, the newest at
// `step` brightest, the older ones fading.
inline constexpr int kSpinnerSteps = 12;
void drawSpinner(QPainter& painter, const QPointF& centre, double radius, int step);

// The busy indicator as a widget of `size` × `size`, turning while shown
// (still under reduced motion).
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace ui
