#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"
#include "ui/support/UiPictures.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ui::AuroraBackground;

// Processes events until `done` holds (false if it never does).
template <typename F>
bool eventually(F done) {
  return QTest::qWaitFor(done, 5000);
}

TEST(Aurora, PointsStayWithinTheirBoundsAndCornersNeverMove) {
  for (double t = -1e6; t < 1e6; t += 997.13) {
    for (double dt : {0.0, 0.1, 4.49, 11.2}) {
      const auto p = AuroraBackground::phase(t + dt);
      EXPECT_LE(std::abs(p.a), 0.12f);
      EXPECT_LE(std::abs(p.b), 0.12f);
      const auto pts = AuroraBackground::points(p);
      EXPECT_EQ(pts[0], QPointF(0, 0));
      EXPECT_EQ(pts[2], QPointF(1, 0));
      EXPECT_EQ(pts[6], QPointF(0, 1));
      EXPECT_EQ(pts[8], QPointF(1, 1));
      // Edge midpoints slide along their edges, the centre wanders in both.
      EXPECT_EQ(pts[1].y(), 0);
      EXPECT_EQ(pts[7].y(), 1);
      EXPECT_EQ(pts[3].x(), 0);
      EXPECT_EQ(pts[5].x(), 1);
      for (int i : {1, 3, 4, 5, 7}) {
        EXPECT_LE(std::abs(pts[i].x() - (i == 3 ? 0.0 : i == 5 ? 1.0 : 0.5)), 0.12 + 1e-6) << i;
        EXPECT_LE(std::abs(pts[i].y() - (i == 1 ? 0.0 : i == 7 ? 1.0 : 0.5)), 0.12 + 1e-6) << i;
      }
    }
  }
  // The waves' own values at known times.
  EXPECT_FLOAT_EQ(AuroraBackground::phase(0).a, 0.0f);
  EXPECT_FLOAT_EQ(AuroraBackground::phase(0).b, 0.12f);
  const auto later = AuroraBackground::phase(10);
  EXPECT_FLOAT_EQ(later.a, float(std::sin(3.5)) * 0.12f);
  EXPECT_FLOAT_EQ(later.b, float(std::cos(2.8)) * 0.12f);
}

TEST(Aurora, MixesInOklab) {
  const QColor black(0, 0, 0), white(255, 255, 255), red(0xFF, 0x45, 0x3A), blue(0x0A, 0x84, 0xFF);
  struct Case {
    QColor x, y;
    double f;
    QColor want;
  };
  const Case cases[] = {
      {red, blue, 0, red},
      {red, blue, 1, blue},
      {black, white, 0, black},
      {black, white, 1, white},
      {white, white, 0.5, white},
      // Halfway from black to white in OKLab is L = 0.5: sRGB 99 (not 128).
      {black, white, 0.5, QColor(99, 99, 99)},
  };
  for (const Case& c : cases) {
    const QColor got = ui::mixOklab(c.x, c.y, c.f);
    EXPECT_NEAR(got.red(), c.want.red(), 1) << c.f;
    EXPECT_NEAR(got.green(), c.want.green(), 1) << c.f;
    EXPECT_NEAR(got.blue(), c.want.blue(), 1) << c.f;
  }
  // The mesh: pure black bottom-left, the tint brightest in the centre.
  const auto colours = AuroraBackground::colours(ui::theme::named(ui::Named::teal));
  EXPECT_EQ(colours[6], QColor(0, 0, 0));
  for (int i = 0; i < 9; ++i) EXPECT_LE(colours[i].lightnessF(), colours[4].lightnessF() + 1e-6) << i;
}

TEST(Aurora, NoFramesWhileInactiveHiddenOrUnderReducedMotion) {
  double now = 1000;
  QWidget window;
  auto* aurora = new AuroraBackground(ui::theme::named(ui::Named::blue), &window);
  aurora->setClock([&now] { return now; });
  window.resize(300, 200);
  aurora->resize(300, 200);

  // Motion allowed (restored for the other tests however this one ends).
  ui::motion::setReduced(false);
  const std::unique_ptr<void, void (*)(void*)> restore(&now, [](void*) { ui::motion::setReduced(true); });

  // Shown and in front: frames follow.
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(eventually([&] { return aurora->animating(); }));

  // Another window in front: paused; back in front: running again.
  {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(eventually([&] { return !aurora->animating(); }));
    // The picture holds still while the clock runs on.
    const QImage held = aurora->grab().toImage();
    now += 5;
    QCoreApplication::processEvents();
    EXPECT_EQ(aurora->grab().toImage(), held);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(eventually([&] { return aurora->animating(); }));
    // Drawing resumes where the waves now are.
    EXPECT_TRUE(eventually([&] { return aurora->grab().toImage() != held; }));
  }

  // Minimised: paused; restored and in front: running.
  window.showMinimized();
  EXPECT_TRUE(eventually([&] { return !aurora->animating(); }));
  window.showNormal();
  window.activateWindow();
  EXPECT_TRUE(eventually([&] { return aurora->animating(); }));

  // Reduced motion switched on: the next frame stops the clock's frames.
  ui::motion::setReduced(true);
  EXPECT_TRUE(eventually([&] { return !aurora->animating(); }));
  window.activateWindow();
  QCoreApplication::processEvents();
  EXPECT_FALSE(aurora->animating());

  // Hidden: none, whatever the motion.
  ui::motion::setReduced(false);
  window.hide();
  EXPECT_FALSE(aurora->animating());
}

TEST(Aurora, PicturesPerTint) {
  const struct {
    const char* name;
    ui::Named tint;
  } tints[] = {{"teal", ui::Named::teal}, {"pink", ui::Named::pink}, {"green", ui::Named::green}};
  for (const auto& t : tints) {
    AuroraBackground aurora(ui::theme::named(t.tint));
    aurora.setClock([] { return 3.0; });
    const QImage picture = uitest::render(&aurora, QSize(1100, 720));
    ASSERT_EQ(picture.size(), QSize(1100, 720));
    ASSERT_TRUE(picture.save(uitest::picturesFolder() + QStringLiteral("/aurora-%1-1100x720.png").arg(t.name)));
    // Black at the bottom-left, the tint's light in the middle (dimmed for a
    // bright tint, so texts on it stay legible).
    const QColor corner = picture.pixelColor(2, 717), centre = picture.pixelColor(550, 360);
    EXPECT_LE(corner.lightness(), 8);
    EXPECT_GT(centre.lightness(), 28);
    // Smooth: neighbouring pixels never jump, across the middle and along
    // the edges (where the mesh ends).
    auto step = [&picture](QPoint p, QPoint q) {
      const QColor a = picture.pixelColor(p), b = picture.pixelColor(q);
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (int x = 1; x < 1100; ++x) {
      ASSERT_LE(step({x - 1, 300}, {x, 300}), 6) << x;
    }
    for (int y = 1; y < 720; ++y) {
      for (int x : {0, 200, 550, 900, 1099}) ASSERT_LE(step({x, y - 1}, {x, y}), 6) << x << "," << y;
    }
  }
  // The same time and tint give the same picture.
  AuroraBackground one(ui::theme::named(ui::Named::teal)), two(ui::theme::named(ui::Named::teal));
  one.setClock([] { return 3.0; });
  two.setClock([] { return 3.0; });
  EXPECT_EQ(uitest::render(&one, QSize(400, 300)), uitest::render(&two, QSize(400, 300)));
  // A new tint under reduced motion is drawn at once.
  one.setTint(ui::theme::named(ui::Named::pink));
  two.setClock([] { return 3.0; });
  AuroraBackground pink(ui::theme::named(ui::Named::pink));
  pink.setClock([] { return 3.0; });
  EXPECT_EQ(uitest::render(&one, QSize(400, 300)), uitest::render(&pink, QSize(400, 300)));
}

}  // namespace
