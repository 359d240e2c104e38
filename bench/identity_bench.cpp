// Times the identity move alone, inside one process, so that the start-up
// noise of a busy machine does not hide it:
//   identity_bench SCRIPT RUNS
// runs RUNS times, in the home folder $HOME: remove what the previous run
// left ("rm -rf $HOME/Library"), optionally prepare an earlier identity with
// SCRIPT ("-" for none), then time RenameMigration::identity(). Prints the
// median and the minimum in milliseconds.
#include "platform/Launchctl.hpp"
#include "shell/RenameMigration.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: identity_bench SCRIPT|- RUNS\n");
    return 2;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || std::string(home).rfind("/tmp/", 0) != 0 && std::string(home).rfind("/dev/shm/", 0) != 0) {
    std::fprintf(stderr, "identity_bench: HOME must be a folder under /tmp or /dev/shm\n");
    return 2;
  }
  const std::string script = argv[1];
  const int runs = std::atoi(argv[2]);
  std::vector<double> ms;
  for (int k = 0; k < runs; ++k) {
    std::string prepare = "rm -rf '" + std::string(home) + "/Library'";
    if (script != "-") prepare += " && '" + script + "' '" + home + "'";
    if (std::system(prepare.c_str()) != 0) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    RenameMigration::identity();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median %.3f ms, min %.3f ms over %d runs\n", ms[ms.size() / 2], ms.front(), runs);
  return 0;
}
