#pragma once
// The numbers behind the aurora's field: colours in OKLab, the smooth
// surface through the 3 × 3 mesh and the inverse of its warp, and the sRGB
// encoding. The field computes thousands of samples a frame, so its colours
// go through a table of the sRGB encoding and a surface written as weights
// on the mesh; the exact formulas stay beside them, for the mesh colours
// and for checking the fast ones.
#include <QColor>

#include <array>
#include <utility>

namespace ui::aurora {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 p, Vec3 q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
inline Vec3 operator-(Vec3 p, Vec3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
inline Vec3 operator*(Vec3 p, double k) { return {p.x * k, p.y * k, p.z * k}; }

using Grid = std::array<Vec3, 9>;  // row by row from the top

// The sRGB encoding (0…1) of a linear value, exact.
double toGamma(double c);
// 255 × toGamma(c) by a table: never above it, within 0.01 of it.
double toGamma255(double c);

// sRGB (gamma-encoded) to OKLab, and OKLab back to sRGB (0…1 each, exact).
Vec3 oklab(const QColor& c);
Vec3 srgb(Vec3 lab);

// The surface through the grid at parameters (s, t), each in [0, 2]: a
// Catmull-Rom curve along each row, then one through the three rows (the
// ends repeated, smooth across the middle). surfaceByCurves evaluates the
// curves as written; surface() the same polynomial as weights on the grid.
Vec3 surfaceByCurves(const Grid& grid, double s, double t);
Vec3 surface(const Grid& grid, double s, double t);

// The mesh parameters whose warped position is (u, v).
std::pair<double, double> unwarp(const Grid& where, double u, double v);

// The field's colour, 0…255 per channel before its dither, at mesh
// parameters (s, t) of the mesh colours `lab`, never lighter than
// `brightest`: by the table and the weights, and by the exact formulas.
std::array<float, 3> colourAt(const Grid& lab, double brightest, double s, double t);
std::array<float, 3> exactColourAt(const Grid& lab, double brightest, double s, double t);

}  // namespace ui::aurora
