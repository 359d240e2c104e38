// Times Files::size (and, on request, Files::sizeSlow) on one folder.
//
//   size_bench DIR [repeat] [--slow]
//
// Prints the byte count of the first run and the seconds of each measure
// (total over `repeat` runs).
#include "engine/Files.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
double timed(int repeat, std::int64_t& bytes, F&& measure) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) bytes = measure();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int repeat = 1;
  bool slow = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slow") == 0) {
      slow = true;
    } else if (dir.empty()) {
      dir = argv[i];
    } else {
      repeat = std::atoi(argv[i]);
      if (repeat < 1) repeat = 1;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: size_bench DIR [repeat] [--slow]\n");
    return 2;
  }

  std::int64_t fast = 0;
  const double fastSeconds = timed(repeat, fast, [&] { return Files::size(dir); });
  std::printf("size      %lld bytes  %.6f s  (%d runs)\n", static_cast<long long>(fast), fastSeconds, repeat);
  if (slow) {
    std::int64_t reference = 0;
    const double slowSeconds = timed(repeat, reference, [&] { return Files::sizeSlow(dir); });
    std::printf("sizeSlow  %lld bytes  %.6f s  (%d runs)%s\n", static_cast<long long>(reference), slowSeconds,
                repeat, reference == fast ? "" : "  MISMATCH");
    if (reference != fast) return 1;
  }
  return 0;
}
