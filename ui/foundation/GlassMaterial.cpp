// The glass material over the blurred aurora, composed without a painter.
// A painter would spread a fill this large over Qt's thread pool on every
// frame; the material is a blend of constants over a smooth picture, cheap
// to compute here.
#include "ui/foundation/Glass.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ui::glass {
namespace {

// Mixes two premultiplied pixels, weights out of 256.
inline quint32 mix(quint32 x, quint32 wx, quint32 y, quint32 wy) {
  quint32 rb = ((x & 0x00FF00FFu) * wx + (y & 0x00FF00FFu) * wy) >> 8;
  quint32 ag = (((x >> 8) & 0x00FF00FFu) * wx + ((y >> 8) & 0x00FF00FFu) * wy) >> 8;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// One line of opaque pixels: the lines `a` and `b` mixed, weights out of
// 256 (as mix() does, four pixels at a time where the processor can).
void mixLine(quint32* out, const quint32* a, quint32 wa, const quint32* b, quint32 wb, int count) {
  int x = 0;
#if defined(__SSE2__)
  // Each channel widened to 16 bits: c × wa + c' × wb stays under 65 536.
  const __m128i weightA = _mm_set1_epi16(static_cast<short>(wa));
  const __m128i weightB = _mm_set1_epi16(static_cast<short>(wb));
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), weightA),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), weightB)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), weightA),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), weightB)),
                                        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
  }
#endif
  for (; x < count; ++x) out[x] = mix(a[x], wa, b[x], wb) | 0xFF000000u;
}

// The first pixel at or after `x` whose coverage (alpha of `mask`) is not
// whole, or `count`.
int nextPartial(const quint32* mask, int x, int count) {
#if defined(__SSE2__)
  const __m128i whole = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const __m128i m = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), whole);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, whole)) != 0xFFFF) break;
  }
#endif
  while (x < count && (mask[x] >> 24) == 255) ++x;
  return x;
}

// A premultiplied pixel scaled by a coverage out of 255.
inline quint32 cover(quint32 p, quint32 a) {
  quint32 t = (p & 0x00FF00FFu) * a;
  t = (t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8;
  quint32 u = ((p >> 8) & 0x00FF00FFu) * a;
  u = (u + ((u >> 8) & 0x00FF00FFu) + 0x00800080u);
  return (t & 0x00FF00FFu) | (u & 0xFF00FF00u);
}

// c × keep / 256 + add on each colour channel of an opaque pixel (the sums
// stay within 255: add never passes 255 × (1 - keep)).
inline quint32 affine(quint32 c, quint32 keep, quint32 add) {
  const quint32 rb = (((c & 0x00FF00FFu) * keep) >> 8) & 0x00FF00FFu;
  const quint32 g = ((((c >> 8) & 0xFFu) * keep) >> 8) << 8;
  return 0xFF000000u | ((rb | g) + add);
}

// Where a pixel's centre falls among the small picture's pixel centres
// (the smooth scaling of a painter): its left sample and the weight of the
// right one out of 256, clamped at the edges.
struct Tap {
  int index;
  quint32 weight;
};

Tap tap(double pos, int count) {
  if (pos <= 0) return {0, 0};
  if (pos >= count - 1) return {count - 1, 0};
  const int i = static_cast<int>(pos);
  return {i, static_cast<quint32>(std::lround((pos - i) * 256))};
}

// One colour laid over the material: alpha as the painter quantizes it.
struct Layer {
  double r, g, b, a;
};

// Fewer lines than the painter's threshold for handing a blend to its
// thread pool (96 spans), even when the clip is not a rectangle.
constexpr int kStrip = 64;

// The kept pictures, the least recently used dropped first past a budget.
struct Kept {
  QString key;
  QImage picture;
  unsigned long long used = 0;
};
constexpr qsizetype kKeptBytes = 24 * 1024 * 1024;
constexpr std::size_t kKeptCount = 96;

}  // namespace

QImage keptPicture(const QString& key, const std::function<QImage()>& draw) {
  static std::mutex lock;
  static std::vector<Kept> kept;
  static unsigned long long clock = 0;
  const std::lock_guard<std::mutex> guard(lock);
  for (Kept& k : kept) {
    if (k.key == key) {
      k.used = ++clock;
      return k.picture;
    }
  }
  QImage picture = draw();
  qsizetype bytes = picture.sizeInBytes();
  for (const Kept& k : kept) bytes += k.picture.sizeInBytes();
  while (!kept.empty() && (bytes > kKeptBytes || kept.size() >= kKeptCount)) {
    auto oldest = std::min_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    bytes -= oldest->picture.sizeInBytes();
    kept.erase(oldest);
  }
  kept.push_back({key, picture, ++clock});
  return picture;
}

void drawInStrips(QPainter& painter, QPointF at, const QImage& picture, const QRect& source) {
  const QRect wanted = source.isNull() ? picture.rect() : source;
  const QRect part = wanted.intersected(picture.rect());
  if (part.isEmpty()) return;
  const qreal dpr = picture.devicePixelRatio();
  const int depth = picture.depth() / 8;
  for (int y = part.top(); y <= part.bottom(); y += kStrip) {
    const int lines = std::min(kStrip, part.bottom() + 1 - y);
    // A view of the picture's own pixels: nothing is copied.
    QImage strip(picture.constScanLine(y) + static_cast<qsizetype>(part.left()) * depth, part.width(), lines,
                 picture.bytesPerLine(), picture.format());
    strip.setDevicePixelRatio(dpr);
    painter.drawImage(at + QPointF(part.left() - wanted.left(), y - wanted.top()) / dpr, strip);
  }
}

void drawMaterial(QPainter& painter, QPointF at, const QImage& material) {
  if (material.isNull()) return;
  if (material.format() != QImage::Format_ARGB32_Premultiplied || material.width() < 1) {
    drawInStrips(painter, at, material);
    return;
  }
  const int w = material.width(), h = material.height();
  const qreal dpr = material.devicePixelRatio();
  auto opaque = [&](int y) {
    const auto* line = reinterpret_cast<const quint32*>(material.constScanLine(y));
    return (line[0] >> 24) == 0xFF && (line[w - 1] >> 24) == 0xFF;
  };
  // Runs of lines of one kind: the opaque ones seen as pixels without
  // alpha, which a painter copies.
  for (int y = 0; y < h;) {
    const bool solid = opaque(y);
    int end = y + 1;
    while (end < h && opaque(end) == solid) ++end;
    if (solid) {
      for (int top = y; top < end; top += kStrip) {
        const int lines = std::min(kStrip, end - top);
        QImage copy(material.constScanLine(top), w, lines, material.bytesPerLine(), QImage::Format_RGB32);
        copy.setDevicePixelRatio(dpr);
        painter.drawImage(at + QPointF(0, top / dpr), copy);
      }
    } else {
      drawInStrips(painter, at + QPointF(0, y / dpr), material, QRect(0, y, w, end - y));
    }
    y = end;
  }
}

QImage outlineMask(QSize size, qreal dpr, const GlassShape& shape) {
  const QSize pixels = (QSizeF(size) * dpr).toSize();
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(dpr, dpr);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(shape.path(QRectF(QPointF(0, 0), QSizeF(size))));
  return mask;
}

void materialInto(QImage& out, const GlassBackdrop& backdrop, QPoint at, QSize size, qreal dpr, const ZGlass& glass,
                  const QImage& mask) {
  const QSize pixels = (QSizeF(size) * dpr).toSize();
  if (out.size() != pixels || out.format() != QImage::Format_ARGB32_Premultiplied || !out.isDetached()) {
    out = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  }
  out.setDevicePixelRatio(dpr);
  const QImage& src = backdrop.picture;
  if (pixels.isEmpty() || src.isNull()) {
    out.fill(Qt::transparent);
    return;
  }

  // The fills of paintMaterial over a backdrop, folded into one affine
  // map of each channel: c' = c × keep + add.
  const double strength = glass.variant == ZGlass::Variant::clear ? 1.0 / 3 : 1.0;
  std::vector<Layer> fills;
  if (glass.variant != ZGlass::Variant::identity) {
    fills = {{22, 22, 28, std::round(0.42 * strength * 255) / 255},
             {255, 255, 255, std::round(0.06 * strength * 255) / 255}};
  }
  if (glass.tint && glass.variant != ZGlass::Variant::identity) {
    const QColor& t = *glass.tint;
    fills.push_back({double(t.red()), double(t.green()), double(t.blue()), t.alpha() / 255.0});
  }
  double keep = 1, add[3] = {0, 0, 0};
  for (const Layer& f : fills) {
    keep *= 1 - f.a;
    add[0] = add[0] * (1 - f.a) + f.r * f.a;
    add[1] = add[1] * (1 - f.a) + f.g * f.a;
    add[2] = add[2] * (1 - f.a) + f.b * f.a;
  }
  const auto keep256 = static_cast<quint32>(std::lround(keep * 256));
  const quint32 addPixel = (quint32(std::lround(add[0])) << 16) | (quint32(std::lround(add[1])) << 8) |
                           quint32(std::lround(add[2]));

  // Columns: each pixel's two samples and weight, once.
  const int w = pixels.width(), h = pixels.height();
  std::vector<Tap> columns(static_cast<std::size_t>(w));
  for (int i = 0; i < w; ++i) {
    const double x = at.x() + (i + 0.5) / dpr;
    columns[static_cast<std::size_t>(i)] = tap(x / backdrop.scaleX + backdrop.pad - 0.5, src.width());
  }
  // Rows of the small picture spread to the surface's width, with the
  // fills applied, two at a time as the output rows walk down.
  std::vector<quint32> rowA(static_cast<std::size_t>(w)), rowB(static_cast<std::size_t>(w));
  int haveA = -1, haveB = -1;
  auto spread = [&](int j, std::vector<quint32>& row) {
    const auto* line = reinterpret_cast<const quint32*>(src.constScanLine(j));
    const int last = src.width() - 1;
    for (int i = 0; i < w; ++i) {
      const Tap& t = columns[static_cast<std::size_t>(i)];
      const quint32 c = mix(line[t.index], 256 - t.weight, line[std::min(t.index + 1, last)], t.weight);
      row[static_cast<std::size_t>(i)] = affine(c, keep256, addPixel);
    }
  };
  const bool masked = !mask.isNull() && mask.size() == pixels;
  for (int y = 0; y < h; ++y) {
    const double wy = at.y() + (y + 0.5) / dpr;
    const Tap t = tap(wy / backdrop.scaleY + backdrop.pad - 0.5, src.height());
    const int j0 = t.index, j1 = std::min(t.index + 1, src.height() - 1);
    if (haveA != j0) {
      if (haveB == j0) {
        std::swap(rowA, rowB);
        std::swap(haveA, haveB);
      } else {
        spread(j0, rowA);
        haveA = j0;
      }
    }
    if (haveB != j1) {
      spread(j1, rowB);
      haveB = j1;
    }
    auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
    const quint32 wb = t.weight, wa = 256 - wb;
    mixLine(dst, rowA.data(), wa, rowB.data(), wb, w);
    if (!masked) continue;
    // Outside the outline nothing, on its edge the coverage's share.
    const auto* cov = reinterpret_cast<const quint32*>(mask.constScanLine(y));
    for (int x = nextPartial(cov, 0, w); x < w; x = nextPartial(cov, x + 1, w)) {
      const quint32 a = cov[x] >> 24;
      dst[x] = a == 0 ? 0u : cover(dst[x], a);
    }
  }
}

}  // namespace ui::glass
