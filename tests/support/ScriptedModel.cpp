/*
 * Plays a model from a queue of turns and records how it was used. makeSession adds a record and
 * returns a session that knows its index; respond stores the prompt there, takes a turn, makes its
 * tool calls and returns a text or an error. All sessions share the model's queue and records
 * under one mutex, which is not held while a tool runs. Sessions keep a reference to the model, so
 * it must outlive them.
 */
#include "support/ScriptedModel.hpp"

#include <thread>

namespace testsupport {

class ScriptedModel::ScriptedSession : public platform::llm::Session {
 public:
  ScriptedSession(ScriptedModel& model, std::size_t index, std::vector<platform::llm::Tool> tools)
      : model_(model), index_(index), tools_(std::move(tools)) {}

  platform::llm::Reply respond(const std::string& prompt) override {
    model_.recordPrompt(index_, prompt);
    const Turn turn = model_.nextTurn();
    if (turn.parallel) {
      std::vector<std::thread> threads;
      threads.reserve(turn.calls.size());
      // Each thread works on its own copy of the call. Results are recorded in the order the tools
      // finish, which may differ from the script's.
      for (const Call& call : turn.calls) threads.emplace_back([this, call] { run(call); });
      for (std::thread& t : threads) t.join();
    } else {
      for (const Call& call : turn.calls) run(call);
    }
    platform::llm::Reply reply;
    // A text that is set but empty still counts as an answer.
    if (turn.text) {
      reply.text = turn.text;
    } else {
      reply.error = turn.error;
    }
    return reply;
  }

 private:
  void run(const Call& call) {
    // found starts as false and changes only when a tool of that name with a callable has run, so
    // an unknown tool is still recorded, with an empty output.
    Result result{call.tool, call.argument, {}, false};
    for (const platform::llm::Tool& tool : tools_) {
      if (tool.name != call.tool || !tool.call) continue;
      result.output = tool.call(call.argument);
      result.found = true;
      break;
    }
    model_.recordResult(std::move(result));
  }

  ScriptedModel& model_;
  std::size_t index_;
  std::vector<platform::llm::Tool> tools_;
};

void ScriptedModel::setAvailable(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = available;
}

void ScriptedModel::script(std::vector<Turn> turns) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Turns left over from an earlier script are dropped.
  turns_.assign(turns.begin(), turns.end());
}

void ScriptedModel::setDefault(Turn turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultTurn_ = std::move(turn);
}

std::vector<ScriptedModel::SessionRecord> ScriptedModel::sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

std::vector<ScriptedModel::Result> ScriptedModel::results() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return results_;
}

bool ScriptedModel::available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return available_;
}

std::unique_ptr<platform::llm::Session> ScriptedModel::makeSession(
    const std::string& instructions, std::vector<platform::llm::Tool> tools) {
  std::size_t index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_) return nullptr;
    index = sessions_.size();
    // The record takes a copy because tools moves into the session below. Records are only ever
    // appended, so the index stays valid.
    sessions_.push_back(SessionRecord{instructions, tools, {}});
  }
  return std::make_unique<ScriptedSession>(*this, index, std::move(tools));
}

ScriptedModel::Turn ScriptedModel::nextTurn() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The default turn is copied, not consumed, so it can serve any number of prompts.
  if (turns_.empty()) return defaultTurn_;
  Turn turn = std::move(turns_.front());
  turns_.pop_front();
  return turn;
}

void ScriptedModel::recordPrompt(std::size_t session, const std::string& prompt) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[session].prompts.push_back(prompt);
}

void ScriptedModel::recordResult(Result result) {
  std::lock_guard<std::mutex> lock(mutex_);
  results_.push_back(std::move(result));
}

}  // namespace testsupport
