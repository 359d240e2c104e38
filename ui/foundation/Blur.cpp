#include "ui/foundation/Blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {
namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxRadii(double sigma) {
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3.0 * 3) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> r{};
  for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i)] = ((i < m ? wl : wu) - 1) / 2;
  return r;
}

// One box pass along rows (stride 1) or columns, over the four channels.
void boxPass(const std::uint32_t* src, std::uint32_t* dst, int count, int lines, int step, int lineStep, int r) {
  if (r <= 0) {
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < count; ++i) dst[l * lineStep + i * step] = src[l * lineStep + i * step];
    return;
  }
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    const std::uint32_t* in = src + l * lineStep;
    std::uint32_t* out = dst + l * lineStep;
    std::array<std::int64_t, 4> sum{};
    auto add = [&](int i, int sign) {
      if (i < 0 || i >= count) return;  // transparent outside
      const std::uint32_t px = in[i * step];
      for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += sign * static_cast<std::int64_t>((px >> (8 * c)) & 0xFF);
    };
    for (int i = -r; i <= r; ++i) add(i, 1);
    for (int i = 0; i < count; ++i) {
      std::uint32_t px = 0;
      for (int c = 0; c < 4; ++c) {
        const auto v = static_cast<std::uint32_t>((sum[static_cast<std::size_t>(c)] + window / 2) / window);
        px |= std::min<std::uint32_t>(v, 255) << (8 * c);
      }
      out[i * step] = px;
      add(i + r + 1, 1);
      add(i - r, -1);
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return image;
  QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = a.width(), h = a.height();
  const qreal dpr = image.devicePixelRatio();
  std::vector<std::uint32_t> buf(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<std::uint32_t> tmp(buf.size());
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
    std::copy(line, line + w, buf.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  for (int r : boxRadii(sigma)) {
    boxPass(buf.data(), tmp.data(), w, h, 1, w, r);
    boxPass(tmp.data(), buf.data(), h, w, w, 1, r);
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(y) * w, buf.begin() + static_cast<std::ptrdiff_t>(y + 1) * w,
              reinterpret_cast<std::uint32_t*>(out.scanLine(y)));
  }
  out.setDevicePixelRatio(dpr);
  return out;
}

}  // namespace ui
