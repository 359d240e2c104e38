#pragma once
// Which assistant engine answers, the user's OpenRouter key (kept in the
// desktop's key store, never in a file) and the OpenRouter model list.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class AIEngineKind { zelvan, apple, openrouter };

namespace aiengine {
inline constexpr std::array<AIEngineKind, 3> kAllCases = {AIEngineKind::zelvan, AIEngineKind::apple,
                                                          AIEngineKind::openrouter};
std::string_view rawValue(AIEngineKind kind);
// Exactly "zelvan", "apple" or "openrouter"; nothing for any other text.
std::optional<AIEngineKind> fromRawValue(std::string_view raw);
}  // namespace aiengine

namespace AISettings {

// The engine stored under "aiEngine" ("pellor", the earlier product's value,
// reads as zelvan); when none is recognised, zelvan if the maker's address
// forms a URL, else apple.
AIEngineKind engine();
void setEngine(AIEngineKind kind);

// The stored OpenRouter key, or nothing. A stored key holding a control
// character counts as no key.
std::optional<std::string> apiKey();
// Replaces the stored key (nothing or "" removes it). Returns nothing on
// success, else the French reason; on failure the previous key stays.
std::optional<std::string> setApiKey(const std::optional<std::string>& key);

// Takes the key "openRouter" from Parlen's key file and stores it; true only
// when a key was found and stored (then journals "ai_key_imported").
bool importFromParlen();

// The newest 30 tool-capable models of four vendors; empty on any failure.
std::vector<std::string> availableModels();
// The filter of availableModels over the body of the model list.
std::vector<std::string> modelsFrom(std::string_view body);

// True when `key` may be stored and sent: valid UTF-8 without control
// characters.
bool validKey(std::string_view key);

// ---- Addresses of the build ----
// ZELVAN_MAKER_URL (empty: no maker service) and ZELVAN_OPENROUTER_URL.
std::string makerBaseURL();
std::string openRouterURL();
// Whether libcurl's URL parser takes `text` as an absolute URL with a scheme
// and a host.
bool formsURL(std::string_view text);

// Replaces both addresses; nothing restores the build's.
void setAddressesForTests(std::optional<std::string> maker, std::optional<std::string> openRouter);

}  // namespace AISettings
