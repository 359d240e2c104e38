/*
 * Drives the chat tool loop directly, with a scripted send function in place of a network engine.
 * The loop takes the history by reference, makes sure it starts with a system message, trims it,
 * adds the question, then alternates between sending and running the requested tools until a reply
 * has no calls, a send fails or eight requests are used up. The tests compare the messages
 * recorded at each send with the history left behind. Those that read the journal create a test
 * environment first.
 */
#include "assistant/ChatLoop.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <deque>

namespace {

using chat::Json;
using chat::Turn;

const std::string kInstructions = "Tu es l'assistant.";

// A send function that answers from a script and records every request.
struct Script {
  // Replies are taken from the front, one for each request. The messages are copied at each send,
  // because the loop goes on adding to its history afterwards.
  std::deque<Turn> turns;
  std::vector<std::vector<Json>> requests;
  std::vector<std::vector<Json>> toolLists;

  chat::Send send() {
    // The returned function holds a pointer to this script, so the script must outlive the loop
    // that uses it.
    return [this](const std::vector<Json>& messages, const std::vector<Json>& tools) {
      requests.push_back(messages);
      toolLists.push_back(tools);
      // An unexpected extra request ends the loop with this text as the answer, so the test fails
      // on a comparison instead of reading an empty queue.
      if (turns.empty()) return Turn::failure("script vide");
      Turn t = turns.front();
      turns.pop_front();
      return t;
    };
  }
};

// The arguments may be any JSON value here, so a test can pass an object where a string is usual.
Json call(const std::string& id, const std::string& name, const Json& arguments) {
  return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

Json toolReply(std::vector<Json> calls) { return {{"role", "assistant"}, {"content", nullptr}, {"tool_calls", calls}}; }

Json text(const std::string& content) { return {{"role", "assistant"}, {"content", content}}; }

Json msg(const std::string& role, const std::string& content) { return {{"role", role}, {"content", content}}; }

struct Outcome {
  std::string answer;
  std::vector<Json> history;
};

// Takes the history by value: the loop changes this copy, which is handed back in the outcome, and
// the caller's messages stay as they were.
Outcome ask(Script& s, std::vector<Json> history, const std::string& question = "Pourquoi ?") {
  ToolContext context;
  ProposalBox box;
  Outcome r;
  r.answer = chat::toolLoop(history, kInstructions, question, context, box, "zelvan", s.send());
  r.history = std::move(history);
  return r;
}

}  // namespace

TEST(ChatLoop, ToolListShape) {
  const auto tools = chat::toolList();
  ASSERT_EQ(tools.size(), 10u);
  EXPECT_EQ(tools[0], Json::parse(R"({"type":"function","function":{"name":"etat_du_mac","description":)"
                                  R"("État en direct : processeur, mémoire, mémoire d'échange, disque, chaleur, )"
                                  R"(batterie, temps allumé.","parameters":{"type":"object","properties":{}}}})"));
  // A tool with an argument gets one text property named after it, and a tool without one gets
  // empty properties. The description is put together from the name, hence "Valeur de action".
  EXPECT_EQ(tools[4]["function"]["parameters"],
            Json::parse(R"({"type":"object","properties":{"nom":{"type":"string","description":"Valeur de nom"}}})"));
  EXPECT_EQ(tools[9]["function"]["parameters"]["properties"]["action"]["description"], "Valeur de action");
  // No argument is marked as required, so a model may leave it out and the tools have to cope with
  // its absence.
  EXPECT_EQ(Json(tools).dump().find("required"), std::string::npos);
}

TEST(ChatLoop, AnswersAndHistoryTable) {
  struct Case {
    std::string name;
    std::vector<Json> replies;
    std::string answer;
    std::size_t requests;
  };
  // Malformed replies end the loop with whatever text they hold, or an empty answer, and cause no
  // second request. In "calls not objects" the entries 1 and 2 are not usable calls, so "Texte" is
  // the answer.
  const Case cases[] = {
      {"plain", {text("  Bonjour\n ")}, "Bonjour", 1},
      {"empty tool list", {{{"role", "assistant"}, {"content", "Fini"}, {"tool_calls", Json::array()}}}, "Fini", 1},
      {"spaces only", {text(" \n\t ")}, "", 1},
      {"empty object", {Json::object()}, "", 1},
      {"content not text", {{{"content", 5}}}, "", 1},
      {"calls not objects", {{{"content", "Texte"}, {"tool_calls", {1, 2}}}}, "Texte", 1},
      {"content ignored with calls", {toolReply({call("a", "etat_du_mac", "{}")}), text("Voilà")}, "Voilà", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    for (const auto& r : c.replies) s.turns.push_back(Turn::reply(r));
    const Outcome r = ask(s, {});
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(s.requests.size(), c.requests);
    ASSERT_GE(s.requests[0].size(), 2u);
    EXPECT_EQ(s.requests[0][0], msg("system", kInstructions));
    EXPECT_EQ(s.requests[0][1], msg("user", "Pourquoi ?"));
    EXPECT_EQ(r.history.back(), c.replies.back());  // kept exactly as received
  }
}

TEST(ChatLoop, ToolCallsArgumentsAndJournal) {
  testsupport::TestEnv env;
  Script s;
  // In c2 the expected key is absent and the text under another key is used. The calls c3 to c6
  // give no argument: an empty object, a number, invalid JSON and an array. The last two have a
  // malformed function and a numeric id.
  s.turns.push_back(Turn::reply(toolReply({
      call("c1", "proposer_action", R"({"action":"nettoyage_sans_risque"})"),
      call("c2", "proposer_action", R"({"autre":"ouvrir:stockage","x":"y"})"),
      call("c3", "applis", "{}"),
      call("c4", "applis", R"({"nom":3})"),
      call("c5", "applis", "pas du json"),
      call("c6", "applis", R"(["liste"])"),
      {{"function", "pas un objet"}},
      {{"id", 7}, {"function", {{"name", "etat_du_mac"}, {"arguments", Json::object()}}}},
  })));
  s.turns.push_back(Turn::reply(text("Fini")));
  ToolContext context;
  ProposalBox box;
  std::vector<Json> history;
  EXPECT_EQ(chat::toolLoop(history, kInstructions, "Q", context, box, "openrouter", s.send()), "Fini");
  ASSERT_EQ(s.requests.size(), 2u);
  // system, user, assistant, eight tool messages
  const auto& second = s.requests[1];
  // Each of the eight calls gets a tool message, even the broken ones, so 3 + 8 = 11. Chat
  // completions expects a result for every call, and skipping one would upset the next request.
  ASSERT_EQ(second.size(), 11u);
  EXPECT_EQ(second[3], (Json{{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "Bouton proposé : nettoyage sans risque."}}));
  EXPECT_EQ(second[4]["content"], "Bouton proposé : ouvrir Stockage.");
  // Index 9 is the seventh call, whose function is not an object: its name is read as empty, the
  // tool is unknown, and the absent id becomes an empty string.
  EXPECT_EQ(second[9], (Json{{"role", "tool"}, {"tool_call_id", ""}, {"content", "Outil inconnu."}}));
  EXPECT_EQ(second[10]["tool_call_id"], "");
  EXPECT_EQ(s.toolLists[0], s.toolLists[1]);
  const auto events = testsupport::journalEvents("ai_tool");
  // Unknown tools are journaled too, and a missing argument is written as an empty string.
  ASSERT_EQ(events.size(), 8u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"proposer_action", "nettoyage_sans_risque"}, {"proposer_action", "ouvrir:stockage"}, {"applis", ""},
      {"applis", ""}, {"applis", ""}, {"applis", ""}, {"", ""}, {"etat_du_mac", ""}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["engine"], "openrouter");
    EXPECT_EQ(events[i]["tool"], expected[i].first);
    EXPECT_EQ(events[i]["arg"], expected[i].second);
  }
  const auto proposals = box.take();
  EXPECT_EQ(proposals, (std::vector<Proposal>{Proposal::cleanSafe(), Proposal::open(Section::storage)}));
}

TEST(ChatLoop, StopsAfterEightRequests) {
  testsupport::TestEnv env;
  Script s;
  // Nine replies are prepared and eight are used, so it is the loop's own limit that stops it and
  // not an empty script.
  for (int i = 0; i < 9; ++i) s.turns.push_back(Turn::reply(toolReply({call("c", "etat_du_mac", "{}")})));
  const Outcome r = ask(s, {});
  EXPECT_EQ(r.answer, "Je n'ai pas réussi à conclure, repose ta question autrement.");
  EXPECT_EQ(s.requests.size(), 8u);
  // The tools of the eighth reply still run and their results are kept, but the closing sentence
  // is not added to the history.
  EXPECT_EQ(r.history.back()["role"], "tool");
  EXPECT_EQ(testsupport::journalEvents("ai_tool").size(), 8u);
}

TEST(ChatLoop, FailureOnTheThirdRequestKeepsWhatCameBefore) {
  testsupport::TestEnv env;
  Script s;
  s.turns.push_back(Turn::reply(toolReply({call("a", "etat_du_mac", "{}")})));
  s.turns.push_back(Turn::reply(toolReply({call("b", "historique", "{}")})));
  s.turns.push_back(Turn::failure("Réponse vide."));
  const Outcome r = ask(s, {});
  EXPECT_EQ(r.answer, "Réponse vide.");
  // The failure text is returned without being stored. The history ends on a complete pair of call
  // and result.
  ASSERT_EQ(r.history.size(), 6u);  // system, user, assistant, tool, assistant, tool
  EXPECT_EQ(r.history[5]["tool_call_id"], "b");
}

TEST(ChatLoop, SystemMessageAndTrimming) {
  auto numbered = [](std::size_t n, bool systemFirst) {
    std::vector<Json> h;
    for (std::size_t i = 0; i < n; ++i) h.push_back(msg(i % 2 ? "assistant" : "user", "m" + std::to_string(i)));
    // Replaces the first message instead of adding one, so the length stays n and the numbering
    // starts at m1.
    if (systemFirst) h[0] = msg("system", "ancien système");
    return h;
  };
  struct Case {
    std::string name;
    std::vector<Json> history;
    std::size_t sent;         // messages in the first request
    std::string firstContent;  // of the message after the system one
  };
  // The limit of 30 is checked after a system message is added and before the question is. With
  // 31, the first message and the last 20 (m11 to m30) stay, and the question makes 22. With 30
  // and no system message, the added one brings it to 31, so the cut starts at m10. A role that is
  // not text counts as no system message.
  const Case cases[] = {
      {"30 with system: untouched", numbered(30, true), 31, "m1"},
      {"31 with system: first + last 20", numbered(31, true), 22, "m11"},
      {"30 without system: one added, then trimmed", numbered(30, false), 22, "m10"},
      {"user first: system inserted", {msg("user", "avant")}, 3, "avant"},
      {"role not a text", {{{"role", 1}, {"content", "x"}}}, 3, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.turns.push_back(Turn::reply(text("ok")));
    ask(s, c.history);
    ASSERT_EQ(s.requests[0].size(), c.sent);
    EXPECT_EQ(s.requests[0][0]["role"], "system");
    EXPECT_EQ(s.requests[0][1]["content"], c.firstContent);
  }
}

TEST(ChatLoop, CutStartingOnToolMessagesDropsThem) {
  std::vector<Json> h = {msg("system", "s")};
  for (int i = 0; i < 10; ++i) h.push_back(msg(i % 2 ? "assistant" : "user", "m" + std::to_string(i)));
  h.push_back(toolReply({call("a", "x", "{}"), call("b", "y", "{}"), call("c", "z", "{}")}));
  for (const char* id : {"a", "b", "c"}) h.push_back({{"role", "tool"}, {"tool_call_id", id}, {"content", "t"}});
  for (int i = 0; i < 18; ++i) h.push_back(msg(i % 2 ? "assistant" : "user", "n" + std::to_string(i)));
  // 33 messages: the last 20 begin with two tool messages whose call is cut.
  ASSERT_EQ(h.size(), 33u);
  Script s;
  s.turns.push_back(Turn::reply(text("ok")));
  ask(s, h);
  const auto& sent = s.requests[0];
  ASSERT_EQ(sent.size(), 20u);  // system + 18 + the question
  EXPECT_EQ(sent[1]["content"], "n0");
  for (const auto& m : sent) EXPECT_NE(m["role"], "tool");
}

TEST(ChatLoop, InvalidBytesAreRepairedBeforeEnteringTheHistory) {
  Script s;
  s.turns.push_back(Turn::reply(text("ok")));
  const Outcome r = ask(s, {}, "Dossier \xff\xfe ?");
  // Each invalid byte becomes one replacement character (ef bf bd). Left as they were, they would
  // make the JSON library throw when the history is written out.
  EXPECT_EQ(r.history[1]["content"], "Dossier \xef\xbf\xbd\xef\xbf\xbd ?");
  EXPECT_NO_THROW(Json(r.history).dump());
}

TEST(ChatLoop, DeepArgumentsAreNotJson) {
  testsupport::TestEnv env;
  std::string deep = "{\"action\":\"nettoyage_sans_risque\",\"x\":";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  // The action itself is readable, but 200 arrays inside the object exceed the depth limit, so the
  // whole text is rejected and no argument is returned.
  const chat::Call c = chat::readCall(call("a", "proposer_action", deep));
  EXPECT_EQ(c.argument, std::nullopt);
  std::string fine = "{\"action\":\"nettoyage_sans_risque\",\"x\":";
  // With the enclosing object this makes 128 levels, which must still be accepted. The two cases
  // hold the limit between 128 and 200 levels.
  for (int i = 0; i < 127; ++i) fine += "[";
  for (int i = 0; i < 127; ++i) fine += "]";
  fine += "}";
  EXPECT_EQ(chat::readCall(call("a", "proposer_action", fine)).argument, "nettoyage_sans_risque");
}
