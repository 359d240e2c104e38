#pragma once
// The orb of the smart screen: three teal rings, a soft glow and the product
// icon on a glass disc. While a scan runs the rings grow and fade one after
// the other and the disc breathes; the motion follows the changes of the
// scanning flag only (an orb shown during a scan stays still until the flag
// changes), and never runs under reduced motion.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>

namespace ui {

class ScanOrb : public QWidget {
  Q_OBJECT
 public:
  explicit ScanOrb(bool scanning, QWidget* parent = nullptr);

  void setScanning(bool scanning);
  bool scanning() const { return scanning_; }
  // The copy of the flag taken at its last change (false at first): what the
  // motion follows.
  bool pulse() const { return pulse_; }
  // Whether frames are being requested.
  bool animating() const { return frames_.isActive(); }

  // The pose of each layer at this moment: ring scale and opacity, disc scale.
  struct Pose {
    std::array<double, 3> ringScale{1, 1, 1};
    std::array<double, 3> ringOpacity{1, 1, 1};
    double discScale = 1;
  };
  Pose pose() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncFrames();
  double seconds() const;

  bool scanning_ = false;
  bool pulse_ = false;
  // When the pulse last changed, and the pose it left behind (the settling
  // after a scan starts from there).
  QElapsedTimer clock_;
  double changedAt_ = -1e9;  // long ago: nothing to settle at first
  Pose from_;
  QTimer frames_;
  QImage iconImage_;
  QImage glowImage_;
};

}  // namespace ui
