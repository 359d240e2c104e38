// Times one complete junk scan of the home named by HOME (system root from
// ZELVAN_SYSROOT) and prints what it found, so that a benchmark runner can
// compare it with other tools on the same folder.
#include "engine/JunkScanner.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool quiet = argc > 1 && std::strcmp(argv[1], "-q") == 0;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<JunkCategory> categories = JunkScanner::scan();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!quiet) {
    std::int64_t total = 0;
    std::size_t items = 0;
    for (const JunkCategory& c : categories) {
      std::int64_t size = 0;
      for (const CleanItem& i : c.items) size += i.size;
      std::printf("%-14s %6zu items %14lld bytes\n", c.id.c_str(), c.items.size(), static_cast<long long>(size));
      total += size;
      items += c.items.size();
    }
    std::printf("%-14s %6zu items %14lld bytes\n", "total", items, static_cast<long long>(total));
    std::printf("scan: %.3f s\n", seconds);
  }
  return 0;
}
