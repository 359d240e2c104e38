// The fast numbers of the aurora's field and of the blur against the
// formulas they stand for: the sRGB table never above the encoding and
// within a hundredth of a level of it; the surface written as weights the
// same polynomial as the curves; the field's colours within a small
// tolerance of the exact ones (and never lighter) over a grid of the mesh,
// for every tint; the integer box passes of the blur within one level of
// the same passes in floating point.
#include "assistant/Section.hpp"
#include "ui/foundation/AuroraBackground.hpp"
#include "ui/foundation/AuroraField.hpp"
#include "ui/foundation/Blur.hpp"
#include "ui/foundation/Theme.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

namespace aurora = ui::aurora;
using ui::AuroraBackground;

TEST(AuroraField, TheGammaTableStaysUnderTheEncodingAndCloseToIt) {
  double worst = 0;
  // Dense near black, where the encoding is steepest and the field lives.
  for (int i = 0; i <= 200'000; ++i) {
    const double c = std::pow(i / 200'000.0, 3);
    const double exact = 255 * aurora::toGamma(c), table = aurora::toGamma255(c);
    ASSERT_LE(table, exact + 1e-9) << c;
    worst = std::max(worst, exact - table);
  }
  EXPECT_LT(worst, 0.01);
  // Outside [0, 1] the encoding is clamped.
  EXPECT_EQ(aurora::toGamma255(-0.2), 0);
  EXPECT_EQ(aurora::toGamma255(1.5), 255);
  EXPECT_EQ(aurora::toGamma255(std::nan("")), 0);
}

// The mesh colours in OKLab and the lightest of them.
aurora::Grid meshOf(const AuroraBackground::Colours& colours, double* brightest) {
  aurora::Grid lab{};
  *brightest = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    lab[i] = aurora::oklab(colours[i]);
    *brightest = std::max(*brightest, lab[i].x);
  }
  return lab;
}

TEST(AuroraField, TheWeightedSurfaceIsTheCurvesPolynomial) {
  const AuroraBackground::Points points = AuroraBackground::points(AuroraBackground::phase(820'000'004.5));
  aurora::Grid where{};
  for (std::size_t i = 0; i < 9; ++i) where[i] = {points[i].x(), points[i].y(), 0};
  for (int i = -2; i <= 42; ++i) {
    for (int j = -2; j <= 42; ++j) {
      const double s = i / 20.0, t = j / 20.0;  // past both ends too
      const aurora::Vec3 a = aurora::surface(where, s, t), b = aurora::surfaceByCurves(where, s, t);
      ASSERT_NEAR(a.x, b.x, 1e-12) << s << "," << t;
      ASSERT_NEAR(a.y, b.y, 1e-12) << s << "," << t;
    }
  }
}

TEST(AuroraField, TheFieldsColoursStayCloseToTheExactFormulaForEveryTint) {
  // The colours depend on the mesh parameters alone (the drift moves
  // where they land): a grid over all of them covers every moment.
  for (Section section : sections::kAll) {
    SCOPED_TRACE(std::string(sections::rawValue(section)));
    double brightest = 0;
    const aurora::Grid lab = meshOf(AuroraBackground::colours(ui::theme::tint(sections::tint(section))), &brightest);
    float worst = 0;
    for (int i = 0; i <= 128; ++i) {
      for (int j = 0; j <= 128; ++j) {
        const double s = i / 64.0, t = j / 64.0;
        const std::array<float, 3> fast = aurora::colourAt(lab, brightest, s, t);
        const std::array<float, 3> exact = aurora::exactColourAt(lab, brightest, s, t);
        for (std::size_t k = 0; k < 3; ++k) {
          ASSERT_LE(fast[k], exact[k] + 1e-3f) << s << "," << t;
          worst = std::max(worst, std::abs(fast[k] - exact[k]));
        }
      }
    }
    EXPECT_LT(worst, 0.02f);
  }
}

// Three box passes each way, as the blur makes them, in floating point:
// each pass averages the window (transparent past the edges) and rounds.
QImage floatBlur(const QImage& image, const std::array<int, 3>& radii) {
  const int w = image.width(), h = image.height();
  std::vector<std::array<double, 4>> px(static_cast<std::size_t>(w) * h), tmp(px.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
      px[static_cast<std::size_t>(y) * w + x] = {double(p & 0xFF), double((p >> 8) & 0xFF), double((p >> 16) & 0xFF),
                                                 double(p >> 24)};
    }
  }
  auto pass = [&](std::vector<std::array<double, 4>>& from, std::vector<std::array<double, 4>>& to, bool rows,
                  int r) {
    const int count = rows ? w : h, lines = rows ? h : w;
    for (int l = 0; l < lines; ++l) {
      for (int i = 0; i < count; ++i) {
        std::array<double, 4> sum{};
        for (int k = i - r; k <= i + r; ++k) {
          if (k < 0 || k >= count) continue;
          const auto& p = from[rows ? static_cast<std::size_t>(l) * w + k : static_cast<std::size_t>(k) * w + l];
          for (std::size_t c = 0; c < 4; ++c) sum[c] += p[c];
        }
        auto& out = to[rows ? static_cast<std::size_t>(l) * w + i : static_cast<std::size_t>(i) * w + l];
        for (std::size_t c = 0; c < 4; ++c) out[c] = std::min(255.0, std::round(sum[c] / (2 * r + 1)));
      }
    }
  };
  for (int r : radii) {
    pass(px, tmp, true, r);
    pass(tmp, px, false, r);
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto& p = px[static_cast<std::size_t>(y) * w + x];
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
          quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }
  }
  return out;
}

TEST(Blur, TheIntegerPassesEqualTheFloatingPointOnesWithinOneLevel) {
  std::mt19937 random(29);
  const struct {
    QSize size;
    double sigma;
  } cases[] = {
      {{156, 108}, 3},  // the window's backdrop
      {{40, 30}, 9},    // a glow: windows wider than the picture
      {{1, 17}, 2},     // one column
      {{23, 1}, 1.5},   // one line
      {{64, 64}, 0.8},  // boxes of width one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2 sigma %3").arg(c.size.width()).arg(c.size.height()).arg(c.sigma).toStdString());
    // Premultiplied pixels: no channel above the alpha. Smooth areas and
    // hard edges, as pictures have.
    QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const quint32 a = (x / 5 + y / 3) % 3 == 0 ? 255 : random() % 256;
        const quint32 r = random() % (a + 1), g = random() % (a + 1), b = random() % (a + 1);
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    const QImage fast = ui::gaussianBlur(image, c.sigma);
    const QImage reference = floatBlur(image, ui::blurBoxRadii(c.sigma));
    ASSERT_EQ(fast.size(), image.size());
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = reinterpret_cast<const QRgb*>(fast.constScanLine(y))[x];
        const QRgb q = reinterpret_cast<const QRgb*>(reference.constScanLine(y))[x];
        for (int shift : {0, 8, 16, 24}) {
          worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
