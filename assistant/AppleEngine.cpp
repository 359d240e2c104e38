// The on-device engine: a new model session per question, given the ten
// tools, the instruction text with the last exchanges, and a prompt that
// already carries facts fetched by keywords of the question.
#include "assistant/AIAssistant.hpp"
#include "engine/Journal.hpp"
#include "engine/ToolActions.hpp"
#include "platform/LanguageModel.hpp"
#include "platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <array>
#include <optional>

namespace {

// One subject a question may touch: a single matching keyword brings in all the group's tools and
// its proposal, if it has one.
struct KeywordGroup {
  std::vector<std::string_view> keywords;
  std::vector<std::string_view> tools;
  std::optional<Proposal> proposal;
};

// Keywords are searched as substrings of the lowercased question, so they must be lowercase
// themselves. Stems such as "supprim" cover several word forms, and unaccented spellings are
// listed separately because accents are not folded. A word may sit in several groups, as "lent"
// does, and then fires each of them.
const std::vector<KeywordGroup>& keywordGroups() {
  static const std::vector<KeywordGroup> kGroups = {
      {{"supprim", "nettoy", "espace", "place", "disque", "stockage", "go", "lent", "rame"},
       {"nettoyage_possible", "espace_disque"},
       Proposal::cleanSafe()},
      {{"démarr", "demarr", "arrière", "fond", "lent", "rame"}, {"demarrage"}, std::nullopt},
      {{"appli", "app ", "apps", "logiciel", "utilise plus", "désinstall", "desinstall", "inutil"},
       {"applis"},
       Proposal::open(Section::apps)},
      {{"mise à jour", "maj", "update", "version"}, {"mises_a_jour"}, Proposal::open(Section::updates)},
      {{"sécur", "secur", "virus", "malware", "pirat"}, {"securite"}, Proposal::open(Section::protection)},
  };
  return kGroups;
}

std::string appleInstructions(const std::vector<AIAssistant::Message>& history) {
  std::string lines;
  // The sizes are unsigned, so subtracting 4 from a shorter history would wrap around. Tool
  // messages and malformed entries are skipped below but still count among the four, so fewer
  // lines may result.
  const std::size_t from = history.size() > 4 ? history.size() - 4 : 0;
  for (std::size_t i = from; i < history.size(); ++i) {
    const auto& m = history[i];
    if (!m.is_object()) continue;
    const auto role = m.find("role");
    const auto content = m.find("content");
    if (role == m.end() || !role->is_string() || content == m.end() || !content->is_string()) continue;
    const std::string& r = role->get_ref<const std::string&>();
    if (r == "tool") continue;
    if (!lines.empty()) lines += '\n';
    lines += (r == "user" ? "Question : " : "Réponse : ") + content->get<std::string>();
  }
  if (lines.empty()) return AIAssistant::instructions;
  return AIAssistant::instructions + "\nÉchanges précédents :\n" + lines;
}

}  // namespace

// Returns the names of the tools to run and, as a side effect, puts the proposals of the matching
// groups in the box. "Mon Mac est lent" fires the first two groups: the tools become etat_du_mac,
// gros_consommateurs, nettoyage_possible, espace_disque and demarrage, and the cleaning proposal
// is added.
std::vector<std::string> AIAssistant::prefetchTools(const std::string& question, ProposalBox& box) {
  std::vector<std::string> tools = {"etat_du_mac", "gros_consommateurs"};
  // Both sides composed, so a decomposed accent still matches its letter.
  const std::string text = platform::text::nfc(platform::text::lower(question));
  for (const KeywordGroup& group : keywordGroups()) {
    const bool fires = std::any_of(group.keywords.begin(), group.keywords.end(), [&](std::string_view k) {
      return text.find(platform::text::nfc(k)) != std::string::npos;
    });
    if (!fires) continue;
    tools.insert(tools.end(), group.tools.begin(), group.tools.end());
    if (group.proposal) box.add(*group.proposal);
  }
  return tools;
}

std::string AIAssistant::askAppleNative(const std::string& question, const ToolContext& context, ProposalBox& box) {
  std::vector<platform::llm::Tool> tools;
  for (const MacTools::Spec& tool : MacTools::specs()) {
    // The callback outlives this iteration, so it copies the name and the context. It holds the
    // box by reference, so it must not run after the caller's box is gone.
    tools.push_back({tool.name, tool.description, tool.argument,
                     [name = tool.name, context, &box](const std::optional<std::string>& argument) {
                       Journal::log("ai_tool", {{"engine", "apple"}, {"tool", name}, {"arg", argument.value_or("")}});
                       return MacTools::run(name, argument, context, box);
                     }});
  }
  // The session comes before the prefetch, so an unavailable model costs no tool run and adds no
  // proposal. The history is read before the current question joins it.
  auto session = platform::llm::makeSession(appleInstructions(history), std::move(tools));
  if (!session) return kAppleUnavailable;

  std::string facts;
  // These runs pass no argument and are not journaled; only calls made by the model log "ai_tool".
  for (const std::string& name : prefetchTools(question, box)) {
    if (!facts.empty()) facts += "\n\n";
    facts += "[" + name + "]\n" + MacTools::run(name, std::nullopt, context, box);
  }
  const std::string prompt = "Données réelles du Mac :\n" + facts + "\n\nQuestion : " + question +
                             "\nRéponds avec les chiffres et les noms précis ci-dessus.";
  const platform::llm::Reply reply = session->respond(prompt);
  // A failed reply leaves the history as it was, with no question lacking its answer.
  if (!reply.ok()) return "Je n'ai pas pu répondre (" + reply.error + ").";
  // Only the bare question is remembered, not the prompt with its facts, so old figures are not
  // repeated through the question in later sessions.
  history.push_back({{"role", "user"}, {"content", ToolActions::toValidUtf8(question)}});
  history.push_back({{"role", "assistant"}, {"content", ToolActions::toValidUtf8(*reply.text)}});
  return *reply.text;
}
