// --ask in-process: the context it builds, the answer and the buttons.
#include "assistant/AISettings.hpp"
#include "platform/Defaults.hpp"
#include "shell/CommandLine.hpp"
#include "support/HttpsServer.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using nlohmann::json;

// The arguments travel as JSON text inside a string, not as a nested object.
json call(const std::string& id, const std::string& name, const std::string& arguments) {
  return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

std::string reply(const json& message) { return json{{"message", message}}.dump(); }

}  // namespace

// The first reply asks for three tool calls and the second gives the text, so one question costs
// two requests.
TEST(AskReport, HostedAnswerWithButtonsOverAFreshContext) {
  testsupport::TestEnv env;
  testsupport::HttpsServer server;
  ASSERT_TRUE(server.running());
  testsupport::TrustTestAuthority trust(server.caFile());
  AISettings::setAddressesForTests(server.url("/"), std::nullopt);
  platform::defaults::set("aiEngine", std::string("zelvan"));
  testsupport::HttpsServer::Route route;
  route.sequence = {
      reply({{"role", "assistant"},
             {"tool_calls",
              {call("a", "espace_disque", "{}"), call("b", "proposer_action", R"({"action":"ouvrir:stockage"})"),
               call("c", "proposer_action", R"({"action":"nettoyage_sans_risque"})")}}}),
      reply({{"role", "assistant"}, {"content", "Ton disque \x1b[31mn'est\x07 pas mesuré.\u0085\n\tFais une analyse."}})};
  server.setRoute("/api/ai", route);

  std::ostringstream out;
  EXPECT_EQ(CLI::run({CLI::Job::Ask, "Pourquoi mon Mac rame ?"}, out), 0);
  // Reset before the assertions below, which may leave the test early and would leak the address
  // into later tests.
  AISettings::setAddressesForTests(std::nullopt, std::nullopt);
  // Escape, bell, U+0085 and tab each become U+FFFD, while the newline stays; "[31m" is then plain
  // text. The buttons follow in the order of their calls.
  EXPECT_EQ(out.str(),
            "Ton disque \uFFFD[31mn'est\uFFFD pas mesuré.\uFFFD\n\uFFFDFais une analyse.\n"
            "[bouton] Ouvrir « Stockage »\n"
            "[bouton] Lancer le nettoyage sans risque\n");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const json messages = json::parse(requests[1]["body"].get<std::string>())["messages"];
  // One message before the question, the question, the assistant's calls and three tool results
  // make six; index 3 is the first result.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[1]["content"], "Pourquoi mon Mac rame ?");
  // No result cache: a report of zeros without slices and no folders.
  EXPECT_EQ(messages[3]["content"], "Par type : pas encore mesuré.\nPlus gros dossiers :\npas encore mesuré");
  const auto tools = testsupport::journalEvents("ai_tool");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0]["tool"], "espace_disque");
  EXPECT_EQ(tools[1]["arg"], "ouvrir:stockage");
  // Asking a question must not create the advisor's memory file.
  EXPECT_FALSE(std::filesystem::exists(env.inHome("Library/Application Support/Zelvan Clean/memory.json")));
}
