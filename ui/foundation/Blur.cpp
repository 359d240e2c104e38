#include "ui/foundation/Blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {
namespace {

// One box pass along rows (stride 1) or columns, over the four channels:
// each output is the window's sum divided by its width, rounded to the
// nearest. The division is a table lookup (a sum never passes 255 × the
// width), the sums plain 32-bit integers, and the edges, where the window
// reaches past the picture (transparent there), are handled apart from the
// middle, so the middle loop is straight arithmetic.
void boxPass(const std::uint32_t* src, std::uint32_t* dst, int count, int lines, int step, int lineStep, int r,
             const std::vector<std::uint8_t>& divide) {
  if (r <= 0) {
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < count; ++i) dst[l * lineStep + i * step] = src[l * lineStep + i * step];
    return;
  }
  const std::uint8_t* quotient = divide.data();
  for (int l = 0; l < lines; ++l) {
    const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(l) * lineStep;
    std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(l) * lineStep;
    std::uint32_t b = 0, g = 0, rd = 0, a = 0;
    auto add = [&](std::uint32_t px) {
      b += px & 0xFF;
      g += (px >> 8) & 0xFF;
      rd += (px >> 16) & 0xFF;
      a += px >> 24;
    };
    auto remove = [&](std::uint32_t px) {
      b -= px & 0xFF;
      g -= (px >> 8) & 0xFF;
      rd -= (px >> 16) & 0xFF;
      a -= px >> 24;
    };
    auto put = [&](int i) {
      out[static_cast<std::ptrdiff_t>(i) * step] = std::uint32_t(quotient[b]) | (std::uint32_t(quotient[g]) << 8) |
                                                   (std::uint32_t(quotient[rd]) << 16) |
                                                   (std::uint32_t(quotient[a]) << 24);
    };
    auto at = [&](int i) { return in[static_cast<std::ptrdiff_t>(i) * step]; };
    for (int i = 0; i <= std::min(r, count - 1); ++i) add(at(i));
    int i = 0;
    // The window reaches past the near edge.
    for (; i < count && i < r; ++i) {
      put(i);
      if (i + r + 1 < count) add(at(i + r + 1));
    }
    // The middle: the window moves inside the picture.
    for (; i + r + 1 < count; ++i) {
      put(i);
      add(at(i + r + 1));
      remove(at(i - r));
    }
    // The window reaches past the far edge.
    for (; i < count; ++i) {
      put(i);
      remove(at(i - r));
    }
  }
}

// sum → (sum + window / 2) / window for every sum a window of this width
// can hold.
std::vector<std::uint8_t> divisionTable(int r) {
  const int window = 2 * r + 1;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(255) * window + 1);
  for (std::size_t sum = 0; sum < table.size(); ++sum) {
    table[sum] = static_cast<std::uint8_t>(std::min<std::size_t>((sum + window / 2) / window, 255));
  }
  return table;
}

}  // namespace

std::array<int, 3> blurBoxRadii(double sigma) {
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
  for (int r : blurBoxRadii(sigma)) {
    const std::vector<std::uint8_t> divide = divisionTable(std::max(r, 0));
    boxPass(buf.data(), tmp.data(), w, h, 1, w, r, divide);
    boxPass(tmp.data(), buf.data(), h, w, w, 1, r, divide);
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
