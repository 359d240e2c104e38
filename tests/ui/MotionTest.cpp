/*
 * Checks the spring curve and the easing as plain functions of time, then drives an Animation and
 * listens to its signals. Neither test waits on a clock: the curve is sampled in a loop, and
 * reduced motion finishes inside animate().
 */
#include "ui/foundation/Motion.hpp"

#include <QRectF>

#include <gtest/gtest.h>

namespace {

using ui::motion::Spring;

TEST(Motion, CriticallyDampedSpringsNeverOvershoot) {
  for (Spring s : {Spring{0.22, 1.0}, Spring{0.4, 1.0}, Spring{0.6, 1.0}, Spring{0.8, 1.0}}) {
    double last = 0;
    for (double t = 0; t <= 3; t += 0.01) {
      const double p = ui::motion::springProgress(s, t);
      // The tolerance absorbs rounding, so equal neighbours near the end still count as not
      // falling.
      EXPECT_GE(p, last - 1e-12);
      EXPECT_LE(p, 1.0);
      last = p;
    }
    const double settle = ui::motion::settleTime(s);
    EXPECT_NEAR(ui::motion::springProgress(s, settle), 1.0, 1e-3);
    // For a response of 0.22 the spring must have settled before 0.66.
    EXPECT_LT(settle, 3 * s.response);
  }
  // A bouncy spring passes its end once.
  double highest = 0;
  for (double t = 0; t <= 2; t += 0.005) highest = std::max(highest, ui::motion::springProgress({0.5, 0.6}, t));
  EXPECT_GT(highest, 1.01);
  EXPECT_DOUBLE_EQ(ui::motion::easeInOut(0), 0);
  EXPECT_DOUBLE_EQ(ui::motion::easeInOut(0.5), 0.5);
  EXPECT_DOUBLE_EQ(ui::motion::easeInOut(1), 1);
}

TEST(Motion, ReducedMotionJumpsToTheEnd) {
  ASSERT_TRUE(ui::motion::reduced());  // set by the test main
  ui::motion::Animation animation;
  animation.setSpring({0.6, 1.0});
  QVariant last;
  int finished = 0;
  QObject::connect(&animation, &QVariantAnimation::valueChanged, [&last](const QVariant& v) { last = v; });
  QObject::connect(&animation, &QAbstractAnimation::finished, [&finished] { ++finished; });
  animation.animate(0.0, 1.0);
  // Read with no event loop run in between: the end value and finished must arrive before
  // animate() returns.
  EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
  EXPECT_DOUBLE_EQ(last.toDouble(), 1.0);
  EXPECT_EQ(finished, 1);
  animation.animate(QRectF(0, 0, 10, 10), QRectF(5, 5, 20, 20));
  EXPECT_EQ(last.toRectF(), QRectF(5, 5, 20, 20));
}

}  // namespace
