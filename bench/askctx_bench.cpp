// Times what --ask measures before it asks (the pause between the two
// process samples left out), then the ten tools but the two that scan, on
// the home and system root of the environment.
#include "assistant/MacTools.hpp"
#include "shell/Reports.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  using Clock = std::chrono::steady_clock;
  double bestContext = 1e9, bestTools = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    const ToolContext context = CLI::askContext([] {});
    const auto t1 = Clock::now();
    std::size_t bytes = 0;
    for (const MacTools::Spec& tool : MacTools::specs()) {
      if (tool.name == "nettoyage_possible" || tool.name == "securite") continue;
      ProposalBox box;
      std::optional<std::string> argument;
      if (tool.name == "applis") argument = "a";
      if (tool.name == "proposer_action") argument = "nettoyage";
      bytes += MacTools::run(tool.name, argument, context, box).size();
    }
    const auto t2 = Clock::now();
    const double c = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double t = std::chrono::duration<double, std::milli>(t2 - t1).count();
    if (c < bestContext) bestContext = c;
    if (t < bestTools) bestTools = t;
    std::printf("context %.1f ms, tools %.1f ms (%zu bytes, %zu sessions, %zu map entries)\n", c, t, bytes,
                context.sessions.size(), context.spaceMap.size());
  }
  std::printf("best: context %.1f ms, tools %.1f ms\n", bestContext, bestTools);
  return 0;
}
