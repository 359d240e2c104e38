// The two chat engines against a loopback HTTPS server that speaks chat
// completions with tool calls and records every request.
#include "assistant/AIAssistant.hpp"
#include "assistant/AIHttp.hpp"
#include "assistant/AISettings.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "support/FakeKeyStore.hpp"
#include "support/HttpsServer.hpp"
#include "support/ModelServer.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using nlohmann::json;
using testsupport::HttpsServer;

// One test searches requests, answers, history and files for this exact text, so it must stay
// distinctive enough not to turn up there by chance.
const std::string kKey = "sk-or-v1-4f1d2c3b5a697887a6b5c4d3e2f1a0b9";
const std::string kChat = "/api/v1/chat/completions";
const std::string kModels = "/api/v1/models";
// The fixture gives the maker address as "/maker/", and the engine appends "api/ai" to it. A
// change to either part moves the requests away from this route.
const std::string kMaker = "/maker/api/ai";
// One sentence covers timeouts, refused connections, oversized bodies and replies that are not a
// JSON object, so the cases below can't be told apart by the answer alone.
const std::string kSilentOpenRouter = "Le modèle avancé ne répond pas. Vérifie ta connexion.";
const std::string kSilentZelvan = "Zelvan IA ne répond pas. Vérifie ta connexion.";

// The arguments are a string holding JSON, as chat completions sends them, not a nested object. An
// empty string is also used below, for a tool called without an argument.
json toolCall(const std::string& id, const std::string& name, const std::string& arguments) {
  return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

json assistantCalls(std::vector<json> calls) {
  return {{"role", "assistant"}, {"content", ""}, {"tool_calls", std::move(calls)}};
}

json assistantText(const std::string& text) { return {{"role", "assistant"}, {"content", text}}; }

// The additional pair of braces makes "choices" an array holding one object. Without it, the JSON
// library would read the index and message pairs as the object itself.
std::string choices(const json& message) { return json{{"id", "gen-1"}, {"choices", {{{"index", 0}, {"message", message}}}}}.dump(); }

// The headers a request carried beyond the transport's own (curl's
// "Accept: */*" on a GET included).
std::set<std::string> ownHeaders(const json& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request["headers"].items()) {
    if (name == "Accept" && request["method"] == "GET" && value == "*/*") continue;
    if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding") names.insert(name);
  }
  return names;
}

// Comparing the whole key set, rather than looking fields up, makes a test fail when a request
// body gains a field as well as when it loses one.
std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.insert(k);
  return keys;
}

class ChatEnginesTest : public ::testing::Test {
 protected:
  // The assertion comes first because the addresses are built from the running server. Both
  // engines then point at it, each under its own path.
  void SetUp() override {
    ASSERT_TRUE(server.running());
    AISettings::setAddressesForTests(server.url("/maker/"), server.url(""));
  }
  // The addresses and the timeout are set outside the fixture object and would outlive it, so they
  // are put back for the next test.
  void TearDown() override {
    AISettings::setAddressesForTests(std::nullopt, std::nullopt);
    aihttp::setTimeoutForTests(std::nullopt);
  }
  // With an empty model name the "aiModel" setting is left unset, which makes the engine fetch the
  // model list and choose by itself. A given name skips that request.
  void useOpenRouter(const std::string& model = "") {
    platform::defaults::set("aiEngine", std::string("openrouter"));
    if (!model.empty()) platform::defaults::set("aiModel", model);
    ASSERT_EQ(AISettings::setApiKey(kKey), std::nullopt);
  }
  // Keeps the order in which the server recorded the requests, so the tests can index the result
  // as a sequence of rounds.
  std::vector<json> requestsTo(const std::string& path) {
    std::vector<json> out;
    for (const auto& r : server.requests()) {
      if (r["path"] == path) out.push_back(r);
    }
    return out;
  }
  AIAssistant::Answer ask(const std::string& question = "Pourquoi mon Mac rame ?") {
    return assistant.ask(question, context);
  }

  testsupport::TestEnv env;
  testsupport::FakeKeyStoreGuard keys;
  HttpsServer server;
  // Must stay declared after the server, because members are built in declaration order and this
  // one reads the server's authority file. It is also destroyed before the server.
  testsupport::TrustTestAuthority trust{server.caFile()};
  ToolContext context;
  AIAssistant assistant;
};

}  // namespace

TEST_F(ChatEnginesTest, OpenRouterConversationWithTools) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    HttpsServer::Route models;
    // The second entry is older, 8 against 9, but its anthropic/ prefix wins, so the chat requests
    // below must carry "anthropic/claude".
    models.body = json{{"data",
                        {{{"id", "openai/gpt"}, {"created", 9}, {"supported_parameters", {"tools"}}},
                         {{"id", "anthropic/claude"}, {"created", 8}, {"supported_parameters", {"tools"}}}}}}
                      .dump();
    const json first = assistantCalls({toolCall("call_1", "proposer_action", R"({"action":"nettoyage_sans_risque"})")});
    const json second = assistantCalls({toolCall("call_2", "etat_du_mac", "{}"), toolCall("call_3", "historique", "")});
    HttpsServer::Route chat;
    // Three replies make three chat rounds: one tool call, then two calls in one message, then
    // text. The padding around the text checks that the answer is trimmed.
    chat.sequence = {choices(first), choices(second), choices(assistantText("  Libère 3 Go.\n"))};
    chat.chunked = chunked;
    // A new server for each pass starts with no recorded requests, so the count of four below
    // holds for both the chunked and the plain transfer.
    HttpsServer local;
    testsupport::TrustTestAuthority trustLocal(local.caFile());
    AISettings::setAddressesForTests(std::nullopt, local.url(""));
    local.setRoutes({{kModels, models}, {kChat, chat}});
    useOpenRouter();
    AIAssistant fresh;
    const auto answer = fresh.ask("Pourquoi mon Mac rame ?", context);
    EXPECT_EQ(answer.answer, "Libère 3 Go.");
    EXPECT_EQ(answer.proposals, std::vector<Proposal>{Proposal::cleanSafe()});

    const auto all = local.requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]["method"], "GET");
    EXPECT_EQ(all[0]["path"], kModels);
    // The model list is fetched without the Authorization header, even though a key is stored by
    // then.
    EXPECT_TRUE(ownHeaders(all[0]).empty());
    for (std::size_t i = 1; i < 4; ++i) {
      const json& r = all[i];
      EXPECT_EQ(r["method"], "POST");
      EXPECT_EQ(r["path"], kChat);
      EXPECT_EQ(ownHeaders(r), (std::set<std::string>{"Authorization", "Content-Type", "X-Title"}));
      EXPECT_EQ(r["headers"]["Authorization"], "Bearer " + kKey);
      EXPECT_EQ(r["headers"]["Content-Type"], "application/json");
      EXPECT_EQ(r["headers"]["X-Title"], "Zelvan Clean");
      const json body = json::parse(r["body"].get<std::string>());
      EXPECT_EQ(keysOf(body), (std::set<std::string>{"model", "messages", "tools"}));
      EXPECT_EQ(body["model"], "anthropic/claude");
      EXPECT_EQ(body["tools"].size(), 10u);
    }
    const json third = json::parse(all[3]["body"].get<std::string>())["messages"];
    // The last request carries the entire exchange so far. The assistant messages go back as they
    // were received, and the tool results follow their own call in the same order, matched by id.
    ASSERT_EQ(third.size(), 7u);  // system, user, first, tool, second, tool, tool
    EXPECT_EQ(third[2], first);
    EXPECT_EQ(third[4], second);
    EXPECT_EQ(third[5]["tool_call_id"], "call_2");
    EXPECT_EQ(third[6]["tool_call_id"], "call_3");
  }
  const auto tools = testsupport::journalEvents("ai_tool");
  // Both passes write to the same journal: three tool calls each, so six events.
  ASSERT_EQ(tools.size(), 6u);
  EXPECT_EQ(tools[0]["engine"], "openrouter");
  EXPECT_EQ(tools[0]["arg"], "nettoyage_sans_risque");
}

TEST_F(ChatEnginesTest, ZelvanKeepsOneQuestionIdAndSendsNoKey) {
  ASSERT_EQ(AISettings::setApiKey(kKey), std::nullopt);  // stored, yet never sent here
  platform::defaults::set("aiEngine", std::string("zelvan"));
  HttpsServer::Route route;
  // This engine's reply has "message" at the top level, with no "choices" array around it. The
  // first three replies serve one question and the fourth serves the next.
  route.sequence = {json{{"message", assistantCalls({toolCall("a", "etat_du_mac", "{}")})}}.dump(),
                    json{{"message", assistantCalls({toolCall("b", "demarrage", "{}")})}}.dump(),
                    json{{"message", assistantText("Tout va bien.")}}.dump(),
                    json{{"message", assistantText("Encore.")}}.dump()};
  server.setRoute(kMaker, route);
  EXPECT_EQ(ask().answer, "Tout va bien.");
  EXPECT_EQ(ask("Et maintenant ?").answer, "Encore.");
  const auto requests = requestsTo(kMaker);
  ASSERT_EQ(requests.size(), 4u);
  std::vector<std::string> ids;
  for (const auto& r : requests) {
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(ownHeaders(r), std::set<std::string>{"Content-Type"});
    const json body = json::parse(r["body"].get<std::string>());
    EXPECT_EQ(keysOf(body), (std::set<std::string>{"question_id", "messages", "tools"}));
    ids.push_back(body["question_id"]);
  }
  // The id belongs to the question, not to the request: it stays the same through the two tool
  // rounds and the final answer, then changes for the second question.
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_NE(ids[2], ids[3]);
  ASSERT_EQ(ids[0].size(), 36u);
  // The id has 36 characters, and letters must be upper case; a lower-case id would fail here.
  for (char c : ids[0]) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)));
  for (const auto& e : testsupport::journalEvents("ai_tool")) EXPECT_EQ(e["engine"], "zelvan");
}

TEST_F(ChatEnginesTest, OpenRouterFailures) {
  useOpenRouter("openai/fixed");
  // Valid JSON, but nested 200 arrays deep, so it is the parser's depth limit that must reject it
  // and not a syntax error.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  struct Case {
    std::string name;
    HttpsServer::Route route;
    std::string answer;
  };
  auto route = [](int status, std::string body) {
    HttpsServer::Route r;
    r.status = status;
    r.body = std::move(body);
    return r;
  };
  HttpsServer::Route big = route(200, "x");
  // The one-byte body is repeated once more than the cap allows, so the reply is too long by a
  // single byte.
  big.repeatCount = aihttp::kChatReplyCap + 1;
  HttpsServer::Route cut = route(200, choices(assistantText("coupé")));
  cut.chunked = true;
  // The chunked body ends early. The text received so far must not be taken for a complete answer.
  cut.cutShort = true;
  HttpsServer::Route silent = route(200, choices(assistantText("trop tard")));
  silent.delayMs = 3000;
  HttpsServer::Route redirect = route(307, "");
  redirect.headers = {{"Location", server.url("/elsewhere")}};
  // The body decides before the status: an "error" object is reported even with 200, and
  // "inconnue" replaces a missing message. An "error" that is plain text is ignored here, so that
  // case ends as an empty reply. Bodies that are not a JSON object count as no reply.
  const Case cases[] = {
      {"error object", route(500, R"({"error":{"message":"Quota dépassé","code":429}})"), "Erreur du modèle : Quota dépassé"},
      {"error without message", route(200, R"({"error":{"code":1}})"), "Erreur du modèle : inconnue"},
      {"error text", route(200, R"({"error":"texte","choices":[]})"), "Réponse vide."},
      {"empty choices", route(200, R"({"choices":[]})"), "Réponse vide."},
      {"message not object", route(200, R"({"choices":[{"message":"x"}]})"), "Réponse vide."},
      {"html", route(502, "<html><body>Bad gateway</body></html>"), kSilentOpenRouter},
      {"array", route(200, "[1]"), kSilentOpenRouter},
      {"200 levels deep", route(200, "{\"choices\":" + deep + "}"), kSilentOpenRouter},
      {"over the cap", big, kSilentOpenRouter},
      {"chunked cut short", cut, kSilentOpenRouter},
      {"silent", silent, kSilentOpenRouter},
      {"redirect", redirect, kSilentOpenRouter},
  };
  // Must stay well under the silent route's 3000 ms delay, so that case ends by timeout after
  // about one second.
  aihttp::setTimeoutForTests(std::chrono::milliseconds(1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.setRoute(kChat, c.route);
    // If the redirect were followed, this route would answer "suivi" and record a request. Both
    // checks below would then fail, and the question and key would have gone to another path.
    server.setRoute("/elsewhere", route(200, choices(assistantText("suivi"))));
    const auto answer = ask();
    EXPECT_EQ(answer.answer, c.answer);
    EXPECT_TRUE(requestsTo("/elsewhere").empty());
  }
  EXPECT_TRUE(requestsTo(kModels).empty());  // a chosen model needs no list
}

TEST_F(ChatEnginesTest, ZelvanFailures) {
  platform::defaults::set("aiEngine", std::string("zelvan"));
  struct Case {
    int status;
    std::string body;
    std::string answer;
  };
  // Here the rule for "error" is the reverse of the other engine's: text is shown as the answer
  // and wins over a message, while an object is ignored and the message is used. The status plays
  // no part, as the 500 case shows.
  const Case cases[] = {
      {200, R"({"error":"Service en pause","message":{"role":"assistant","content":"non"}})", "Service en pause"},
      {200, R"({"error":{"code":1},"message":{"role":"assistant","content":"Salut"}})", "Salut"},
      {500, R"({"error":"Trop de demandes, réessaie plus tard."})", "Trop de demandes, réessaie plus tard."},
      {200, "<html>maintenance</html>", kSilentZelvan},
      {200, "{}", "Réponse vide."},
      {200, R"({"message":"texte"})", "Réponse vide."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    HttpsServer::Route r;
    r.status = c.status;
    r.body = c.body;
    server.setRoute(kMaker, r);
    EXPECT_EQ(ask().answer, c.answer);
  }
}

TEST_F(ChatEnginesTest, RefusedBeforeAnyConnection) {
  platform::defaults::set("aiEngine", std::string("zelvan"));
  struct Case {
    std::optional<std::string> maker;
    std::string answer;
  };
  const std::string port = std::to_string(server.port());
  // An empty address, one without a scheme and a file address all count as not in service. Plain
  // http gets past that check and is refused when the request is made, so it gives the no-reply
  // sentence instead, although its port has a live server behind it.
  const Case cases[] = {
      {"", "Zelvan IA n'est pas encore en service. Utilise l'IA d'Apple en attendant."},
      {"zelvan.example", "Zelvan IA n'est pas encore en service. Utilise l'IA d'Apple en attendant."},
      {"http://127.0.0.1:" + port + "/maker/", kSilentZelvan},
      {"file:///etc/", "Zelvan IA n'est pas encore en service. Utilise l'IA d'Apple en attendant."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maker.value_or(""));
    AISettings::setAddressesForTests(c.maker, std::nullopt);
    EXPECT_EQ(ask().answer, c.answer);
  }
  // Counts connections rather than requests, so even an attempt that broke off before sending
  // anything would show.
  EXPECT_EQ(server.connections(), 0u);
  // Of the four cases, just the http one got as far as building messages: the two entries are the
  // system message and its question.
  EXPECT_EQ(assistant.history.size(), 2u);  // the refused request kept its user message
}

TEST_F(ChatEnginesTest, RefusedConnectionAndUntrustedAuthority) {
  useOpenRouter("openai/fixed");
  // Nothing is expected to listen on port 1, so the connection itself fails.
  AISettings::setAddressesForTests(std::nullopt, "https://127.0.0.1:1");
  EXPECT_EQ(ask().answer, kSilentOpenRouter);
  // A server whose certificate comes from an authority the client does not trust.
  HttpsServer stranger;
  HttpsServer::Route r;
  r.body = choices(assistantText("ne devrait pas passer"));
  stranger.setRoute(kChat, r);
  AISettings::setAddressesForTests(std::nullopt, stranger.url(""));
  EXPECT_EQ(ask().answer, kSilentOpenRouter);
  // The handshake fails before any HTTP is sent, so neither the key nor the question reaches this
  // server.
  EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(ChatEnginesTest, OpenRouterKeyAndModelChecks) {
  platform::defaults::set("aiEngine", std::string("openrouter"));
  EXPECT_EQ(ask().answer, "Ajoute ta clé OpenRouter dans les réglages de l'assistant pour utiliser le modèle avancé.");
  // The key is checked before the model list is fetched, so a missing key costs no network
  // traffic.
  EXPECT_EQ(server.connections(), 0u);
  ASSERT_EQ(AISettings::setApiKey(kKey), std::nullopt);
  struct Case {
    int status;
    std::string list;
    std::string model;  // "" when no chat request may be sent
  };
  auto entry = [](const std::string& id, int created) {
    return json{{"id", id}, {"created", created}, {"supported_parameters", {"tools"}}};
  };
  // An anthropic/ model is preferred even when older, 4 against 5. Without one, the highest
  // "created" value wins, so 6 beats 5. An empty list or a failed fetch leaves no model, and then
  // no chat request may follow.
  const Case cases[] = {
      {200, json{{"data", {entry("openai/a", 5), entry("anthropic/b", 4)}}}.dump(), "anthropic/b"},
      {200, json{{"data", {entry("openai/a", 5), entry("google/g", 6)}}}.dump(), "google/g"},
      {200, json{{"data", json::array()}}.dump(), ""},
      {500, R"({"error":{"message":"down"}})", ""},
  };
  HttpsServer::Route chat;
  chat.body = choices(assistantText("ok"));
  server.setRoute(kChat, chat);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    HttpsServer::Route list;
    list.status = c.status;
    list.body = c.list;
    // The list changes for each case on the same assistant, so the expected models also require a
    // fresh fetch for each question while no model is set.
    server.setRoute(kModels, list);
    // The server keeps its requests across cases, so the test compares against the count taken
    // just before asking.
    const std::size_t before = requestsTo(kChat).size();
    const auto answer = ask();
    const auto chats = requestsTo(kChat);
    if (c.model.empty()) {
      EXPECT_EQ(answer.answer, "Impossible de récupérer la liste des modèles OpenRouter.");
      EXPECT_EQ(chats.size(), before);
    } else {
      EXPECT_EQ(answer.answer, "ok");
      ASSERT_EQ(chats.size(), before + 1);
      EXPECT_EQ(json::parse(chats.back()["body"].get<std::string>())["model"], c.model);
    }
  }
  EXPECT_EQ(platform::defaults::getString("aiModel"), std::nullopt);  // never written back
}

TEST_F(ChatEnginesTest, KeyLeavesOnlyInTheAuthorizationHeader) {
  useOpenRouter();
  HttpsServer::Route models;
  models.body = json{{"data", {{{"id", "anthropic/c"}, {"created", 1}, {"supported_parameters", {"tools"}}}}}}.dump();
  HttpsServer::Route chat;
  // A tool round followed by an error gives two chat requests, which is where the count of two
  // Authorization headers below comes from.
  chat.sequence = {choices(assistantCalls({toolCall("k", "proposer_action", R"({"action":"ouvrir:stockage"})")})),
                   R"({"error":{"message":"Clé refusée"}})"};
  HttpsServer::Route maker;
  maker.body = json{{"message", assistantText("Hébergé.")}}.dump();
  server.setRoutes({{kModels, models}, {kChat, chat}, {kMaker, maker}});
  const auto first = ask();
  EXPECT_EQ(first.answer, "Erreur du modèle : Clé refusée");
  platform::defaults::set("aiEngine", std::string("zelvan"));
  const auto second = ask();
  EXPECT_EQ(second.answer, "Hébergé.");
  // Adds a direct fetch of the model list to the recorded requests, so the scan below covers that
  // path too.
  EXPECT_FALSE(AISettings::availableModels().empty());

  std::size_t carrying = 0;
  for (const auto& r : server.requests()) {
    // Gathers the body, the path and the headers other than Authorization into one string, so a
    // single search finds the key wherever else it might travel.
    std::string rest = r["body"].get<std::string>() + r["path"].get<std::string>();
    for (const auto& [name, value] : r["headers"].items()) {
      if (name == "Authorization") {
        ++carrying;
        EXPECT_EQ(r["path"], kChat);
      } else {
        rest += name + value.get<std::string>();
      }
    }
    EXPECT_EQ(rest.find(kKey), std::string::npos) << r.dump();
  }
  EXPECT_EQ(carrying, 2u);
  EXPECT_EQ(first.answer.find(kKey), std::string::npos);
  EXPECT_EQ(json(assistant.history).dump().find(kKey), std::string::npos);
  // Journal events still waiting to be written must reach the disk first, or the file scan could
  // miss a line that holds the key.
  Journal::flush();
  for (const auto& f : std::filesystem::recursive_directory_iterator(env.base())) {
    if (f.is_regular_file()) EXPECT_EQ(fixtures::readFile(f.path()).find(kKey), std::string::npos) << f.path();
  }
}

// The OpenRouter engine against the scripted model server, over https: the
// model list, the automatic choice of the model and a tool round.
TEST(OpenRouterOnModelServer, AToolRoundThenTheAnswer) {
  testsupport::TestEnv env;
  testsupport::FakeKeyStoreGuard keys;
  testsupport::ModelServer server(/*https=*/true);
  ASSERT_TRUE(server.running());
  testsupport::TrustTestAuthority trust{server.caFile()};
  AISettings::setAddressesForTests(std::nullopt, server.base());
  platform::defaults::set("aiEngine", std::string("openrouter"));
  ASSERT_EQ(AISettings::setApiKey(kKey), std::nullopt);
  // The first turn asks for a tool and the second echoes the tool's output after its own text, so
  // the answer depends on the result having been sent back.
  server.setScript({{"models", {"openai/gpt-essai", "anthropic/claude-essai"}},
                    {"turns", json::array({testsupport::ModelServer::call("espace_disque", "{}", "c1"),
                                           json{{"text", "Mesuré : "}, {"echo_tool", true}}})}});
  AIAssistant assistant;
  const AIAssistant::Answer answer = assistant.ask("Pourquoi mon disque est plein ?", ToolContext{});
  // This test has no fixture to restore the addresses, so it does so itself, before an assertion
  // below can end it early.
  AISettings::setAddressesForTests(std::nullopt, std::nullopt);

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 2u) << answer.answer;
  // The last message of the second request is the tool result. Finding it in the answer shows that
  // the measured text made the round trip.
  EXPECT_EQ(answer.answer, "Mesuré : " + sent[1]["messages"].back()["content"].get<std::string>());
  for (const json& body : sent) EXPECT_EQ(body["model"], "anthropic/claude-essai");
  for (const json& r : server.requests()) {
    if (r["method"] == "POST") {
      EXPECT_EQ(r["path"], "/api/v1/chat/completions");
      EXPECT_EQ(r["headers"]["Authorization"], "Bearer " + kKey);
    }
  }
}
