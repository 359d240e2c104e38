/*
 * Carries a question through a chat service until a reply asks for no more tools. toolLoop
 * prepares the history, sends it through the engine's function, appends the reply, reads its calls
 * with callsOf and readCall, runs them through MacTools and sends again with the results. The
 * caller's history is the shared state: it is changed in place, in conversation order, and keeps
 * what was added even when the question ends in a failure.
 */
#include "assistant/ChatLoop.hpp"

#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/JsonText.hpp"
#include "platform/LocalModel.hpp"

#include <nlohmann/json.hpp>

namespace chat {
namespace {

bool hasRole(const Json& message, std::string_view role) {
  if (!message.is_object()) return false;
  const auto it = message.find("role");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == role;
}

// White space and line ends at both ends.
std::string trimmed(const std::string& s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// One entry that is not an object voids the whole list, and the reply is then treated as the final
// answer.
std::vector<Json> callsOf(const Json& message) {
  std::vector<Json> calls;
  if (!message.is_object()) return calls;
  const auto it = message.find("tool_calls");
  if (it == message.end() || !it->is_array()) return calls;
  for (const Json& call : *it) {
    if (!call.is_object()) return {};  // not a list of objects
    calls.push_back(call);
  }
  return calls;
}

}  // namespace

std::vector<Json> toolList() {
  std::vector<Json> tools;
  for (const MacTools::Spec& tool : MacTools::specs()) {
    tools.push_back(platform::llm::local::functionTool(tool.name, tool.description, tool.argument));
  }
  return tools;
}

// A system message already in front is kept, even if `instructions` differ from it. Trimming runs
// before the new question is added, so a history may pass the limit while its question is being
// answered.
void prepareHistory(std::vector<Json>& history, const std::string& instructions) {
  if (history.empty() || !hasRole(history.front(), "system")) {
    history.insert(history.begin(), Json{{"role", "system"}, {"content", instructions}});
  }
  if (history.size() > kTrimAbove) {
    std::vector<Json> kept;
    kept.reserve(kKeep + 1);
    kept.push_back(std::move(history.front()));
    // With 40 messages the kept part starts at index 20; if 20 and 21 are tool messages, it starts
    // at 22, leaving 18 plus the first. Above 30 messages this start is at least 11, so the first
    // message, already moved out, is not taken twice.
    auto from = history.end() - static_cast<std::ptrdiff_t>(kKeep);
    while (from != history.end() && hasRole(*from, "tool")) ++from;
    for (auto it = from; it != history.end(); ++it) kept.push_back(std::move(*it));
    history = std::move(kept);
  }
}

// Parts that are missing or of the wrong type stay empty instead of failing, so the loop can still
// answer the call.
Call readCall(const Json& call) {
  Call out;
  if (const auto id = call.find("id"); id != call.end() && id->is_string()) out.id = id->get<std::string>();
  const auto fn = call.find("function");
  if (fn == call.end() || !fn->is_object()) return out;
  if (const auto name = fn->find("name"); name != fn->end() && name->is_string()) {
    out.name = name->get<std::string>();
  }
  const auto args = fn->find("arguments");
  if (args == fn->end() || !args->is_string()) return out;
  // The arguments are JSON text inside a string. The first member in written order is taken
  // whatever its name: {"nom":"Safari"} gives "Safari", while {"jours":3} gives no argument
  // because the value is not a string.
  const auto parsed = platform::jsontext::parseOrdered(args->get_ref<const std::string&>());
  if (!parsed || !parsed->is_object() || parsed->empty()) return out;
  const auto& first = parsed->begin().value();
  if (first.is_string()) out.argument = first.get<std::string>();
  return out;
}

std::string toolLoop(std::vector<Json>& history, const std::string& instructions, const std::string& question,
                     const ToolContext& context, ProposalBox& box, std::string_view engine, const Send& send) {
  const std::vector<Json> tools = toolList();
  prepareHistory(history, instructions);
  // Linux names are bytes: text that is not UTF-8 could never be sent again.
  history.push_back({{"role", "user"}, {"content", ToolActions::toValidUtf8(question)}});
  for (int request = 1;; ++request) {
    Turn turn = send(history, tools);
    // The user message stays in the history without an answer after it.
    if (auto* failure = std::get_if<Turn::Failure>(&turn.value)) return failure->text;
    history.push_back(std::move(std::get<Turn::Reply>(turn.value).message));
    // The calls are copies, which matters because the push_back below may reallocate the history
    // and would leave references into the reply dangling.
    const std::vector<Json> calls = callsOf(history.back());
    if (calls.empty()) {
      const Json& message = history.back();
      const auto content = message.is_object() ? message.find("content") : message.end();
      // A null or missing content gives an empty answer.
      return content != message.end() && content->is_string() ? trimmed(content->get<std::string>())
                                                               : std::string();
    }
    // Each call gets one tool message carrying its id, in the order asked, so the next request
    // pairs results with calls.
    for (const Json& raw : calls) {
      const Call call = readCall(raw);
      Journal::log("ai_tool", {{"engine", engine}, {"tool", call.name}, {"arg", call.argument.value_or("")}});
      const std::string text = ToolActions::toValidUtf8(MacTools::run(call.name, call.argument, context, box));
      history.push_back({{"role", "tool"}, {"tool_call_id", call.id}, {"content", text}});
    }
    // Tested after the tools have run, so the eighth reply's calls also have their results in the
    // history, although they are not sent for this question.
    if (request >= kMaxRequests) return "Je n'ai pas réussi à conclure, repose ta question autrement.";
  }
}

}  // namespace chat
