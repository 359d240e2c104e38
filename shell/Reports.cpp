/*
 * Measures five fixed folders of the home with the older and the newer size routine and prints one
 * line for each, with both sizes and both durations. The two walks run one after the other on the
 * same path, so a line shows a difference in result as well as in speed.
 */
#include "shell/Reports.hpp"

#include "engine/Files.hpp"
#include "platform/Paths.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace CLI {

namespace {

// The steady clock never goes back, so a change of the system time during a walk can't distort the
// duration.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fixed1(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", seconds);
  return buf;
}

}  // namespace

void bench(std::ostream& out) {
  static constexpr std::array<std::string_view, 5> kFolders = {
      "Library/Application Support", "Library/Developer", "Library/Caches", ".npm",
      "Library/Containers"};
  const std::string home = Files::home();
  for (std::string_view entry : kFolders) {
    const std::string folder = platform::join(home, entry);

    auto start = std::chrono::steady_clock::now();
    const std::int64_t slow = Files::sizeSlow(folder);
    const double slowSeconds = secondsSince(start);

    start = std::chrono::steady_clock::now();
    const std::int64_t fast = Files::size(folder);
    const double fastSeconds = secondsSince(start);

    out << entry << ": ancien " << Files::byteFormatter(slow) << " en " << fixed1(slowSeconds)
        << " s — nouveau " << Files::byteFormatter(fast) << " en " << fixed1(fastSeconds)
        << " s\n";
  }
}

}  // namespace CLI
