#pragma once
// The one object through which the program talks to a language model: it
// keeps the conversation from one question to the next and carries the
// instruction text every engine gives the model. Owned by one thread (the
// state object's, or the command line's for one question).
#include "assistant/ChatLoop.hpp"
#include "assistant/Proposal.hpp"
#include "assistant/ToolContext.hpp"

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

  // ---- Questions ----
  using Turn = chat::Turn;
  struct Answer {
    std::string answer;
    std::vector<Proposal> proposals;  // in the order first proposed
  };
  // Answers one question with the engine chosen in the settings (read once).
  // Blocking; never fails outward: every failure is the answer text, beside
  // whatever was proposed before it. One question at a time per assistant.
  Answer ask(const std::string& question, const ToolContext& context);

  // The engines, each answering into the question's box.
  std::string askZelvan(const std::string& question, const ToolContext& context, ProposalBox& box);
  std::string askOpenRouter(const std::string& question, const ToolContext& context, ProposalBox& box);
  std::string askAppleNative(const std::string& question, const ToolContext& context, ProposalBox& box);
  // The chat tool loop of the two chat engines over `history`.
  std::string toolLoop(const std::string& question, const ToolContext& context, ProposalBox& box,
                       std::string_view engine, const chat::Send& send);
  // The tools whose facts the on-device engine fetches in advance for this
  // question, in order; adds the keyword proposals to `box`.
  static std::vector<std::string> prefetchTools(const std::string& question, ProposalBox& box);

  // The on-device engine's answer where there is no on-device model.
  static const std::string kAppleUnavailable;

 private:
  std::string askApple(const std::string& question, const ToolContext& context, ProposalBox& box);
};
