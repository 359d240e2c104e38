// A program of the build: draws the product icon into PNG files, each at its
// own pixel size. The weekly job's notification shows the one of 256 × 256
// pixels in the application bundle (that job runs without the means to draw,
// so the picture is made here, once, beside the executable it belongs to);
// an install puts the others in the desktop's icon theme.
//
//   zelvan_bundle_icon SIZE FILE.png [SIZE FILE.png]...
#include "ui/foundation/ZelvanIcon.hpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: zelvan_bundle_icon SIZE FILE.png [SIZE FILE.png]...\n");
    return 2;
  }
  // The build has no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int count = 1;
  QGuiApplication app(count, argv);
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 4096) {
      std::fprintf(stderr, "zelvan_bundle_icon: not a size: %s\n", argv[i]);
      return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[i + 1]);
    const QImage icon = ZelvanIcon::image(size, AppIcon::accent());
    QSaveFile file(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        !icon.save(&file, "PNG") || !file.commit()) {
      std::fprintf(stderr, "zelvan_bundle_icon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
