#include "shell/PngWriter.hpp"

#include <QImage>

// Qt's `emit` keyword would clash with a member of the task arena's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Png {

namespace {

// Rows compressed together: each band starts with an empty dictionary,
// which costs little at this height.
constexpr int kBandRows = 120;
// The row filter "Up": each byte less the byte above it.
constexpr unsigned char kFilterUp = 2;

void put32(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// A chunk: its length, type and data, and the CRC of type and data.
void chunk(QByteArray& out, const char* type, const QByteArray& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  put32(out, static_cast<std::uint32_t>(
                 crc32_z(0, reinterpret_cast<const Bytef*>(out.constData() + start), std::size_t(out.size() - start))));
}

// The red, green and blue bytes of row `y` of an RGB32 picture.
void rgbRow(const QImage& image, int y, unsigned char* out) {
  const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  for (int x = 0; x < image.width(); ++x) {
    out[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
    out[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
    out[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
  }
}

struct Band {
  std::vector<unsigned char> deflated;  // raw deflate, byte-aligned at its end
  uLong adler = 1;                      // of the filtered rows
  std::size_t length = 0;               // bytes of filtered rows
  bool ok = false;
};

// Rows [first, last) filtered and compressed; the last band ends the
// stream, every other one ends on a byte boundary for the next to follow.
Band compress(const QImage& image, int first, int last, bool final) {
  Band band;
  const std::size_t width = std::size_t(image.width()) * 3;
  std::vector<unsigned char> filtered(std::size_t(last - first) * (width + 1));
  std::vector<unsigned char> above(width, 0), row(width);
  if (first > 0) rgbRow(image, first - 1, above.data());
  unsigned char* out = filtered.data();
  for (int y = first; y < last; ++y) {
    rgbRow(image, y, row.data());
    *out++ = kFilterUp;
    for (std::size_t i = 0; i < width; ++i) *out++ = static_cast<unsigned char>(row[i] - above[i]);
    std::swap(above, row);
  }
  band.length = filtered.size();
  band.adler = adler32_z(1, filtered.data(), filtered.size());

  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
  // Room for the worst case and the flush's empty block.
  band.deflated.resize(deflateBound(&z, uLong(filtered.size())) + 16);
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = band.deflated.data();
  z.avail_out = static_cast<uInt>(band.deflated.size());
  const int status = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = z.avail_in == 0 && z.avail_out > 0 && (final ? status == Z_STREAM_END : status == Z_OK);
  band.deflated.resize(z.total_out);
  deflateEnd(&z);
  return band;
}

}  // namespace

QByteArray opaque(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  const int height = rgb.height();
  const int count = (height + kBandRows - 1) / kBandRows;
  std::vector<Band> bands(std::size_t(count), Band{});
  tbb::parallel_for(0, count, [&](int i) {
    bands[std::size_t(i)] = compress(rgb, i * kBandRows, std::min(height, (i + 1) * kBandRows), i == count - 1);
  });

  // One zlib stream: its header (deflate, 32 KiB window, fastest level),
  // the bands one after another, and the checksum of all filtered rows.
  QByteArray stream;
  stream.append(char(0x78));
  stream.append(char(0x01));
  uLong adler = 1;
  for (const Band& band : bands) {
    if (!band.ok) return {};
    stream.append(reinterpret_cast<const char*>(band.deflated.data()), qsizetype(band.deflated.size()));
    adler = adler32_combine(adler, band.adler, z_off_t(band.length));
  }
  put32(stream, static_cast<std::uint32_t>(adler));

  QByteArray header;
  put32(header, static_cast<std::uint32_t>(rgb.width()));
  put32(header, static_cast<std::uint32_t>(height));
  // 8 bits a channel, RGB, deflate, the five row filters, no interlacing.
  header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));

  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  file.reserve(stream.size() + 64);
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", stream);
  chunk(file, "IEND", QByteArray());
  return file;
}

}  // namespace Png
