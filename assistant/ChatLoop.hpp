#pragma once
// The conversation machinery of the two chat engines (the hosted service and
// OpenRouter): the tool list in the function-calling form of chat
// completions, and the loop that sends the history, runs the tools a reply
// asks for, and sends again, at most eight times per question. The engines
// differ only in their send function.
#include "assistant/MacTools.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace chat {

using Json = nlohmann::json;

// The result of one chat request: the assistant message as the service
// returned it, or a French failure text that becomes the answer.
struct Turn {
  struct Reply {
    Json message;
  };
  struct Failure {
    std::string text;
  };
  std::variant<Reply, Failure> value;

  static Turn reply(Json message) { return {Reply{std::move(message)}}; }
  static Turn failure(std::string text) { return {Failure{std::move(text)}}; }
};

// Performs exactly one chat request with these messages and tools; never
// fails outward.
using Send = std::function<Turn(const std::vector<Json>& messages, const std::vector<Json>& tools)>;

inline constexpr int kMaxRequests = 8;
// More messages than this are trimmed to the first one and the last kKeep.
inline constexpr std::size_t kTrimAbove = 30;
inline constexpr std::size_t kKeep = 20;

// One function description per tool of MacTools::specs, in order.
std::vector<Json> toolList();

// Puts the system message first when it is not there, then trims a history
// longer than kTrimAbove messages to the first message and the last kKeep,
// dropping tool messages left at the start of the kept part (their call was
// cut off, and chat services refuse a tool message without its call).
void prepareHistory(std::vector<Json>& history, const std::string& instructions);

// The tool and its argument that one entry of "tool_calls" asks for.
struct Call {
  std::string id;
  std::string name;
  std::optional<std::string> argument;
};
Call readCall(const Json& call);

// Answers one question: extends `history` with the user message, every reply
// and one tool message per call, journals "ai_tool" before each tool runs,
// and returns the answer text.
std::string toolLoop(std::vector<Json>& history, const std::string& instructions, const std::string& question,
                     const ToolContext& context, ProposalBox& box, std::string_view engine, const Send& send);

}  // namespace chat
