// Code signature benchmark on a prepared home:
//   sign_bench prepare ROOT HOME   makes a test authority in ROOT/ca (anchors
//                                  under the system root ROOT), a bundle of
//                                  about 1 GiB in a few thousand files at
//                                  HOME/Applications/Big.app, and signs every
//                                  bundle of HOME/Applications
//   sign_bench verify ROOT HOME    full validation of every bundle against the
//                                  requirement an update must meet
//   sign_bench scan ROOT HOME      times AppTrustScanner::scan()
#include "apps/AppTrust.hpp"
#include "platform/Bundle.hpp"
#include "platform/CodeSignature.hpp"
#include "platform/CodeSigner.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Shared by two separate runs: prepare puts it in the developer's identity and verify demands it
// as the leaf's subject.OU. After changing it, prepare the home again.
constexpr const char* kTeam = "BENCHTEAM";

// Lists in readdir's order, not sorted. An entry named just ".app" is left out, and a folder that
// cannot be opened gives an empty list.
std::vector<std::string> bundles(const std::string& home) {
  std::vector<std::string> out;
  const std::string folder = home + "/Applications";
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".app") out.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  return out;
}

// Signing and verifying both take the identifier from here, so a bundle that has none, or cannot
// be opened, gets the same fallback on both sides.
std::string identifierOf(const std::string& bundle) {
  const auto info = platform::openBundle(bundle);
  const std::string id = info ? info->identifier() : "";
  return id.empty() ? "com.example.bench" : id;
}

// About 1 GiB in 3000 files of 32 KiB to 680 KiB, in 60 folders.
void makeBig(const std::string& app) {
  std::filesystem::create_directories(app + "/Contents/MacOS");
  std::ofstream(app + "/Contents/Info.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
         "<string>com.example.big</string><key>CFBundleExecutable</key><string>Big</string></dict></plist>\n";
  std::ofstream(app + "/Contents/MacOS/Big") << "binary\n";
  // The fixed seed gives the same sizes and bytes on every prepare, so timings from different
  // homes stay comparable.
  std::mt19937_64 rnd(42);
  // Room for the largest file: size is at most 696319 bytes, so the fill below writes 696319 / 8 +
  // 1 = 87040 words, exactly this block's length. Raise both limits together.
  std::vector<std::uint64_t> block(680 * 1024 / 8);
  for (int i = 0; i < 3000; ++i) {
    const std::string folder = app + "/Contents/Resources/part" + std::to_string(i % 60);
    std::filesystem::create_directories(folder);
    // The mean is about 356 KiB, which over 3000 files comes to roughly 1.02 GiB.
    const std::size_t size = 32 * 1024 + rnd() % (648 * 1024);
    // Refilled for each file so that no two share their content; the extra word covers a size that
    // is not a multiple of 8.
    for (std::size_t k = 0; k < size / 8 + 1; ++k) block[k] = rnd();
    std::ofstream out(folder + "/data" + std::to_string(i) + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(size));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sign_bench prepare|verify|scan ROOT HOME\n");
    return 2;
  }
  const std::string mode = argv[1], root = argv[2], home = argv[3];
  // Both variables are set before the first platform call, so that the lookups below see the
  // prepared root and home.
  setenv("ZELVAN_SYSROOT", root.c_str(), 1);
  setenv("HOME", home.c_str(), 1);

  if (mode == "prepare") {
    const auto ca = platform::codesigner::makeAuthority(root + "/ca");
    const auto dev = ca.developer("bench", {"Bench Developer", kTeam, false, false});
    if (!ca.ok || dev.certFile.empty()) return 1;
    // Must come before the listing below, or Big.app would be left unsigned.
    makeBig(home + "/Applications/Big.app");
    for (const auto& b : bundles(home))
      if (!platform::codesigner::signBundle(b, identifierOf(b), dev)) {
        std::fprintf(stderr, "cannot sign %s\n", b.c_str());
        return 1;
      }
    return 0;
  }
  if (mode == "verify") {
    int failed = 0;
    for (const auto& b : bundles(home)) {
      const std::string requirement = "identifier \"" + identifierOf(b) +
                                      "\" and anchor apple generic and certificate leaf[subject.OU] = \"" + kTeam +
                                      "\"";
      // A failure is counted and the loop goes on, so a timed run still covers every bundle.
      if (!platform::codesign::validWithRequirement(b, requirement)) ++failed;
    }
    if (failed) std::fprintf(stderr, "%d bundles failed\n", failed);
    return failed ? 1 : 0;
  }
  if (mode == "scan") {
    const auto start = std::chrono::steady_clock::now();
    const auto rated = AppTrustScanner::scan();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu applications rated in %.3f s\n", rated.size(), s);
    return 0;
  }
  // An unknown mode ends with the same status as a wrong argument count.
  return 2;
}
