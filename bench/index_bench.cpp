// Builds the folder-size index once (or `repeat` times) for the home folder
// named by HOME and the system root named by ZELVAN_SYSROOT.
//
//   HOME=/tmp/h ZELVAN_SYSROOT=/tmp/empty index_bench [repeat]
//
// Prints the number of entries, their byte total and the seconds taken.
#include "space/DiskIndex.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int repeat = argc > 1 ? std::atoi(argv[1]) : 1;
  if (repeat < 1) repeat = 1;
  std::size_t entries = 0;
  long long total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    const DiskIndex index = DiskIndex::build();
    entries = index.sizes.size();
    total = 0;
    for (const auto& [path, size] : index.sizes) total += size;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu entries  %lld bytes  %.6f s  (%d runs)\n", entries, total, seconds, repeat);
  return 0;
}
