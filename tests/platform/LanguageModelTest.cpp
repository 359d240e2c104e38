/*
 * Exercises the language model interface, first with no server behind it, then with a scripted
 * model installed through a guard. The script is queued on the model, a session takes it turn by
 * turn, and the model's own records of sessions and tool results are compared with what the
 * callbacks counted.
 */
#include "platform/LanguageModel.hpp"

#include "support/ScopedEnv.hpp"
#include "support/ScriptedModel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace {

using testsupport::ModelGuard;
using testsupport::ScriptedModel;

TEST(LanguageModel, WithoutAServerThereIsNone) {
  // Nothing is expected to listen on port 1, so the model counts as absent and no session is made.
  testsupport::ScopedEnv nowhere("OLLAMA_HOST", std::string("127.0.0.1:1"));
  EXPECT_FALSE(platform::llm::available());
  EXPECT_EQ(platform::llm::makeSession("Consignes"), nullptr);
}

TEST(LanguageModel, TheScriptedModelRecordsCallsToolsAndAnswers) {
  auto model = std::make_shared<ScriptedModel>("Texte final");
  ModelGuard guard(model);
  ASSERT_TRUE(platform::llm::available());

  // Atomic because a parallel turn may run the tool callbacks at the same time.
  std::atomic<int> calls{0};
  std::vector<platform::llm::Tool> tools = {
      {"echo", "Renvoie son argument", std::string("valeur"),
       [&calls](const std::optional<std::string>& arg) {
         ++calls;
         return "echo:" + arg.value_or("-");
       }},
      {"rien", "Sans argument", std::nullopt, [&calls](const std::optional<std::string>&) {
         ++calls;
         return std::string("rien");
       }},
  };
  ScriptedModel::Turn parallel;
  parallel.parallel = true;
  for (int i = 0; i < 16; ++i) parallel.calls.push_back({"echo", std::to_string(i)});
  // No tool has this name: the call is recorded as not found and runs no callback.
  parallel.calls.push_back({"inconnu", std::nullopt});
  parallel.text = "Réponse parallèle";
  ScriptedModel::Turn failing;
  failing.calls = {{"rien", std::nullopt}};
  failing.error = "Contexte trop long";
  // Two turns for three prompts: the third falls back to the model's default text.
  model->script({parallel, failing});

  auto session = platform::llm::makeSession("Consignes", tools);
  ASSERT_NE(session, nullptr);
  const platform::llm::Reply first = session->respond("Question 1");
  EXPECT_EQ(first.text, "Réponse parallèle");
  const platform::llm::Reply second = session->respond("Question 2");
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.error, "Contexte trop long");
  EXPECT_EQ(session->respond("Question 3").text, "Texte final");

  // 16 echo calls and one call of rien; the unknown tool adds nothing.
  EXPECT_EQ(calls.load(), 17);
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions, "Consignes");
  EXPECT_EQ(sessions[0].prompts, (std::vector<std::string>{"Question 1", "Question 2", "Question 3"}));
  ASSERT_EQ(sessions[0].tools.size(), 2u);
  EXPECT_EQ(sessions[0].tools[0].argument, "valeur");
  // A set, since parallel calls may finish in any order.
  std::set<std::string> outputs;
  int unknown = 0;
  for (const auto& r : model->results()) {
    if (!r.found) ++unknown;
    outputs.insert(r.output);
  }
  EXPECT_EQ(unknown, 1);
  EXPECT_TRUE(outputs.count("echo:15"));
  EXPECT_TRUE(outputs.count("rien"));

  model->setAvailable(false);
  EXPECT_FALSE(platform::llm::available());
  EXPECT_EQ(platform::llm::makeSession("x"), nullptr);
}

}  // namespace
