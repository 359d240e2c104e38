// Checks the update feeds of the applications under the system root
// (ZELVAN_SYSROOT) once, trusting the given extra certificate authority, and
// prints the number of updates found. Driven by bench/feeds-bench.sh.
#include "apps/UpdateScanner.hpp"
#include "platform/Http.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc > 1) platform::http::setExtraCAFileForTests(argv[1]);
  const auto found = UpdateScanner::sparkle();
  std::printf("%zu\n", found.size());
  platform::http::setExtraCAFileForTests("");  // removes the combined authority file
  return 0;
}
