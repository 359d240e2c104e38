#pragma once
// The on-device language model. On this platform it is a model server
// running on this machine (LocalModel.hpp); tests install a model of their
// own through `setModelForTests`. A session is made from instructions and tools
// and serves the prompts it is given; the model may call the tools, possibly
// from several threads at once, while it answers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::llm {

// One tool offered to the model: its name, what it is for, the name of its
// one optional text argument (none when it takes no argument) and the
// function that answers a call. `call` must be safe to run from any thread.
struct Tool {
  std::string name;
  std::string description;
  std::optional<std::string> argument;
  std::function<std::string(const std::optional<std::string>& argument)> call;
};

// The answer to one prompt: the model's text, or the description of the
// error that stopped it.
struct Reply {
  std::optional<std::string> text;
  std::string error;  // "" when `text` is present

  bool ok() const { return text.has_value(); }
};

class Session {
 public:
  virtual ~Session() = default;
  // Blocks until the model has answered `prompt` (tool calls included).
  virtual Reply respond(const std::string& prompt) = 0;
};

class Model {
 public:
  virtual ~Model() = default;
  virtual bool available() const = 0;
  // A new session; null when the model cannot be used (each model checks
  // its own availability here).
  virtual std::unique_ptr<Session> makeSession(const std::string& instructions,
                                               std::vector<Tool> tools) = 0;
};

// Whether the on-device model can be used now (asks the local server, at
// most half a second).
bool available();

// A new session on the on-device model with these instructions and tools, or
// null when the model is unavailable.
std::unique_ptr<Session> makeSession(const std::string& instructions, std::vector<Tool> tools = {});

// Installs the model every later call uses; null puts the platform's own
// (the local server) back.
void setModelForTests(std::shared_ptr<Model> model);

}  // namespace platform::llm
