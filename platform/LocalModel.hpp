#pragma once
// The on-device model of this platform: a language model server running on
// this machine (Ollama, llama.cpp's server, LM Studio...) that speaks the
// OpenAI-compatible chat API under "/v1". Its address comes from OLLAMA_HOST
// ("host", "host:port", "http://host:port", "https://host:port"), by default
// http://127.0.0.1:11434. Only this machine is ever contacted: a host that is
// not a loopback address makes the model unavailable, so nothing a question
// carries leaves the computer.
//
// The model is available when the server lists at least one model within
// kProbeTimeout; the first one listed answers. A session sends the
// instructions as the system message and each prompt as the user message,
// with the tools as function descriptions, and runs the tools the model
// calls until it answers in text: at most kMaxRounds requests and kBudget in
// all per prompt. Everything the server sends is untrusted: bodies over
// kReplyCap, text that is not JSON, unknown tools and arguments that are not
// text are failures or are ignored, never a crash.
#include "platform/LanguageModel.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::llm::local {

inline constexpr std::chrono::milliseconds kProbeTimeout{500};
inline constexpr int kMaxRounds = 8;
inline constexpr std::chrono::seconds kBudget{120};
inline constexpr std::size_t kReplyCap = 1024u * 1024u;
inline constexpr std::size_t kModelNameCap = 256;

// The server's base address (scheme, numeric loopback host and port, no
// path) for this value of OLLAMA_HOST (nothing: the variable is not set), or
// nothing when it names another machine or cannot be read. "localhost" and
// the wildcard addresses ("0.0.0.0", "::") mean this machine and are reached
// at 127.0.0.1 or [::1].
std::optional<std::string> serverAddress(std::optional<std::string_view> ollamaHost);

// The address for the current environment.
std::optional<std::string> serverAddress();

// One tool as a function description of the chat-completions API: its name,
// its description and, when it takes one, its one optional text argument
// (described as "Valeur de " and the argument's name; never required).
nlohmann::json functionTool(const std::string& name, const std::string& description,
                            const std::optional<std::string>& argument);

// The model served at `base`, or nothing when the server does not answer in
// time with at least one model.
std::optional<std::string> firstModel(const std::string& base);

// The platform's own model: the server of serverAddress(), looked up afresh
// at every call.
std::shared_ptr<Model> serverModel();

// Replaces the clock the sessions measure their budget with (tests jump it
// forward); an empty function puts the steady clock back.
void setClockForTests(std::function<std::chrono::steady_clock::time_point()> clock);

}  // namespace platform::llm::local
