// Runs the model-list filter of the assistant settings over a saved body and
// prints the kept identifiers, one a line. Driven by bench/models-bench.sh.
#include "assistant/AISettings.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: models_bench MODELS.json\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& id : AISettings::modelsFrom(body)) std::printf("%s\n", id.c_str());
  return 0;
}
