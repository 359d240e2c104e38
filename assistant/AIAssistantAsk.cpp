// The assistant's front: one question, the engine chosen in the settings,
// and the proposals collected while it answered.
#include "assistant/AIAssistant.hpp"
#include "assistant/AISettings.hpp"

const std::string AIAssistant::kAppleUnavailable =
    "L'IA d'Apple n'est pas disponible sur ce Mac (il faut macOS 26 et Apple Intelligence), choisis Zelvan IA "
    "ou le modèle avancé.";

AIAssistant::Answer AIAssistant::ask(const std::string& question, const ToolContext& context) {
  ProposalBox box;
  std::string answer;
  switch (AISettings::engine()) {
    case AIEngineKind::zelvan:
      answer = askZelvan(question, context, box);
      break;
    case AIEngineKind::apple:
      answer = askApple(question, context, box);
      break;
    case AIEngineKind::openrouter:
      answer = askOpenRouter(question, context, box);
      break;
  }
  return {std::move(answer), box.take()};
}

std::string AIAssistant::askApple(const std::string& question, const ToolContext& context, ProposalBox& box) {
  // The on-device engine makes its session before it runs any tool, and no
  // session can be made while the model is unavailable: that is the guard,
  // answered with one request to the model server.
  return askAppleNative(question, context, box);
}

std::string AIAssistant::toolLoop(const std::string& question, const ToolContext& context, ProposalBox& box,
                                  std::string_view engine, const chat::Send& send) {
  return chat::toolLoop(history, instructions, question, context, box, engine, send);
}
