#pragma once
// A Gaussian blur of a picture, for shadows, glows and the glass backdrop.
#include <QImage>

#include <array>

namespace ui {

// The picture blurred with a Gaussian of standard deviation `sigma` pixels
// (three box passes each way, which stand for it closely), in premultiplied
// ARGB; sigma 0 or less returns it unchanged. The size does not change:
// what spreads past the edge is lost, so callers leave a margin.
QImage gaussianBlur(const QImage& image, double sigma);

// The radii of the three boxes whose passes stand for a Gaussian of `sigma`.
std::array<int, 3> blurBoxRadii(double sigma);

}  // namespace ui
