// Times Files::size (and, on request, Files::sizeSlow) on one folder.
//
//   size_bench DIR [repeat] [--slow] [--cold]
//
// Prints the byte count of the first run and the seconds of each measure
// (total over `repeat` runs). --cold empties the page cache before each run
// (sync, then 3 into /proc/sys/vm/drop_caches: root only), outside the time.
#include "engine/Files.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Writes back what is dirty, then drops the page cache, the dentries and
// the inodes. False when the kernel refuses (not root).
bool dropCaches() {
  ::sync();
  FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("3\n", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

template <typename F>
double timed(int repeat, bool cold, std::int64_t& bytes, F&& measure) {
  double seconds = 0;
  for (int i = 0; i < repeat; ++i) {
    if (cold && !dropCaches()) {
      std::fprintf(stderr, "size_bench: cannot empty the page cache (root only)\n");
      std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    bytes = measure();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int repeat = 1;
  bool slow = false;
  bool cold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slow") == 0) {
      slow = true;
    } else if (std::strcmp(argv[i], "--cold") == 0) {
      cold = true;
    } else if (dir.empty()) {
      dir = argv[i];
    } else {
      repeat = std::atoi(argv[i]);
      if (repeat < 1) repeat = 1;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: size_bench DIR [repeat] [--slow] [--cold]\n");
    return 2;
  }

  const char* state = cold ? "cold" : "warm";
  std::int64_t fast = 0;
  const double fastSeconds = timed(repeat, cold, fast, [&] { return Files::size(dir); });
  std::printf("size      %lld bytes  %.6f s  (%d runs, %s)\n", static_cast<long long>(fast), fastSeconds, repeat,
              state);
  if (slow) {
    std::int64_t reference = 0;
    const double slowSeconds = timed(repeat, cold, reference, [&] { return Files::sizeSlow(dir); });
    std::printf("sizeSlow  %lld bytes  %.6f s  (%d runs, %s)%s\n", static_cast<long long>(reference), slowSeconds,
                repeat, state, reference == fast ? "" : "  MISMATCH");
    if (reference != fast) return 1;
  }
  return 0;
}
