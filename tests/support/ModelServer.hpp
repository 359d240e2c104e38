#pragma once
// A scripted language model server on the loopback address for tests
// (tests/support/model_server.py, a child process of the test stopped by its
// own pid): the model list and chat completions of the OpenAI-compatible
// API, answering each chat request with the next turn of a script that a
// test may change at any time (tool calls, text, errors, garbage, silence, a
// connection closed mid-answer). Plain http, or https with a certificate of
// an authority made for it (trusted while a TrustTestAuthority lives).
#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ModelServer {
 public:
  explicit ModelServer(bool https = false);  // fails the test (ADD_FAILURE) when it cannot start
  ~ModelServer();
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https)
  std::string base() const;
  // The value of OLLAMA_HOST that reaches this server: "127.0.0.1:PORT".
  std::string host() const;
  const std::string& caFile() const { return caFile_; }

  // The script (see model_server.py): {"models": [...], "turns": [...]}.
  // The next chat request takes the first turn of a new script.
  void setScript(const nlohmann::json& script);

  // Every request so far: {"method", "path", "headers", "body"}.
  std::vector<nlohmann::json> requests() const;
  // The bodies of the chat requests so far, parsed.
  std::vector<nlohmann::json> chatRequests() const;

  // Turns of a script.
  static nlohmann::json text(const std::string& answer) { return {{"text", answer}}; }
  static nlohmann::json call(const std::string& tool, const nlohmann::json& arguments = "{}",
                             const std::string& id = "call_1") {
    return {{"tool_calls", nlohmann::json::array({{{"name", tool}, {"arguments", arguments}, {"id", id}}})}};
  }

 private:
  std::string dir_, caFile_, scriptFile_, logFile_;
  bool https_ = false;
  int epoch_ = 0;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
