// Times one question to the on-device engine (the model server of
// OLLAMA_HOST, played by tests/support/model_server.py) on the home and
// system root of the environment: the whole answer, the tools' own work
// measured apart, and curl sending the same requests to the same server.
// Usage: ask_bench SERVER_LOG [rounds]  (see ask-bench.sh)
#include "assistant/AIAssistant.hpp"
#include "platform/LocalModel.hpp"
#include "shell/Reports.hpp"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run() passes it on so that children inherit the
// environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Sorts a copy and returns the upper middle value for an even count, or 0 when there are no times.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Finds the program through PATH and waits for it to end. A command that cannot be started is
// skipped.
void run(std::vector<std::string> args) {
  std::vector<char*> argv;
  // Taken by reference because argv points into the strings of args, which live until run returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  // Waiting makes the caller's timing span the child's whole life, and leaves no zombie behind.
  waitpid(pid, &status, 0);
}

// The bodies of the last `count` chat requests in the server's log.
std::vector<std::string> lastPosts(const std::string& log, std::size_t count) {
  std::vector<std::string> posts;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a line that is not JSON yields a discarded value, which is no object
    // and is passed over.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("method", "") == "POST") posts.push_back(j.value("body", ""));
  }
  // Drops from the front, so with nine posts and a count of 2 the first seven go and order is
  // kept.
  if (posts.size() > count) posts.erase(posts.begin(), posts.end() - static_cast<std::ptrdiff_t>(count));
  return posts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ask_bench SERVER_LOG [rounds]\n");
    return 2;
  }
  const std::string log = argv[1];
  // An odd number of rounds gives the median a true middle value.
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  const std::optional<std::string> base = platform::llm::local::serverAddress();
  if (!base) return 2;
  const std::string question = "Pourquoi mon disque est plein ?";
  // Measured once and shared by every round, so its cost is in none of the figures.
  const ToolContext context = CLI::askContext([] {});

  std::vector<double> asks, tools;
  std::string answer;
  // The result is dropped, keeping first-use costs out of the rounds.
  AIAssistant().ask(question, context);  // warm-up
  for (int r = 0; r < rounds; ++r) {
    // A new assistant per round, built before the clock starts, carries nothing over from the
    // previous question.
    AIAssistant assistant;
    const auto t0 = Clock::now();
    answer = assistant.ask(question, context).answer;
    const auto t1 = Clock::now();
    ProposalBox box;
    // Runs the tools chosen for this question again, outside ask(), so that their time can be
    // subtracted from the whole.
    for (const std::string& name : AIAssistant::prefetchTools(question, box)) {
      MacTools::run(name, std::nullopt, context, box);
    }
    MacTools::run("espace_disque", std::nullopt, context, box);
    const auto t2 = Clock::now();
    asks.push_back(ms(t0, t1));
    tools.push_back(ms(t1, t2));
  }

  // Read once the rounds are over, so these are the latest requests logged, before curl adds its
  // own.
  const std::vector<std::string> posts = lastPosts(log, 2);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    files.push_back("/tmp/ask-bench-post-" + std::to_string(i) + ".json");
    // The temporary stream closes at the end of the statement, so the file is complete before curl
    // reads it.
    std::ofstream(files.back()) << posts[i];
  }
  std::vector<double> curlPosts, curlAll;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    run({"curl", "-s", "-o", "/dev/null", *base + "/v1/models"});  // the engine's one availability check
    const auto t1 = Clock::now();
    // Each post starts its own curl, so process start and connection count in its time.
    for (const std::string& f : files) {
      run({"curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "--data-binary", "@" + f,
           *base + "/v1/chat/completions"});
    }
    const auto t2 = Clock::now();
    // The posts alone go here; curlAll also includes the model-list request sent before t1.
    curlPosts.push_back(ms(t1, t2));
    curlAll.push_back(ms(t0, t2));
  }
  const double ask = median(asks), tool = median(tools);
  // The log may hold fewer than two posts, so each size is checked before it is read.
  std::printf("answer: %zu bytes; %zu chat requests of %zu and %zu bytes\n", answer.size(), posts.size(),
              posts.empty() ? 0 : posts[0].size(), posts.size() < 2 ? 0 : posts[1].size());
  std::printf("ask (median of %d): %.2f ms\n", rounds, ask);
  std::printf("tools apart: %.2f ms\n", tool);
  // A difference of two medians, not a median of differences: 50 ms asked and 30 ms of tools give
  // 20.
  std::printf("engine overhead (ask - tools): %.2f ms\n", ask - tool);
  std::printf("curl, the two chat posts: %.2f ms; with the model-list probe: %.2f ms\n", median(curlPosts),
              median(curlAll));
  // Tool time is added to curl's so both sides do the same work: 50 / (15 + 30) prints 1.11.
  std::printf("ratio ask / (curl posts + tools): %.2f; ask / (curl all + tools): %.2f\n",
              ask / (median(curlPosts) + tool), ask / (median(curlAll) + tool));
  for (const std::string& f : files) std::remove(f.c_str());
  return 0;
}
