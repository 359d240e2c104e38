// The section pictures' PNG writer: what it writes reads back as the same
// pixels, whatever the size against its bands of rows.
#include "shell/PngWriter.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Every pixel different from its neighbours (a noise no filter predicts),
// with flat runs and gradients between them, opaque.
QImage sample(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int(seed >> 24);
      const bool flat = (x / 7 + y / 5) % 3 == 0;
      image.setPixel(x, y, flat ? qRgb(20, 20, 30) : qRgb(noise, (x * 255) / width, (y * 255) / height));
    }
  }
  return image;
}

QImage decoded(const QByteArray& bytes) {
  QImage image;
  EXPECT_TRUE(image.loadFromData(bytes, "PNG"));
  return image.convertToFormat(QImage::Format_RGB32);
}

TEST(PngWriter, ReadsBackAsTheSamePixels) {
  // Around the band height (120 rows): one band, a band and one row, a
  // band exactly, several bands and a short last one; the pictures' size.
  const struct {
    int width, height;
  } cases[] = {{1, 1}, {3, 2}, {17, 119}, {5, 120}, {5, 121}, {64, 241}, {1100, 720}};
  for (const auto& c : cases) {
    const QImage image = sample(c.width, c.height);
    const QByteArray bytes = Png::opaque(image);
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n")) << label;
    EXPECT_EQ(decoded(bytes), image) << label;
  }
}

TEST(PngWriter, DropsTheAlphaChannelAndRefusesANullPicture) {
  QImage image(9, 4, QImage::Format_ARGB32);
  image.fill(qRgba(200, 100, 50, 10));
  const QImage back = decoded(Png::opaque(image));
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(8, 3), qRgb(200, 100, 50));
  // Another format is converted first.
  QImage gray(6, 3, QImage::Format_Grayscale8);
  gray.fill(77);
  EXPECT_EQ(decoded(Png::opaque(gray)).pixel(5, 2), qRgb(77, 77, 77));
  EXPECT_TRUE(Png::opaque(QImage()).isEmpty());
}

}  // namespace
