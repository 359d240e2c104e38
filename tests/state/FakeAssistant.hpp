#pragma once
// Fakes for the assistant side of the state object: an engine that answers
// from a script and can be held, a quick clean and a sessions reader, each
// recording its calls and the threads they ran on.
#include "FakeServices.hpp"

#include "platform/Defaults.hpp"
#include "state/StoreServices.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace statetest {

struct FakeAssistant {
  std::shared_ptr<Recorder> rec;

  std::mutex mutex;
  // Answers handed out in order; once used up, "Réponse." without proposals.
  std::deque<AIAssistant::Answer> answers;
  // Held before answering when set (the test opens it).
  std::shared_ptr<Gate> gate;
  // Runs in the engine's thread while the question is answered.
  std::function<void()> during;
  // What each call received.
  std::vector<std::string> questions;
  std::vector<ToolContext> contexts;
  std::vector<std::size_t> historyAtCall;  // the conversation's length then

  // What the quick clean returns, and what it adds to the stored total.
  Safety::Result cleanResult;
  std::vector<std::string> cleanReasons;

  // What the sessions reader returns.
  std::vector<CleanSession> sessions;

  void add(AIAssistant::Answer answer) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(answer));
  }
};

// Puts the fakes into `s` (the engine, the quick clean, the sessions reader).
inline void addFakeAssistant(StoreServices& s, const std::shared_ptr<FakeAssistant>& fake) {
  s.askAssistant = [fake](AIAssistant& assistant, const std::string& question, const ToolContext& context) {
    fake->rec->note("askAssistant");
    std::shared_ptr<Gate> gate;
    std::function<void()> during;
    {
      std::lock_guard lock(fake->mutex);
      fake->questions.push_back(question);
      fake->contexts.push_back(context);
      fake->historyAtCall.push_back(assistant.history.size());
      gate = fake->gate;
      during = fake->during;
    }
    if (during) during();
    if (gate) gate->wait();
    assistant.history.push_back({{"role", "user"}, {"content", question}});
    std::lock_guard lock(fake->mutex);
    if (fake->answers.empty()) return AIAssistant::Answer{"Réponse.", {}};
    AIAssistant::Answer answer = std::move(fake->answers.front());
    fake->answers.pop_front();
    return answer;
  };
  s.quickClean = [fake](const std::string& reason) {
    fake->rec->note("quickClean");
    std::lock_guard lock(fake->mutex);
    fake->cleanReasons.push_back(reason);
    // The real quick clean stores its own addition.
    if (fake->cleanResult.freed > 0) platform::defaults::addInt("totalFreed", fake->cleanResult.freed);
    return fake->cleanResult;
  };
  s.sessions = [fake] {
    fake->rec->note("sessions");
    std::lock_guard lock(fake->mutex);
    return fake->sessions;
  };
}

}  // namespace statetest
