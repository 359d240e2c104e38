#pragma once
// The message capsule at the bottom of the main window: the state object's
// toast on glass, centred on the whole window 22 px above its bottom edge,
// sliding in from the bottom and out again with a 0.4 s spring. It takes no
// input: clicks go to whatever lies under it. A long message wraps to at
// most three lines within the window, the last one cut with "…".
#include "ui/foundation/Motion.hpp"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace ui {

class ToastCapsule : public QWidget {
  Q_OBJECT
 public:
  explicit ToastCapsule(QWidget* parent);

  // A message to show (replacing the one shown), or none to let it go.
  void setMessage(const std::optional<QString>& message);
  QString message() const { return message_; }
  // Whether a message is shown or coming in (not leaving).
  bool showing() const { return showing_; }
  // The lines as drawn.
  QStringList lines() const { return lines_; }

  // Lays the lines out at the longest width that keeps the capsule within
  // a window of `width` pixels.
  static QStringList wrap(const QString& text, const QFont& font, int width);

  // Puts the capsule back in place after the window changed size.
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF shownFrame() const;
  QRectF hiddenFrame(const QRectF& shown) const;
  void apply(const QRectF& frame);

  QString message_;
  QStringList lines_;
  bool showing_ = false;
  double opacity_ = 0;
  motion::Animation motion_;
};

}  // namespace ui
