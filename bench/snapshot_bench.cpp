// The section pictures' own cost: the two scans once, then for every
// section the picture (layout and render) and the PNG write, timed apart.
//   snapshot_bench FOLDER      (HOME names the home to scan)
#include "apps/Protection.hpp"
#include "engine/JunkScanner.hpp"
#include "shell/PngWriter.hpp"
#include "shell/Snapshot.hpp"
#include "shell/StoreWiring.hpp"
#include "state/Store.hpp"
#include "ui/foundation/Motion.hpp"
#include "ui/foundation/Theme.hpp"
#include "state/StoreServices.hpp"

#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: snapshot_bench FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ui::theme::applyApplicationLook(app);
  ui::motion::setReduced(true);
  std::filesystem::create_directories(folder);

  StoreServices services = appStoreServices();
  services.afterCreation = nullptr;
  Store store(std::move(services));
  auto start = std::chrono::steady_clock::now();
  store.setJunk(JunkScanner::scan());
  store.setLaunchItems(ProtectionScanner::scan());
  std::printf("scans %.1f ms\n", msSince(start));
  store.refreshPerformance();

  double worst = 0, total = 0;
  for (Section section : sections::kAll) {
    start = std::chrono::steady_clock::now();
    store.setSection(section);
    const QImage image = Snapshot::picture(store);
    const double drawn = msSince(start);
    // The encoding alone, then the whole write (encoding and atomic
    // replacement with its flush to disk).
    auto encoding = std::chrono::steady_clock::now();
    const QByteArray bytes = Png::opaque(image);
    const double encoded = msSince(encoding);
    const auto written = std::chrono::steady_clock::now();
    Snapshot::writePng(image, folder + "/" + std::string(sections::rawValue(section)) + ".png");
    const double png = msSince(written);
    std::printf("%-12s render %6.1f ms  encode %6.1f ms  png+write %6.1f ms  total %6.1f ms\n",
                std::string(sections::rawValue(section)).c_str(), drawn, encoded, png, drawn + png);
    worst = std::max(worst, drawn + png);
    total += drawn + png;
  }
  std::printf("per section: mean %.1f ms, worst %.1f ms\n", total / sections::kAll.size(), worst);
  return 0;
}
