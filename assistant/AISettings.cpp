#include "assistant/AISettings.hpp"

#include "assistant/AIHttp.hpp"
#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"
#include "platform/JsonText.hpp"
#include "platform/Paths.hpp"
#include "platform/PlistParse.hpp"
#include "platform/Secrets.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#ifndef ZELVAN_MAKER_URL
#define ZELVAN_MAKER_URL ""
#endif
#ifndef ZELVAN_OPENROUTER_URL
#define ZELVAN_OPENROUTER_URL "https://openrouter.ai"
#endif

namespace aiengine {

std::string_view rawValue(AIEngineKind kind) {
  switch (kind) {
    case AIEngineKind::zelvan: return "zelvan";
    case AIEngineKind::apple: return "apple";
    case AIEngineKind::openrouter: return "openrouter";
  }
  return "";
}

std::optional<AIEngineKind> fromRawValue(std::string_view raw) {
  for (AIEngineKind kind : kAllCases) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

}  // namespace aiengine

namespace AISettings {
namespace {

const platform::secrets::Item kKeyItem{"com.tovarek.zelvanclean.ai", "com.tovarek.zelvanclean.ai", "openrouter"};

std::mutex gAddressMutex;
std::optional<std::string> gMakerOverride;
std::optional<std::string> gOpenRouterOverride;

std::string failureText(platform::secrets::Failure failure) {
  return failure == platform::secrets::Failure::NoService
             ? "Impossible d'enregistrer la clé : aucun trousseau n'est disponible sur cette session."
             : "Impossible d'enregistrer la clé dans le trousseau.";
}

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

AIEngineKind engine() {
  std::string raw = platform::defaults::getString("aiEngine").value_or("");
  if (raw == "pellor") raw = "zelvan";
  if (const auto kind = aiengine::fromRawValue(raw)) return *kind;
  return formsURL(makerBaseURL()) ? AIEngineKind::zelvan : AIEngineKind::apple;
}

void setEngine(AIEngineKind kind) { platform::defaults::set("aiEngine", std::string(aiengine::rawValue(kind))); }

bool validKey(std::string_view key) {
  for (std::size_t i = 0; i < key.size();) {
    const auto c = static_cast<unsigned char>(key[i]);
    const int len = sequenceLength(c);
    if (len == 0 || i + static_cast<std::size_t>(len) > key.size()) return false;
    if (len == 1 && (c < 0x20 || c == 0x7F)) return false;
    std::uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
    for (int k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(key[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates, and the C1 control characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F)) {
      return false;
    }
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::optional<std::string> apiKey() {
  auto key = platform::secrets::lookup(kKeyItem);
  if (!key || key->empty() || !validKey(*key)) return std::nullopt;
  return key;
}

std::optional<std::string> setApiKey(const std::optional<std::string>& key) {
  if (!key || key->empty()) {
    if (const auto failure = platform::secrets::clear(kKeyItem)) return failureText(*failure);
    return std::nullopt;
  }
  if (!validKey(*key)) return "Cette clé contient des caractères non valides.";
  if (const auto failure = platform::secrets::store(kKeyItem, *key)) return failureText(*failure);
  return std::nullopt;
}

bool importFromParlen() {
  std::string text;
  const std::string file = platform::join(Files::home(), "Library/Application Support/Parlen/keys.json");
  if (platform::plistio::readFile(file, text) != platform::plistio::ReadStatus::Ok) return false;
  const auto doc = platform::jsontext::parse(text);
  if (!doc || !doc->is_object()) return false;
  for (const auto& [name, value] : doc->items()) {
    if (!value.is_string()) return false;
  }
  const auto it = doc->find("openRouter");
  if (it == doc->end()) return false;
  const std::string key = it->get<std::string>();
  if (key.empty() || !validKey(key)) return false;
  if (setApiKey(key)) return false;
  Journal::log("ai_key_imported", {{"from", "Parlen"}});
  return true;
}

std::vector<std::string> modelsFrom(std::string_view body) {
  const auto doc = platform::jsontext::parse(body);
  if (!doc || !doc->is_object()) return {};
  const auto data = doc->find("data");
  if (data == doc->end() || !data->is_array()) return {};
  struct Model {
    double created;
    const nlohmann::json* entry;
  };
  std::vector<Model> kept;
  for (const auto& entry : *data) {
    if (!entry.is_object()) return {};
    const auto params = entry.find("supported_parameters");
    if (params == entry.end() || !params->is_array()) continue;
    bool tools = false;
    bool strings = true;
    for (const auto& p : *params) {
      if (!p.is_string()) {
        strings = false;
        break;
      }
      if (p.get_ref<const std::string&>() == "tools") tools = true;
    }
    if (!strings || !tools) continue;
    const auto created = entry.find("created");
    const double when = created != entry.end() && created->is_number() ? created->get<double>() : 0;
    kept.push_back({when, &entry});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Model& a, const Model& b) { return a.created > b.created; });
  static constexpr std::string_view kVendors[] = {"anthropic/", "openai/", "google/", "mistralai/"};
  std::vector<std::string> ids;
  for (const Model& m : kept) {
    const auto id = m.entry->find("id");
    if (id == m.entry->end() || !id->is_string()) continue;
    const std::string& text = id->get_ref<const std::string&>();
    if (std::none_of(std::begin(kVendors), std::end(kVendors),
                     [&](std::string_view v) { return text.starts_with(v); })) {
      continue;
    }
    ids.push_back(text);
    if (ids.size() == 30) break;
  }
  return ids;
}

std::vector<std::string> availableModels() {
  const std::string base = openRouterURL();
  const std::string url = aihttp::appendPath(base, "api/v1/models");
  if (!formsURL(url)) return {};
  const auto body = aihttp::getModelList(url);
  if (!body) return {};
  return modelsFrom(*body);
}

std::string makerBaseURL() {
  std::lock_guard lock(gAddressMutex);
  return gMakerOverride.value_or(ZELVAN_MAKER_URL);
}

std::string openRouterURL() {
  std::lock_guard lock(gAddressMutex);
  return gOpenRouterOverride.value_or(ZELVAN_OPENROUTER_URL);
}

bool formsURL(std::string_view text) {
  if (text.empty()) return false;
  CURLU* url = curl_url();
  if (url == nullptr) return false;
  const std::string copy(text);
  bool ok = curl_url_set(url, CURLUPART_URL, copy.c_str(), 0) == CURLUE_OK;
  if (ok) {
    char* host = nullptr;
    ok = curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr && host[0] != '\0';
    curl_free(host);
  }
  curl_url_cleanup(url);
  return ok;
}

void setAddressesForTests(std::optional<std::string> maker, std::optional<std::string> openRouter) {
  std::lock_guard lock(gAddressMutex);
  gMakerOverride = std::move(maker);
  gOpenRouterOverride = std::move(openRouter);
}

}  // namespace AISettings
