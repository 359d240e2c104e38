/*
 * Runs the assistant with the engine setting "apple" against a scripted model in place of the
 * platform one, and checks what reaches that model and what comes back. A question is matched
 * against keyword groups, which pick the tools whose output is put into the prompt and the buttons
 * offered with the answer. The model may then call tools itself, and those calls add to the same
 * buttons. Conversation history travels in the session instructions and grows when an ask
 * succeeds. The tests read the scripted model's recorded sessions, the history and the journal.
 */
#include "assistant/AIAssistant.hpp"
#include "platform/Defaults.hpp"
#include "platform/LanguageModel.hpp"
#include "support/ScriptedModel.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using testsupport::ScriptedModel;

class AppleEngineTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are built, so the assistant already exists when the engine is
  // chosen. The tests therefore rely on the setting being read when a question is asked.
  void SetUp() override { platform::defaults::set("aiEngine", std::string("apple")); }

  // Rebuilds the fact block expected in the prompt: a "[name]" line, the tool's output, and a
  // blank line between tools. Proposals made by these runs land in a scratch box and are dropped.
  std::string facts(const std::vector<std::string>& tools) {
    ProposalBox scratch;
    std::string out;
    for (const auto& name : tools) {
      if (!out.empty()) out += "\n\n";
      out += "[" + name + "]\n" + MacTools::run(name, std::nullopt, context, scratch);
    }
    return out;
  }

  testsupport::TestEnv env;
  std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>("Réponse du modèle");
  testsupport::ModelGuard guard{model};
  ToolContext context;
  AIAssistant assistant;
};

}  // namespace

TEST_F(AppleEngineTest, KeywordGroupsChooseFactsAndProposals) {
  struct Case {
    std::string question;
    std::vector<std::string> extra;
    std::vector<Proposal> proposals;
  };
  // Matching ignores case (APPS) and accepts a decomposed accent, e followed by a combining mark,
  // like the composed letter. It does not strip accents: "Taches en arriere-plan" gets no extra
  // facts, while the accented spelling gets demarrage.
  const Case cases[] = {
      {"Bonjour", {}, {}},
      {"Mon Mac rame", {"nettoyage_possible", "espace_disque", "demarrage"}, {Proposal::cleanSafe()}},
      {"Quelles APPS désinstaller ?", {"applis"}, {Proposal::open(Section::apps)}},
      {"J'utilise Google", {"nettoyage_possible", "espace_disque"}, {Proposal::cleanSafe()}},
      {"Ce qui de\xcc\x81marre ?", {"demarrage"}, {}},
      {"Tâches en arrie\xcc\x80re-plan", {"demarrage"}, {}},
      {"Taches en arriere-plan", {}, {}},
      {"Une mise à jour, un virus ?", {"mises_a_jour", "securite"},
       {Proposal::open(Section::updates), Proposal::open(Section::protection)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    std::vector<std::string> tools = {"etat_du_mac", "gros_consommateurs"};
    tools.insert(tools.end(), c.extra.begin(), c.extra.end());
    const auto answer = assistant.ask(c.question, context);
    EXPECT_EQ(answer.answer, "Réponse du modèle");
    EXPECT_EQ(answer.proposals, c.proposals);
    // The tools run again here, after the ask, so an exact match needs them to give the same text
    // twice. The order of the tool names matters too: the two common ones come first.
    EXPECT_EQ(model->sessions().back().prompts.back(), "Données réelles du Mac :\n" + facts(tools) + "\n\nQuestion : " + c.question +
                                         "\nRéponds avec les chiffres et les noms précis ci-dessus.");
  }
  const auto tools = model->sessions().back().tools;
  ASSERT_EQ(tools.size(), 10u);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    EXPECT_EQ(tools[i].name, MacTools::specs()[i].name);
    EXPECT_EQ(tools[i].description, MacTools::specs()[i].description);
    EXPECT_EQ(tools[i].argument, MacTools::specs()[i].argument);
  }
  EXPECT_TRUE(testsupport::journalEvents("ai_tool").empty());  // the pre-fetch journals nothing
}

TEST_F(AppleEngineTest, InstructionsCarryTheLastFourExchanges) {
  assistant.ask("Première", context);
  EXPECT_EQ(model->sessions().back().instructions, AIAssistant::instructions);
  ASSERT_EQ(assistant.history.size(), 2u);
  EXPECT_EQ(assistant.history[0], (nlohmann::json{{"role", "user"}, {"content", "Première"}}));
  EXPECT_EQ(assistant.history[1], (nlohmann::json{{"role", "assistant"}, {"content", "Réponse du modèle"}}));
  // The history now holds five entries. The last four are the assistant reply, this tool message,
  // the system message and the user message with a number as content, so "Première" falls outside
  // the window.
  assistant.history.push_back({{"role", "tool"}, {"tool_call_id", "x"}, {"content", "outil"}});
  assistant.history.push_back({{"role", "system"}, {"content", "sys"}});
  assistant.history.push_back({{"role", "user"}, {"content", 4}});
  assistant.ask("Deuxième", context);
  // The window is cut before filtering: the tool message and the non-text content are skipped
  // without pulling older entries in. A role other than user is labelled "Réponse", which is why
  // "sys" appears that way.
  EXPECT_EQ(model->sessions().back().instructions,
            AIAssistant::instructions + "\nÉchanges précédents :\nRéponse : Réponse du modèle\nRéponse : sys");
}

TEST_F(AppleEngineTest, ModelErrorLeavesTheHistoryAlone) {
  ScriptedModel::Turn failing;
  failing.error = "délai dépassé";
  model->script({failing});
  const auto answer = assistant.ask("Mon disque est plein", context);
  EXPECT_EQ(answer.answer, "Je n'ai pas pu répondre (délai dépassé).");
  // The button comes from the keywords in the question, so it survives a failed model turn.
  EXPECT_EQ(answer.proposals, std::vector<Proposal>{Proposal::cleanSafe()});
  EXPECT_TRUE(assistant.history.empty());
}

TEST_F(AppleEngineTest, ModelCallsToolsFromTwoThreads) {
  ScriptedModel::Turn turn;
  turn.calls = {{"proposer_action", "ouvrir:applications"}, {"proposer_action", "ouvrir:applications"}};
  turn.parallel = true;
  turn.text = "ok";
  model->script({turn});
  const auto answer = assistant.ask("Quelle appli supprimer ?", context);
  // The cleaning button comes from the question's keywords, and the two identical calls add one
  // Applications button between them, because duplicates are merged even when calls arrive in
  // parallel.
  EXPECT_EQ(answer.proposals, (std::vector<Proposal>{Proposal::cleanSafe(), Proposal::open(Section::apps)}));
  for (const auto& r : model->results()) EXPECT_EQ(r.output, "Bouton proposé : ouvrir Applications.");
  const auto events = testsupport::journalEvents("ai_tool");
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e["engine"], "apple");
    EXPECT_EQ(e["tool"], "proposer_action");
    EXPECT_EQ(e["arg"], "ouvrir:applications");
  }
}

TEST_F(AppleEngineTest, RealPlatformAnswersUnavailableWithoutAnyTool) {
  platform::llm::setModelForTests(nullptr);
  const auto answer = assistant.ask("Mon Mac rame, quelles applis ?", context);
  EXPECT_EQ(answer.answer,
            "L'IA d'Apple n'est pas disponible sur ce Mac (il faut macOS 26 et Apple Intelligence), choisis Zelvan IA "
            "ou le modèle avancé.");
  // "rame" and "applis" belong to keyword groups, yet an unavailable model yields no buttons, no
  // history and no session.
  EXPECT_TRUE(answer.proposals.empty());
  EXPECT_TRUE(assistant.history.empty());
  EXPECT_TRUE(model->sessions().empty());
}
