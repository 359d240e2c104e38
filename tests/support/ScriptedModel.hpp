#pragma once
// A language model for tests, installed through the on-device model's seam:
// available (unless told otherwise), it records the instructions, tools and
// prompts it is given, makes the tool calls of its script (one after the
// other, or all at once from several threads) and answers a text or an
// error.
#include "platform/LanguageModel.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedModel : public platform::llm::Model {
 public:
  struct Call {
    std::string tool;
    std::optional<std::string> argument;
  };

  // What the model does for one prompt.
  struct Turn {
    std::vector<Call> calls;      // tools called before answering
    bool parallel = false;        // each call on a thread of its own, all at once
    std::optional<std::string> text;  // the answer; nothing: `error`
    std::string error = "Le modèle n'a pas pu répondre.";
  };

  // What one call of a tool gave.
  struct Result {
    std::string tool;
    std::optional<std::string> argument;
    std::string output;
    bool found = true;  // false when the session offered no such tool
  };

  // One session as it was made and used.
  struct SessionRecord {
    std::string instructions;
    std::vector<platform::llm::Tool> tools;  // as offered (callables included)
    std::vector<std::string> prompts;
  };

  ScriptedModel() = default;
  explicit ScriptedModel(std::string answer) { defaultTurn_.text = std::move(answer); }

  void setAvailable(bool available);
  // Turns used by the next prompts, in order; once used up, the default turn
  // (the answer given to the constructor) serves every prompt.
  void script(std::vector<Turn> turns);
  void setDefault(Turn turn);

  std::vector<SessionRecord> sessions() const;
  std::vector<Result> results() const;

  bool available() const override;
  std::unique_ptr<platform::llm::Session> makeSession(const std::string& instructions,
                                                      std::vector<platform::llm::Tool> tools) override;

 private:
  class ScriptedSession;
  Turn nextTurn();
  void recordPrompt(std::size_t session, const std::string& prompt);
  void recordResult(Result result);

  mutable std::mutex mutex_;
  bool available_ = true;
  std::deque<Turn> turns_;
  Turn defaultTurn_{{}, false, std::string("Réponse du modèle."), {}};
  std::vector<SessionRecord> sessions_;
  std::vector<Result> results_;
};

// Installs a model for one scope and puts the platform's back at its end.
class ModelGuard {
 public:
  explicit ModelGuard(std::shared_ptr<platform::llm::Model> model) {
    platform::llm::setModelForTests(std::move(model));
  }
  ~ModelGuard() { platform::llm::setModelForTests(nullptr); }
  ModelGuard(const ModelGuard&) = delete;
  ModelGuard& operator=(const ModelGuard&) = delete;
};

}  // namespace testsupport
