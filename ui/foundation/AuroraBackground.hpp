#pragma once
// The animated backdrop of the main window: a dark field of slowly drifting
// colour tinted by the current section. A 3 × 3 mesh whose inner points
// wander on two slow sine waves, its colours mixed in OKLab, drawn at one
// sample per 8 × 8 pixels and scaled up smoothly (with a fine dither, so
// the dark gradients show no bands). At most ten frames a second, none
// while the window is inactive, hidden or minimised or under reduced
// motion; the waves come from the clock, so drawing resumes where they now
// are.
#include "ui/foundation/Motion.hpp"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace ui {

// The colour the fraction `f` of the way from `x` to `y` in the OKLab
// perceptual space (f = 0 gives x, f = 1 gives y); alpha mixes linearly.
QColor mixOklab(const QColor& x, const QColor& y, double f);

class AuroraBackground : public QWidget {
  Q_OBJECT
 public:
  // Seconds since 1 January 2001 00:00:00 UTC.
  using Clock = std::function<double()>;

  // The luminance (WCAG) no point of the field passes, so that texts laid
  // straight on it stay legible: white at the secondary opacity reaches
  // 4.5:1 on it.
  static constexpr double kCeiling = 0.045;

  struct Phase {
    float a = 0;
    float b = 0;
  };
  // Nine entries, row by row from the top, left to right.
  using Points = std::array<QPointF, 9>;
  using Colours = std::array<QColor, 9>;

  explicit AuroraBackground(const QColor& tint, QWidget* parent = nullptr);

  // The clock the waves follow (the system clock unless replaced).
  void setClock(Clock clock);
  static double systemClock();

  // A new tint: the drawn colours spring to it over 0.8 s.
  void setTint(const QColor& tint);
  QColor tint() const { return tint_; }

  // The two waves at time t, each within ±0.12.
  static Phase phase(double t);
  // The mesh's control points in unit coordinates (x right, y down).
  static Points points(Phase p);
  // The mesh's colours for a tint, dimmed as a whole when the tint is so
  // bright that the centre would pass kCeiling.
  static Colours colours(const QColor& tint);
  // The field at `size` pixels for a phase and colours.
  static QImage field(QSize size, Phase p, const Colours& colours);
  // What the widget shows now, drawn straight at `size` pixels: the glass
  // backdrops need only a small one.
  QImage shown(QSize size) const;

  // Whether frames are being requested (the window is shown, in front and
  // not minimised, and motion is not reduced).
  bool animating() const { return frames_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool framesWanted() const;
  void updateFrames();
  void frame();
  Colours drawnColours() const;

  Clock clock_;
  QColor tint_;
  Colours from_{};
  Colours to_{};
  Phase phase_{};  // the waves drawn now (held while paused)
  double blend_ = 1.0;  // from_ → to_
  motion::Animation tintSpring_;
  QTimer frames_;
  QWidget* watchedWindow_ = nullptr;
  QImage cache_;
  Phase cachePhase_{};
  Colours cacheColours_{};
  // The last small picture handed out by shown(): asked again before every
  // frame of the window, it changes only with the waves and the colours.
  mutable QImage shown_;
  mutable Phase shownPhase_{};
  mutable Colours shownColours_{};
};

}  // namespace ui
