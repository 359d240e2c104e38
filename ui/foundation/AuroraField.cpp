#include "ui/foundation/AuroraField.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::aurora {
namespace {

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The encoding is linear up to this value, then a power.
constexpr double kKnee = 0.0031308;

// 255 × toGamma at kSteps + 1 evenly spaced points of [0, 1]. The encoding
// is concave (its slope only falls, across the knee too), so straight lines
// between the points lie under it: a value read from the table is never
// above the exact one (a field under its luminance ceiling stays under it).
constexpr int kSteps = 4096;

const std::vector<double>& gammaTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i) t[static_cast<std::size_t>(i)] = 255.0 * toGamma(double(i) / kSteps);
    return t;
  }();
  return table;
}

// Catmull-Rom weights on three values along s ∈ [0, 2] (the ends repeated).
std::array<double, 3> weights(double s) {
  s = std::clamp(s, 0.0, 2.0);
  const int i = std::min(int(s), 1);
  const double t = s - i, t2 = t * t, t3 = t2 * t;
  // The weights of p0 … p3 in the curve below.
  const double c0 = 0.5 * (-t + 2 * t2 - t3), c1 = 0.5 * (2 - 5 * t2 + 3 * t3);
  const double c2 = 0.5 * (t + 4 * t2 - 3 * t3), c3 = 0.5 * (-t2 + t3);
  // i = 0: p0 = p1 = v0, p2 = v1, p3 = v2; i = 1: p0 = v0, p1 = v1, p2 = p3 = v2.
  if (i == 0) return {c0 + c1, c2, c3};
  return {c0, c1, c2 + c3};
}

Vec3 curve(const Vec3 (&v)[3], double s) {
  s = std::clamp(s, 0.0, 2.0);
  const int i = std::min(int(s), 1);
  const double t = s - i;
  const Vec3 p0 = v[std::max(i - 1, 0)], p1 = v[i], p2 = v[i + 1], p3 = v[std::min(i + 2, 2)];
  const double t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5;
}

// OKLab to the cone responses (linear sRGB before the encoding).
Vec3 linearOf(Vec3 lab) {
  const double l_ = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  const double m_ = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  const double s_ = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

}  // namespace

double toGamma(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= kKnee ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double toGamma255(double c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  const double at = c * kSteps;
  const int i = std::min(static_cast<int>(at), kSteps - 1);
  const double f = at - i;
  const std::vector<double>& table = gammaTable();
  return table[static_cast<std::size_t>(i)] + (table[static_cast<std::size_t>(i) + 1] - table[static_cast<std::size_t>(i)]) * f;
}

Vec3 oklab(const QColor& c) {
  const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Vec3 srgb(Vec3 lab) {
  const Vec3 c = linearOf(lab);
  return {toGamma(c.x), toGamma(c.y), toGamma(c.z)};
}

Vec3 surfaceByCurves(const Grid& grid, double s, double t) {
  Vec3 rows[3];
  for (int r = 0; r < 3; ++r) {
    const Vec3 row[3] = {grid[static_cast<std::size_t>(r) * 3], grid[static_cast<std::size_t>(r) * 3 + 1],
                         grid[static_cast<std::size_t>(r) * 3 + 2]};
    rows[r] = curve(row, s);
  }
  return curve(rows, t);
}

Vec3 surface(const Grid& grid, double s, double t) {
  const std::array<double, 3> ws = weights(s), wt = weights(t);
  Vec3 out;
  for (std::size_t r = 0; r < 3; ++r) {
    const Vec3 row = grid[r * 3] * ws[0] + grid[r * 3 + 1] * ws[1] + grid[r * 3 + 2] * ws[2];
    out = out + row * wt[r];
  }
  return out;
}

std::pair<double, double> unwarp(const Grid& where, double u, double v) {
  // Newton's method; the warp is small, so it starts from the unwarped guess.
  double s = 2 * u, t = 2 * v;
  const double h = 1e-4;
  for (int step = 0; step < 8; ++step) {
    const Vec3 p = surface(where, s, t);
    const double fx = p.x - u, fy = p.y - v;
    if (std::abs(fx) < 1e-5 && std::abs(fy) < 1e-5) break;
    // Differences taken inward at the far edges, where the surface ends.
    const double hs = s + h > 2 ? -h : h, ht = t + h > 2 ? -h : h;
    const Vec3 ps = surface(where, s + hs, t), pt = surface(where, s, t + ht);
    const double a = (ps.x - p.x) / hs, b = (pt.x - p.x) / ht, c = (ps.y - p.y) / hs, d = (pt.y - p.y) / ht;
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12) break;
    s = std::clamp(s - (d * fx - b * fy) / det, 0.0, 2.0);
    t = std::clamp(t - (a * fy - c * fx) / det, 0.0, 2.0);
  }
  return {s, t};
}

std::array<float, 3> colourAt(const Grid& lab, double brightest, double s, double t) {
  // The smooth surface may overshoot its points a little: never brighter
  // than the brightest of them.
  Vec3 mixed = surface(lab, s, t);
  mixed.x = std::min(mixed.x, brightest);
  const Vec3 c = linearOf(mixed);
  return {float(toGamma255(c.x)), float(toGamma255(c.y)), float(toGamma255(c.z))};
}

std::array<float, 3> exactColourAt(const Grid& lab, double brightest, double s, double t) {
  Vec3 mixed = surfaceByCurves(lab, s, t);
  mixed.x = std::min(mixed.x, brightest);
  const Vec3 c = srgb(mixed) * 255.0;
  return {float(std::clamp(c.x, 0.0, 255.0)), float(std::clamp(c.y, 0.0, 255.0)), float(std::clamp(c.z, 0.0, 255.0))};
}

}  // namespace ui::aurora
