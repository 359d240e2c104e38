// A program of the build: draws the product icon into the application
// bundle as one PNG of 256 × 256 pixels. The weekly job's notification shows
// it; that job runs without the means to draw, so the picture is made here,
// once, beside the executable it belongs to.
//
//   zelvan_bundle_icon "<bundle>/Contents/Resources/AppIcon.png"
#include "ui/foundation/ZelvanIcon.hpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zelvan_bundle_icon FILE.png\n");
    return 2;
  }
  const QString target = QString::fromLocal8Bit(argv[1]);
  // The build has no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int count = 1;
  QGuiApplication app(count, argv);
  const QImage icon = ZelvanIcon::image(256, AppIcon::accent());
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) return 1;
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || !icon.save(&file, "PNG") || !file.commit()) {
    std::fprintf(stderr, "zelvan_bundle_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
