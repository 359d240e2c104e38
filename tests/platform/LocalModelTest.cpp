// The on-device model of this platform: a model server on this machine,
// played by a scripted loopback server.
#include "platform/Http.hpp"
#include "platform/LanguageModel.hpp"
#include "platform/LocalModel.hpp"
#include "support/ModelServer.hpp"
#include "support/ScopedEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using nlohmann::json;
using testsupport::ModelServer;
namespace local = platform::llm::local;

// Turns the value of OLLAMA_HOST into the address to contact, or into nothing when it could lead
// off this machine.
TEST(LocalModelAddress, OnlyThisMachineIsEverNamed) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {std::nullopt, "http://127.0.0.1:11434"},
      {"", "http://127.0.0.1:11434"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"  \"localhost:9000\" ", "http://127.0.0.1:9000"},
      {"http://localhost:11434/", "http://127.0.0.1:11434"},
      {"http://127.0.0.1", "http://127.0.0.1:80"},
      {"https://127.0.0.1", "https://127.0.0.1:443"},
      {"127.5.6.7", "http://127.5.6.7:11434"},
      {"0.0.0.0:11434", "http://127.0.0.1:11434"},
      {"[::1]:11434", "http://[::1]:11434"},
      {"::1", "http://[::1]:11434"},
      {"LOCALHOST", "http://127.0.0.1:11434"},
      // Anything else names another machine, or cannot be read.
      {"192.168.1.20:11434", std::nullopt},
      {"10.0.0.1", std::nullopt},
      {"example.com:11434", std::nullopt},
      {"localhost.example.com", std::nullopt},
      {"127.0.0.1.example.com", std::nullopt},
      {"http://user@127.0.0.1:11434", std::nullopt},
      {"[2001:db8::1]:11434", std::nullopt},
      {"ftp://127.0.0.1:21", std::nullopt},
      {"127.0.0.1:0", std::nullopt},
      {"127.0.0.1:70000", std::nullopt},
      {"127.0.0.1:port", std::nullopt},
      {"127.0.0.1:11434/api", std::nullopt},
      {"127.1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local::serverAddress(c.value), c.address) << c.value.value_or("(absent)");
  }
}

TEST(LocalModelAddress, LoopbackRequestsReachNoOtherMachine) {
  struct Case {
    std::string url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:11434/v1/models", true}, {"https://[::1]:8443/v1", true},
      {"http://127.255.0.1", true},               {"http://localhost:11434/v1", false},
      {"http://10.0.0.1:11434/v1", false},        {"http://127.0.0.1.nip.io/v1", false},
      {"http://user@127.0.0.1/v1", false},        {"http://[::2]:80/", false},
      {"http://127.0.0.1:80 /", false},           {"file:///etc/passwd", false},
      {"http://127.0.0.1:123456/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::http::isLoopbackAddress(c.url), c.loopback) << c.url;

  // A loopback request to another address is refused before any connection.
  ModelServer server;
  ASSERT_TRUE(server.running());
  platform::http::Request request;
  // The port is that of the running server, so the request could well succeed; the refusal must
  // come from the name in the address.
  request.url = "http://localhost:" + std::to_string(server.port()) + "/v1/models";
  request.loopback = true;
  const platform::http::Response refused = platform::http::perform(request);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(server.requests().empty());
  request.url = server.base() + "/v1/models";
  // The same request with the numeric address goes through, which shows that the flag alone does
  // not block it.
  EXPECT_TRUE(platform::http::perform(request).ok);
}

// A session of the platform's model on a scripted server, with two tools
// that record their calls.
class LocalModelTest : public ::testing::Test {
 protected:
  // A fatal failure here stops the test before its body runs against a server that is not there.
  void SetUp() override { ASSERT_TRUE(server.running()); }
  // The test clocks refer to local variables of a test, so the hook must be emptied before another
  // test reads the time.
  void TearDown() override { local::setClockForTests(nullptr); }

  std::vector<platform::llm::Tool> tools() {
    // The tools copy this lambda, because they are still called after tools() has returned. It
    // holds the fixture's pointer, and the lock covers calls from other threads.
    auto record = [this](const std::string& name, const std::optional<std::string>& argument) {
      std::lock_guard<std::mutex> lock(mutex);
      // A missing argument is recorded as "-", so "infos_appli:-" means the tool ran without one.
      calls.push_back(name + ":" + argument.value_or("-"));
      return "résultat de " + name;
    };
    return {{"infos_appli", "Infos d'une appli", std::string("nom"),
             [record](const std::optional<std::string>& a) { return record("infos_appli", a); }},
            {"espace_disque", "L'espace du disque", std::nullopt,
             [record](const std::optional<std::string>& a) { return record("espace_disque", a); }}};
  }

  // Sets the server's script, opens a new session and sends one prompt. When no session can be
  // made, the reply carries an error text instead, so a test fails with a reason and not on a null
  // pointer.
  platform::llm::Reply ask(const std::vector<json>& turns, const json& models = json::array({"petit-modele"})) {
    server.setScript({{"models", models}, {"turns", turns}});
    // The server keeps its requests from one script to the next, so tests that ask several times
    // count from here.
    before = server.chatRequests().size();
    auto session = platform::llm::makeSession("Consignes", tools());
    if (!session) return {std::nullopt, "(pas de session)"};
    return session->respond("Question ?");
  }

  ModelServer server;
  // Declared after the server because it takes its address from it; it is also destroyed first,
  // which restores the variable while the server still exists.
  testsupport::ScopedEnv host{"OLLAMA_HOST", server.host()};
  std::mutex mutex;
  std::vector<std::string> calls;
  std::size_t before = 0;  // chat requests before the last ask()
};

}  // namespace

TEST_F(LocalModelTest, AToolRoundThenTheAnswer) {
  // The first turn asks for a tool; the second answers with its text followed by the tool result
  // it received. The final text therefore proves that the result went back to the model.
  const auto reply = ask({ModelServer::call("infos_appli", R"({"nom": "Safari"})", "c-7"),
                          json{{"text", "Safari pèse "}, {"echo_tool", true}}},
                         {"premier-modele", "second-modele"});
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(*reply.text, "Safari pèse résultat de infos_appli");
  EXPECT_EQ(calls, std::vector<std::string>{"infos_appli:Safari"});

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 2u);
  for (const json& body : sent) {
    // Two models are listed, and the first one is used in both requests.
    EXPECT_EQ(body["model"], "premier-modele");
    EXPECT_EQ(body["stream"], false);
    EXPECT_EQ(body["messages"][0], (json{{"role", "system"}, {"content", "Consignes"}}));
    EXPECT_EQ(body["messages"][1], (json{{"role", "user"}, {"content", "Question ?"}}));
    ASSERT_EQ(body["tools"].size(), 2u);
    // The parameter description is built from the argument name, here "Valeur de nom". A tool
    // without an argument sends an empty object for its properties, not null.
    EXPECT_EQ(body["tools"][0]["function"]["parameters"],
              (json{{"type", "object"},
                    {"properties", {{"nom", {{"type", "string"}, {"description", "Valeur de nom"}}}}}}));
    EXPECT_EQ(body["tools"][1]["function"]["parameters"]["properties"], json::object());
  }
  // The second request repeats the conversation: system, user, the assistant's call, then the tool
  // result. The id "c-7" has to appear in both of the last two, as it ties the result to the call.
  ASSERT_EQ(sent[1]["messages"].size(), 4u);
  EXPECT_EQ(sent[1]["messages"][2]["tool_calls"][0]["id"], "c-7");
  EXPECT_EQ(sent[1]["messages"][3],
            (json{{"role", "tool"}, {"tool_call_id", "c-7"}, {"content", "résultat de infos_appli"}}));
  // The model list was asked for, and nothing but these two paths.
  for (const json& r : server.requests()) {
    EXPECT_TRUE(r["path"] == "/v1/models" || r["path"] == "/v1/chat/completions") << r["path"];
  }
}

TEST_F(LocalModelTest, CallsFromOutsideAreReadWithCare) {
  struct Case {
    const char* what;
    json calls;
    std::vector<std::string> ran;
    std::string toolMessage;  // of the first call
  };
  // Wraps the arguments in a single tool call. They are normally JSON inside a string, but an
  // object is passed through as it is, so both shapes can be tried.
  auto one = [](json arguments, const std::string& name = "infos_appli") {
    return json::array({{{"id", "c"}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}}});
  };
  // Arguments that cannot be used do not stop the call: the tool runs without one. A tool that was
  // not offered is not run, and the model is told so in the tool message, after which the exchange
  // goes on.
  const Case cases[] = {
      {"arguments as an object", one(json{{"nom", "Mail"}}), {"infos_appli:Mail"}, "résultat de infos_appli"},
      {"a number, not text", one(R"({"nom": 42})"), {"infos_appli:-"}, "résultat de infos_appli"},
      {"not JSON", one("{nom:"), {"infos_appli:-"}, "résultat de infos_appli"},
      {"another member's name", one(R"({"app": "Mail"})"), {"infos_appli:-"}, "résultat de infos_appli"},
      {"a tool it was not offered", one("{}", "rm_rf"), {}, "Cet outil n'existe pas."},
      {"no function at all", json::array({{{"id", "c"}}}), {}, "Cet outil n'existe pas."},
      {"an argument the tool has none of", one(R"({"nom": "x"})", "espace_disque"), {"espace_disque:-"},
       "résultat de espace_disque"},
  };
  for (const Case& c : cases) {
    calls.clear();
    const json turn = {{"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", c.calls}}}};
    const auto reply = ask({turn, ModelServer::text("Fini.")});
    EXPECT_EQ(reply.text, "Fini.") << c.what;
    EXPECT_EQ(calls, c.ran) << c.what;
    const auto sent = server.chatRequests();
    // One request brings the bad call and one follows with the tool message, so the session did
    // not give up.
    ASSERT_EQ(sent.size(), before + 2) << c.what;
    EXPECT_EQ(sent.back()["messages"][3]["content"], c.toolMessage) << c.what;
  }
}

TEST_F(LocalModelTest, HostileAnswersGiveAFailureNeverACrash) {
  struct Case {
    const char* what;
    json turn;
    std::string error;
  };
  // An error text in the body is passed on after a fixed prefix; a body that cannot be read gives
  // a general message, whatever its status. The long answer repeats one letter 1,100,000 times to
  // pass the limit of 1 Mo, and the last case drops the connection before the answer is complete.
  const Case cases[] = {
      {"not JSON", {{"raw", "<html>Bad Gateway</html>"}, {"status", 502}}, "réponse illisible du modèle local"},
      {"JSON but not an object", {{"raw", "[1, 2]"}}, "réponse illisible du modèle local"},
      {"an error object", {{"raw", R"({"error": {"message": "model 'x' not found"}})"}, {"status", 404}},
       "erreur du modèle local : model 'x' not found"},
      {"an error text", {{"raw", R"({"error": "surchargé"})"}, {"status", 500}}, "erreur du modèle local : surchargé"},
      {"no choices", {{"raw", R"({"choices": []})"}}, "réponse vide du modèle local"},
      {"a choice without message", {{"raw", R"({"choices": [{"message": "texte"}]})"}}, "réponse vide du modèle local"},
      {"over one megabyte", {{"repeat", json::array({"x", 1100000})}}, "la réponse du modèle local dépasse 1 Mo"},
      {"closed mid-answer", {{"text", std::string(4000, 'a')}, {"close", true}}, "le modèle local ne répond pas"},
  };
  for (const Case& c : cases) {
    const auto reply = ask({c.turn});  // one turn
    EXPECT_FALSE(reply.ok()) << c.what;
    EXPECT_EQ(reply.error, c.error) << c.what;
  }
  // Content that is not text, without tool calls: an empty answer.
  EXPECT_EQ(ask({json{{"message", {{"role", "assistant"}, {"content", 12}, {"tool_calls", "x"}}}}}).text, "");
}

TEST_F(LocalModelTest, AtMostEightRequestsPerPrompt) {
  // The script has one turn, which is served again for each request, so the model asks for the
  // tool without end.
  const auto reply = ask({ModelServer::call("espace_disque")});
  EXPECT_EQ(reply.error, "le modèle local n'a pas conclu en 8 échanges");
  EXPECT_EQ(server.chatRequests().size(), before + 8);
  // The tool also ran after the eighth answer, before the session gave up.
  EXPECT_EQ(calls.size(), 8u);
}

TEST_F(LocalModelTest, AtMostTwoMinutesPerPrompt) {
  // Each reading of the clock moves it on by 50 s: the third request would
  // start past the two minutes.
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> readings{0};
  // With one reading at the start and one before each request, the clock shows 0, 50, 100 and 150
  // s. Two requests fall within the 120 s, and the third is not sent.
  local::setClockForTests([&] { return start + std::chrono::seconds(50) * readings++; });
  const auto reply = ask({ModelServer::call("espace_disque")});
  EXPECT_EQ(reply.error, "le modèle local n'a pas répondu en 120 secondes");
  EXPECT_EQ(server.chatRequests().size(), before + 2);

  // A silent server is given only what is left of the two minutes.
  readings = 0;
  // The first reading sets the start and later ones show 119.7 s, which leaves 300 ms. The server
  // waits 5 s, so the request must be cut off by the remaining time, and the test ends quickly.
  local::setClockForTests([&] {
    return readings++ == 0 ? start : start + std::chrono::seconds(120) - std::chrono::milliseconds(300);
  });
  const auto silent = ask({json{{"text", "trop tard"}, {"delay_ms", 5000}}});
  EXPECT_EQ(silent.error, "le modèle local n'a pas répondu en 120 secondes");
}

TEST_F(LocalModelTest, AvailableOnlyWithAModelListedInTime) {
  struct Case {
    const char* what;
    json script;
    bool available;
  };
  // An empty first name is passed over and "m2" is used. An error status rules the server out even
  // when its body holds a valid list, and an answer after 2 s comes too late.
  const Case cases[] = {
      {"one model", {{"models", {"m"}}}, true},
      {"no model", {{"models", json::array()}}, false},
      {"an unusable first name", {{"models", {"", "m2"}}}, true},
      {"not JSON", {{"models_reply", {{"body", "Ollama is running"}}}}, false},
      {"an error status", {{"models_reply", {{"status", 500}, {"body", R"({"data": [{"id": "m"}]})"}}}}, false},
      {"too slow", {{"models_reply", {{"delay_ms", 2000}, {"body", R"({"data": [{"id": "m"}]})"}}}}, false},
  };
  for (const Case& c : cases) {
    server.setScript(c.script);
    EXPECT_EQ(platform::llm::available(), c.available) << c.what;
    // Both entry points must agree: a session exists exactly when the model is reported as
    // available.
    EXPECT_EQ(platform::llm::makeSession("Consignes") != nullptr, c.available) << c.what;
  }
  // No server, or a server on another machine: unavailable, nothing sent.
  const std::size_t asked = server.requests().size();
  // The first value is a local port where no listener is expected; the other two lead off this
  // machine and are refused when the setting is read.
  for (const char* value : {"127.0.0.1:1", "192.0.2.7:11434", "example.com"}) {
    testsupport::ScopedEnv elsewhere("OLLAMA_HOST", std::string(value));
    EXPECT_FALSE(platform::llm::available()) << value;
    EXPECT_EQ(platform::llm::makeSession("Consignes"), nullptr) << value;
  }
  // The scripted server is still running, so an unchanged count shows that the setting is read
  // again at each call and that the earlier address is not reused.
  EXPECT_EQ(server.requests().size(), asked);
}
