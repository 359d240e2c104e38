// The self-test's key search over one file, for timing against
// grep -a -c -E with the same four shapes:
//   keyscan_bench FILE   prints 1 when a key is found, 0 when not, and
//                        "?" when the file cannot be read.
#include "shell/KeyScanner.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keyscan_bench FILE\n");
    return 2;
  }
  const auto found = KeyScanner::fileContainsKey(argv[1]);
  std::printf("%s\n", !found ? "?" : (*found ? "1" : "0"));
  return found ? 0 : 1;
}
