// Times the newer search for duplicate personal files on a prepared home:
// one parallel walk (1 MiB minimum), then the three digest stages.
//   dup_bench [HOME] [--list]
// --list prints each group as one line of its paths (sorted), for comparing
// with other tools.
#include "space/ClutterScanner.hpp"
#include "space/Duplicates.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::string home = "/tmp/h";
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else {
      home = a;
    }
  }
  setenv("HOME", home.c_str(), 1);
  ClutterScanner::forceRoots = true;

  const auto start = std::chrono::steady_clock::now();
  const auto found = ClutterScanner::collect(1'048'576);
  const auto walked = std::chrono::steady_clock::now();
  const auto groups = ClutterScanner::duplicates(found);
  const auto done = std::chrono::steady_clock::now();

  std::int64_t waste = 0, files = 0;
  for (const auto& g : groups) {
    waste += g.reclaimable();
    files += static_cast<std::int64_t>(g.files.size());
  }
  if (list) {
    std::vector<std::string> lines;
    for (const auto& g : groups) {
      std::vector<std::string> paths;
      for (const auto& f : g.files) paths.push_back(f.url);
      std::sort(paths.begin(), paths.end());
      std::string line;
      for (const auto& p : paths) line += (line.empty() ? "" : "\t") + p;
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) std::printf("%s\n", l.c_str());
    return 0;
  }
  const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::printf("found %zu files >= 1 MiB; %zu groups, %lld files, waste %lld bytes; read %lld bytes; "
              "walk %.1f ms, duplicates %.1f ms\n",
              found.size(), groups.size(), static_cast<long long>(files), static_cast<long long>(waste),
              static_cast<long long>(ClutterScanner::bytesHashed()), ms(start, walked), ms(walked, done));
  return 0;
}
