// The on-device engine and the advisor's summary on this platform's model:
// a scripted model server on the loopback address, reached through
// OLLAMA_HOST.
#include "assistant/AIAssistant.hpp"
#include "assistant/Advisor.hpp"
#include "platform/Defaults.hpp"
#include "support/ModelServer.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testsupport::ModelServer;

// Members are built in the order declared and torn down in reverse: the throwaway environment, the
// server, then the variable that points at it. Each test gets its own set, so scripts and history
// do not carry over.
class LocalEngineTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. The stored value is also the engine
  // name that the journal checks expect.
  void SetUp() override {
    ASSERT_TRUE(server.running());
    platform::defaults::set("aiEngine", std::string("apple"));
  }

  std::vector<json> toolJournal() {
    std::vector<json> out;
    for (const auto& r : testsupport::journalRecords()) {
      if (r.value("event", "") == "ai_tool") out.push_back(r);
    }
    return out;
  }

  testsupport::TestEnv env;
  ModelServer server;
  // Must stay below server: its initializer calls server.host().
  testsupport::ScopedEnv host{"OLLAMA_HOST", server.host()};
  ToolContext context;
  AIAssistant assistant;
};

}  // namespace

TEST_F(LocalEngineTest, AQuestionGetsFactsAToolRoundAndTheAnswer) {
  // One turn is used per chat request: two tool calls, then a text. With echo_tool the last tool
  // message the server received comes back in that text, which shows that the result reached the
  // model.
  server.setScript({{"models", {"petit-modele"}},
                    {"turns", json::array({ModelServer::call("espace_disque", "{}", "c1"),
                                           ModelServer::call("proposer_action", R"({"action": "ouvrir:applications"})", "c2"),
                                           json{{"text", "Ton disque : "}, {"echo_tool", true}}})}});
  const std::string question = "Pourquoi mon disque est plein ?";
  const AIAssistant::Answer answer = assistant.ask(question, context);

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 3u) << answer.answer;
  // The model's own tool calls are journaled and answered.
  const auto journal = toolJournal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0]["engine"], "apple");
  EXPECT_EQ(journal[0]["tool"], "espace_disque");
  // The call carried {} as its arguments, which is journaled as an empty argument.
  EXPECT_EQ(journal[0]["arg"], "");
  EXPECT_EQ(journal[1]["tool"], "proposer_action");
  EXPECT_EQ(journal[1]["arg"], "ouvrir:applications");
  ProposalBox scratch;
  // Runs the same tool directly to know what the model should have been told, with a separate box
  // for its proposals. The first request holds two messages, so index 3 of the second is the reply
  // after the model's call.
  const std::string measured = MacTools::run("espace_disque", std::nullopt, context, scratch);
  EXPECT_EQ(sent[1]["messages"][3]["content"], measured);
  EXPECT_EQ(answer.answer, "Ton disque : " + sent[2]["messages"].back()["content"].get<std::string>());

  // The keyword proposal first, then the model's.
  EXPECT_EQ(answer.proposals, (std::vector<Proposal>{Proposal::cleanSafe(), Proposal::open(Section::apps)}));

  // The first request: the instructions, and the prompt with the facts of
  // the keywords ("disque": the space group).
  const json& messages = sent[0]["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["content"], AIAssistant::instructions);
  const std::string prompt = messages[1]["content"];
  EXPECT_TRUE(prompt.starts_with("Données réelles du Mac :\n[etat_du_mac]\n")) << prompt;
  // Each search starts where the previous block was found, so the blocks must come in this order.
  // After a miss, at is npos and the later searches miss too: the first block reported is the one
  // to look at.
  std::size_t at = 0;
  for (const char* block : {"\n\n[gros_consommateurs]\n", "\n\n[nettoyage_possible]\n", "\n\n[espace_disque]\n"}) {
    at = prompt.find(block, at);
    EXPECT_NE(at, std::string::npos) << block;
  }
  EXPECT_TRUE(prompt.ends_with("\n\nQuestion : " + question + "\nRéponds avec les chiffres et les noms précis ci-dessus."));
  ASSERT_EQ(sent[0]["tools"].size(), MacTools::specs().size());
  for (std::size_t i = 0; i < MacTools::specs().size(); ++i) {
    const json& fn = sent[0]["tools"][i]["function"];
    EXPECT_EQ(fn["name"], MacTools::specs()[i].name);
    EXPECT_FALSE(fn["parameters"].contains("required"));
  }

  // The exchange is kept, and the next question's instructions carry it.
  ASSERT_EQ(assistant.history.size(), 2u);
  EXPECT_EQ(assistant.history[0]["content"], question);
  server.setScript({{"turns", json::array({ModelServer::text("Deuxième réponse.")})}});
  EXPECT_EQ(assistant.ask("Et ensuite ?", context).answer, "Deuxième réponse.");
  const std::string instructions = server.chatRequests().back()["messages"][0]["content"];
  EXPECT_EQ(instructions, AIAssistant::instructions + "\nÉchanges précédents :\nQuestion : " + question +
                              "\nRéponse : " + answer.answer);
}

TEST_F(LocalEngineTest, AFailedAnswerKeepsTheProposalsAndTheHistory) {
  // The only turn is an HTML page with status 502, so the model can request no tool: the proposal
  // checked below comes from the question's own words.
  server.setScript({{"turns", json::array({{{"raw", "<html>502</html>"}, {"status", 502}}})}});
  const AIAssistant::Answer answer = assistant.ask("Mon Mac est lent", context);
  EXPECT_EQ(answer.answer, "Je n'ai pas pu répondre (réponse illisible du modèle local).");
  EXPECT_EQ(answer.proposals, std::vector<Proposal>{Proposal::cleanSafe()});
  // A failed exchange must not be carried into the next question's instructions.
  EXPECT_TRUE(assistant.history.empty());
}

TEST_F(LocalEngineTest, WithoutTheServerTheUnavailableTextAtOnce) {
  // A loopback port other than the scripted server's, then an address outside the loopback range.
  // The inner variable covers the fixture's for one pass of the loop.
  for (const char* value : {"127.0.0.1:1", "10.1.2.3:11434"}) {
    testsupport::ScopedEnv elsewhere("OLLAMA_HOST", std::string(value));
    const AIAssistant::Answer answer = assistant.ask("Pourquoi mon disque est plein ?", context);
    EXPECT_EQ(answer.answer, AIAssistant::kAppleUnavailable) << value;
    // The same question earns a cleanSafe proposal when the engine answers; here there is none.
    EXPECT_TRUE(answer.proposals.empty());
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(toolJournal().empty());
}

TEST_F(LocalEngineTest, TheAdvisorSummaryIsWrittenByTheServerModel) {
  AdvisorReport report;
  report.profile = {"Développeur"};
  server.setScript({{"turns", json::array({ModelServer::text("Ton Mac est en forme.")})}});
  EXPECT_EQ(Advisor::writeSummary(report), "Ton Mac est en forme.");
  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].contains("tools"));
  EXPECT_EQ(sent[0]["messages"][0]["content"], Advisor::kSummaryInstructions);
  EXPECT_EQ(sent[0]["messages"][1]["content"], Advisor::summaryFacts(report));

  // An unreadable body gives no summary at all, rather than an error text in its place.
  server.setScript({{"turns", json::array({{{"raw", "pas du JSON"}}})}});
  EXPECT_EQ(Advisor::writeSummary(report), std::nullopt);
  testsupport::ScopedEnv nowhere("OLLAMA_HOST", std::string("127.0.0.1:1"));
  EXPECT_EQ(Advisor::writeSummary(report), std::nullopt);
}
