#pragma once
// PNG files of opaque pictures, made fast: every row is filtered with the
// row above it and the rows are compressed at zlib's fastest level in bands,
// all bands at once on the task arena, joined into the file's one stream.
// About a third of the time of Qt's own writer, for files a quarter larger.
#include <QByteArray>

class QImage;

namespace Png {

// The PNG file of `image` as an opaque picture (8-bit RGB; an alpha channel
// is dropped). Empty for a null image or when compression fails.
QByteArray opaque(const QImage& image);

}  // namespace Png
