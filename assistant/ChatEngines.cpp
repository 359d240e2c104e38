// The two chat engines: OpenRouter with the user's key, and the maker's
// hosted service. Both run the chat tool loop with their own send function.
#include "assistant/AIAssistant.hpp"
#include "assistant/AIHttp.hpp"
#include "assistant/AISettings.hpp"
#include "platform/Defaults.hpp"
#include "platform/JsonText.hpp"
#include "platform/Uuid.hpp"

#include <nlohmann/json.hpp>

namespace {

using chat::Json;
using chat::Turn;

// The compact request body, or nothing when it cannot be encoded.
std::optional<std::string> encode(const Json& body) {
  // dump throws on a string that is not valid UTF-8. Without the catch, the exception would escape
  // the send function, which must not fail outward.
  try {
    return body.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The pointer leads into `object`, so callers copy what they need before the parsed document goes
// away.
const Json* member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The checks run from the outside in: a missing body or one that is not a JSON object gives the
// connection message, then an error object wins over any choices, then the first choice's message
// is taken. An "error" that is not an object, such as null, is passed over.
Turn openRouterTurn(const std::optional<std::string>& body) {
  static const std::string kSilent = "Le modèle avancé ne répond pas. Vérifie ta connexion.";
  if (!body) return Turn::failure(kSilent);
  const auto doc = platform::jsontext::parse(*body);
  if (!doc || !doc->is_object()) return Turn::failure(kSilent);
  if (const Json* error = member(*doc, "error"); error && error->is_object()) {
    const Json* message = member(*error, "message");
    return Turn::failure("Erreur du modèle : " +
                         (message && message->is_string() ? message->get<std::string>() : std::string("inconnue")));
  }
  const Json* choices = member(*doc, "choices");
  // Every choice must be an object although only the first is used; one entry of another type
  // leads to the empty-reply text.
  if (choices && choices->is_array() && !choices->empty() &&
      std::all_of(choices->begin(), choices->end(), [](const Json& c) { return c.is_object(); })) {
    const Json* message = member(choices->front(), "message");
    if (message && message->is_object()) return Turn::reply(*message);
  }
  return Turn::failure("Réponse vide.");
}

// Unlike the OpenRouter form, the error here is a plain string, shown as it stands, and the
// message sits at the top level rather than inside a list of choices.
Turn zelvanTurn(const std::optional<std::string>& body) {
  static const std::string kSilent = "Zelvan IA ne répond pas. Vérifie ta connexion.";
  if (!body) return Turn::failure(kSilent);
  const auto doc = platform::jsontext::parse(*body);
  if (!doc || !doc->is_object()) return Turn::failure(kSilent);
  if (const Json* error = member(*doc, "error"); error && error->is_string()) {
    return Turn::failure(error->get<std::string>());
  }
  if (const Json* message = member(*doc, "message"); message && message->is_object()) {
    return Turn::reply(*message);
  }
  return Turn::failure("Réponse vide.");
}

}  // namespace

// A missing key or an empty model list is answered with a French sentence before the tool loop
// starts, so no chat request is made.
std::string AIAssistant::askOpenRouter(const std::string& question, const ToolContext& context, ProposalBox& box) {
  // A stored key holding a control character counts as none (apiKey()).
  const std::optional<std::string> key = AISettings::apiKey();
  if (!key) return "Ajoute ta clé OpenRouter dans les réglages de l'assistant pour utiliser le modèle avancé.";
  // An absent setting and an empty one both mean that no model was chosen.
  std::string model = platform::defaults::getString("aiModel").value_or("");
  if (model.empty()) {
    const std::vector<std::string> models = AISettings::availableModels();
    if (models.empty()) return "Impossible de récupérer la liste des modèles OpenRouter.";
    // Takes the first listed id with this prefix, or else the first of the list, which the check
    // above has shown not to be empty. The choice is not stored, so it is made again for the next
    // question while the setting stays empty.
    const auto anthropic = std::find_if(models.begin(), models.end(),
                                        [](const std::string& id) { return id.starts_with("anthropic/"); });
    model = anthropic != models.end() ? *anthropic : models.front();
  }
  const std::string url = aihttp::appendPath(AISettings::openRouterURL(), "api/v1/chat/completions");
  const aihttp::Headers headers = {
      {"Authorization", "Bearer " + *key}, {"Content-Type", "application/json"}, {"X-Title", "Zelvan Clean"}};
  // The lambda refers to locals of this function, so it must not be kept beyond the call to the
  // tool loop.
  const chat::Send send = [&](const std::vector<Json>& messages, const std::vector<Json>& tools) {
    const Json body = {{"model", model}, {"messages", messages}, {"tools", tools}};
    return openRouterTurn(aihttp::postJson(url, encode(body), headers, /*carriesKey=*/true));
  };
  return toolLoop(question, context, box, "openrouter", send);
}

// An address that does not form a URL ends the question here, before an identifier is made or
// anything is sent.
std::string AIAssistant::askZelvan(const std::string& question, const ToolContext& context, ProposalBox& box) {
  const std::string base = AISettings::makerBaseURL();
  if (!AISettings::formsURL(base)) return "Zelvan IA n'est pas encore en service. Utilise l'IA d'Apple en attendant.";
  // Made once, outside the lambda, so that all requests of one question's tool loop carry the same
  // identifier; created inside, it would change with each round.
  const std::string questionID = platform::newUuidString();
  const std::string url = aihttp::appendPath(base, "api/ai");
  // No key goes with these requests, hence no authorization header and carriesKey set to false
  // below.
  const aihttp::Headers headers = {{"Content-Type", "application/json"}};
  const chat::Send send = [&](const std::vector<Json>& messages, const std::vector<Json>& tools) {
    const Json body = {{"question_id", questionID}, {"messages", messages}, {"tools", tools}};
    return zelvanTurn(aihttp::postJson(url, encode(body), headers, /*carriesKey=*/false));
  };
  return toolLoop(question, context, box, "zelvan", send);
}
