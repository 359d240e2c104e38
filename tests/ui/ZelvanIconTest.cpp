/*
 * Checks the icon from its layout numbers through colour mixing to the finished pixels and PNG
 * files. The pixel test takes its sample points from the same geometry() whose numbers the first
 * test pins, so a layout change moves the points along with the drawing. The two iconset tests
 * write under the home folder of a TestEnv and compare the result with one shared table of file
 * names and pixel sizes.
 */
#include "ui/foundation/ZelvanIcon.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using ZelvanIcon::Glyph;

TEST(ZelvanIcon, GeometryAtTheEdgeSizes) {
  const auto g16 = ZelvanIcon::geometry(16);
  // The tile side s is 0.8 of the icon size: 0.8 * 16 = 12.8, and 51.2 and 819.2 further down. The
  // other lengths are shares of s, such as the glyph width, 0.54 * 12.8 = 6.912. The rim has a
  // floor of 1.0, so it follows s at 1024 (0.006 * 819.2 = 4.9152) but not here.
  EXPECT_DOUBLE_EQ(g16.s, 12.8);
  EXPECT_DOUBLE_EQ(g16.tileRadius, 2.88);
  EXPECT_DOUBLE_EQ(g16.rimWidth, 1.0);  // 0.0768 is below the minimum
  EXPECT_NEAR(g16.glyphWidth, 6.912, 1e-9);
  EXPECT_NEAR(g16.glyphHeight, 8.393142857, 1e-6);

  const auto g64 = ZelvanIcon::geometry(64);
  EXPECT_DOUBLE_EQ(g64.s, 51.2);
  EXPECT_EQ(g64.tile, QRectF(QPointF(6.4, 6.4), QPointF(57.6, 57.6)));
  EXPECT_NEAR(g64.inner.left(), 12.032, 1e-9);
  EXPECT_NEAR(g64.inner.bottom(), 51.968, 1e-9);
  EXPECT_NEAR(g64.innerRadius, 8.704, 1e-9);
  EXPECT_NEAR(g64.glyphWidth, 27.648, 1e-9);
  EXPECT_NEAR(g64.k, 0.987428571, 1e-6);
  EXPECT_NEAR(g64.glyphOrigin.x(), 18.176, 1e-9);
  EXPECT_NEAR(g64.baseShadowOffset, 2.048, 1e-9);
  EXPECT_NEAR(g64.baseShadowBlur, 4.096, 1e-9);

  const auto g1024 = ZelvanIcon::geometry(1024);
  EXPECT_NEAR(g1024.s, 819.2, 1e-9);
  EXPECT_NEAR(g1024.rimWidth, 4.9152, 1e-9);
  // The glyph's shadow does not grow with the icon.
  EXPECT_EQ(ZelvanIcon::kGlyphShadowOffset, 0.6);
  EXPECT_EQ(ZelvanIcon::kGlyphShadowBlur, 1.6);
}

TEST(ZelvanIcon, MixWeighsTheFirstColour) {
  const QColor accent = AppIcon::accent();
  EXPECT_EQ(accent, QColor::fromRgb(88, 101, 242));
  const QColor light = ZelvanIcon::mix(accent, Qt::white, 0.62);
  // 0.62 * 88 + 0.38 * 255 = 151.46. The tolerance is tight enough that a mix rounded to whole
  // 8-bit values (151) would fail, being off by about 0.0018.
  EXPECT_NEAR(light.redF(), (0.62 * 88 + 0.38 * 255) / 255, 1e-4);
  EXPECT_NEAR(light.blueF(), (0.62 * 242 + 0.38 * 255) / 255, 1e-4);
  const QColor dark = ZelvanIcon::mix(accent, Qt::black, 0.72);
  EXPECT_NEAR(dark.greenF(), 0.72 * 101 / 255, 1e-4);
  EXPECT_EQ(dark.alpha(), 255);
  EXPECT_EQ(ZelvanIcon::mix(accent, Qt::black, 1).rgb(), accent.rgb());
  EXPECT_EQ(ZelvanIcon::mix(accent, Qt::black, 0).rgb(), QColor(Qt::black).rgb());
}

int sum(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

TEST(ZelvanIcon, PixelsOfTheDrawnIcon) {
  const double size = 1024;
  const QImage img = ZelvanIcon::image(size, AppIcon::accent());
  ASSERT_EQ(img.size(), QSize(1024, 1024));
  const auto g = ZelvanIcon::geometry(size);
  auto at = [&](double fx, double fy) { return img.pixel(static_cast<int>(fx * size), static_cast<int>(fy * size)); };

  // The glyph's middle (inside the drop, off its reflection) is white.
  const QPointF middle = g.glyphOrigin + QPointF(14, 21) * g.k;
  const QRgb white = img.pixel(middle.toPoint());
  EXPECT_GE(qRed(white), 250);
  EXPECT_GE(qGreen(white), 250);
  EXPECT_GE(qBlue(white), 250);
  // The reflection is in the accent.
  const QPointF reflection = g.glyphOrigin + QPointF(14 - 5 * 0.7071, 21 + 5 * 0.7071) * g.k;
  // The point lies 5 glyph units down and to the left of the middle, 0.7071 being the cosine of 45
  // degrees. Red tells the two colours apart: 88 in the accent, 255 in white.
  EXPECT_LT(qRed(img.pixel(reflection.toPoint())), 150);

  // Outside the inner panel, points with the same x + y share the body
  // gradient: only the upper half gets the highlight.
  EXPECT_GT(sum(at(0.85, 0.3)), sum(at(0.3, 0.85)) + 20);
  // Both points have x + y = 1.45 and both lie in the lower half, so neither gets the highlight
  // and their sums must nearly match.
  EXPECT_NEAR(sum(at(0.85, 0.6)), sum(at(0.6, 0.85)), 4);

  // The base shadow is moved up: stronger just above the tile than below.
  const int x = static_cast<int>(g.tile.center().x());
  const int above = qAlpha(img.pixel(x, static_cast<int>(g.tile.top()) - 3));
  const int below = qAlpha(img.pixel(x, static_cast<int>(g.tile.bottom()) + 3));
  EXPECT_GT(above, below + 10);
  EXPECT_GT(below, 0);
  // The corners of the picture stay empty.
  EXPECT_EQ(qAlpha(img.pixel(2, 1020)), 0);
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

struct Expected {
  std::string name;
  int px;
};

const std::vector<Expected>& tenFiles() {
  static const std::vector<Expected> files = {
      {"icon_16x16.png", 16},   {"icon_16x16@2x.png", 32},   {"icon_32x32.png", 32},
      {"icon_32x32@2x.png", 64}, {"icon_128x128.png", 128}, {"icon_128x128@2x.png", 256},
      {"icon_256x256.png", 256}, {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
      {"icon_512x512@2x.png", 1024}};
  return files;
}

TEST(ZelvanIcon, IconsetHasTheTenFilesAtTheirPixelSizes) {
  testsupport::TestEnv env;
  const std::string folder = env.inHome("out/set.iconset");  // parents made too
  fixtures::writeFile(env.inHome("out/set.iconset/icon_16x16.png"), "old content");
  ZelvanIcon::writeIconset(folder, AppIcon::accent());
  std::set<std::string> want;
  for (const auto& f : tenFiles()) want.insert(f.name);
  EXPECT_EQ(namesIn(folder), want);
  for (const auto& f : tenFiles()) {
    // A file that does not decode as PNG gives a null image of size 0x0, so the size check also
    // catches "old content" left in place.
    const QImage img(QString::fromStdString(folder + "/" + f.name), "PNG");
    EXPECT_EQ(img.size(), QSize(f.px, f.px)) << f.name;  // the old file was replaced
  }
}

TEST(ZelvanIcon, IconsetGoesOnPastAFileItCannotWrite) {
  testsupport::TestEnv env;
  const std::string folder = env.inHome("set");
  std::filesystem::create_directories(folder + "/icon_32x32.png");  // a folder where a file should go
  ZelvanIcon::writeIconset(folder, AppIcon::accent());
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/icon_32x32.png"));
  for (const auto& f : tenFiles()) {
    if (f.name == "icon_32x32.png") continue;
    EXPECT_EQ(QImage(QString::fromStdString(folder + "/" + f.name), "PNG").size(), QSize(f.px, f.px)) << f.name;
  }
  // The count includes the folder that blocks icon_32x32.png: nine files written plus that folder.
  EXPECT_EQ(namesIn(folder).size(), 10u);
  // A folder that cannot be made: nothing written, nothing thrown.
  fixtures::writeFile(env.inHome("plain"), "x");
  ZelvanIcon::writeIconset(env.inHome("plain/sub"), AppIcon::accent());
  EXPECT_FALSE(std::filesystem::exists(env.inHome("plain/sub")));
}

}  // namespace
