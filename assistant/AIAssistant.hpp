#pragma once
// The one object through which the program talks to a language model: it
// keeps the conversation from one question to the next and carries the
// instruction text every engine gives the model. Owned by one thread (the
// state object's, or the command line's for one question).
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class AIAssistant {
 public:
  // One chat message: at least "role" and "content" (texts).
  using Message = nlohmann::json;

  AIAssistant() = default;

  // The conversation so far, oldest first; empty for a new assistant. The
  // engines read and extend it; emptying it starts a new conversation.
  std::vector<Message> history;

  // Starts a new conversation: the next question carries no earlier exchange.
  void resetConversation() { history.clear(); }

  // The French instruction text of every engine: eight lines joined by single
  // line feeds, without a final one.
  static const std::string instructions;
};
