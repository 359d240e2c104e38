/*
 * Checks how the assistant's settings are stored, read back and validated: the engine choice, the
 * API key, the key import from another app's file, and the filtering of a service's model list.
 * Tests on the fixture use a test home and a fake key store, so they can plant files, keys and
 * failures directly. The model list tests need neither, since modelsFrom is given the whole
 * response body as text.
 */
#include "assistant/AISettings.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Defaults.hpp"
#include "platform/Secrets.hpp"
#include "support/FakeKeyStore.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::secrets::Failure;

using testsupport::FakeKeyStore;

// The backend and the address overrides live outside the fixture, so they are cleared on both
// sides of a test: one left behind would change the results of whatever runs next in the process.
class AISettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::secrets::setBackendForTests(store);
    AISettings::setAddressesForTests(std::nullopt, std::nullopt);
  }
  void TearDown() override {
    platform::secrets::setBackendForTests(nullptr);
    AISettings::setAddressesForTests(std::nullopt, std::nullopt);
  }
  void writeParlen(const std::string& text) {
    fixtures::writeFile(env.inHome("Library/Application Support/Parlen/keys.json"), text);
  }

  testsupport::TestEnv env;
  std::shared_ptr<FakeKeyStore> store = std::make_shared<FakeKeyStore>();
};

}  // namespace

// A stored value that is an exact known name wins, even over a maker address. Anything else falls
// to the default: zelvan when the maker address has a scheme and a host, apple otherwise. So
// "Apple" with a capital is unknown, and gives zelvan with the https address but apple with an
// empty one.
TEST_F(AISettingsTest, EngineFromStoredValueOrDefault) {
  struct Case {
    std::optional<std::string> stored;
    std::string maker;
    AIEngineKind expected;
  };
  const Case cases[] = {
      {"pellor", "", AIEngineKind::zelvan},
      {"zelvan", "", AIEngineKind::zelvan},
      {"openrouter", "", AIEngineKind::openrouter},
      {"apple", "https://zelvan.example/", AIEngineKind::apple},
      {"Apple", "https://zelvan.example/", AIEngineKind::zelvan},
      {"Apple", "", AIEngineKind::apple},
      {"chatgpt", "", AIEngineKind::apple},
      {std::nullopt, "", AIEngineKind::apple},
      {std::nullopt, "pas une adresse", AIEngineKind::apple},
      {std::nullopt, "/api/relative", AIEngineKind::apple},
      {std::nullopt, "https://zelvan.example/", AIEngineKind::zelvan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)") + " / " + c.maker);
    if (c.stored) {
      platform::defaults::set("aiEngine", *c.stored);
    } else {
      platform::defaults::remove("aiEngine");
    }
    AISettings::setAddressesForTests(c.maker, std::nullopt);
    EXPECT_EQ(AISettings::engine(), c.expected);
  }
  // "pellor" is read, never rewritten.
  platform::defaults::set("aiEngine", std::string("pellor"));
  EXPECT_EQ(AISettings::engine(), AIEngineKind::zelvan);
  EXPECT_EQ(platform::defaults::getString("aiEngine"), "pellor");
  // An explicit choice does replace the stored spelling, with the raw value of the engine.
  AISettings::setEngine(AIEngineKind::openrouter);
  EXPECT_EQ(platform::defaults::getString("aiEngine"), "openrouter");
}

TEST_F(AISettingsTest, RawValuesAreExact) {
  EXPECT_EQ(aiengine::fromRawValue("openrouter"), AIEngineKind::openrouter);
  EXPECT_EQ(aiengine::fromRawValue("OpenRouter"), std::nullopt);
  EXPECT_EQ(aiengine::fromRawValue(""), std::nullopt);
  std::vector<std::string> raws;
  for (auto k : aiengine::kAllCases) raws.emplace_back(aiengine::rawValue(k));
  EXPECT_EQ(raws, (std::vector<std::string>{"zelvan", "apple", "openrouter"}));
}

TEST_F(AISettingsTest, KeySavedTwiceKeepsOneItemWithTheSecond) {
  EXPECT_EQ(AISettings::setApiKey(std::string("sk-first")), std::nullopt);
  EXPECT_EQ(AISettings::setApiKey(std::string("sk-second")), std::nullopt);
  ASSERT_EQ(store->items.size(), 1u);
  EXPECT_EQ(store->items.begin()->first, "com.tovarek.zelvanclean.ai|com.tovarek.zelvanclean.ai/openrouter");
  EXPECT_EQ(AISettings::apiKey(), "sk-second");
  // An empty key is a removal, not an error: no message comes back and the next read finds
  // nothing. Passing nullopt does the same below.
  EXPECT_EQ(AISettings::setApiKey(std::string()), std::nullopt);
  EXPECT_EQ(AISettings::apiKey(), std::nullopt);
  EXPECT_EQ(AISettings::setApiKey(std::string("sk-again")), std::nullopt);
  EXPECT_EQ(AISettings::setApiKey(std::nullopt), std::nullopt);
  EXPECT_TRUE(store->items.empty());
}

// setApiKey reports through its result: nullopt for success, otherwise a French sentence that
// differs with the kind of failure. A refused save must leave the earlier key readable.
TEST_F(AISettingsTest, FailedSaveKeepsTheOldKeyAndSaysWhy) {
  ASSERT_EQ(AISettings::setApiKey(std::string("sk-old")), std::nullopt);
  store->refuse = Failure::Failed;
  EXPECT_EQ(AISettings::setApiKey(std::string("sk-new")), "Impossible d'enregistrer la clé dans le trousseau.");
  store->refuse = Failure::NoService;
  EXPECT_EQ(AISettings::setApiKey(std::string("sk-new")),
            "Impossible d'enregistrer la clé : aucun trousseau n'est disponible sur cette session.");
  store->refuse.reset();
  EXPECT_EQ(AISettings::apiKey(), "sk-old");
}

TEST_F(AISettingsTest, KeysWithControlCharactersAreRefused) {
  // The explicit length keeps the NUL inside the string; built from the bare literal it would stop
  // at "sk" and hold no control character. "\xc2\x85" is the UTF-8 form of the control character
  // U+0085, and "\xff" is not valid UTF-8 at all.
  const std::string bad[] = {"sk\nx", "sk\rx", std::string("sk\0x", 4), "sk\x7fx", "sk\tx", "sk\xc2\x85x",
                             "sk\xff"};
  for (const auto& key : bad) {
    EXPECT_EQ(AISettings::setApiKey(key), "Cette clé contient des caractères non valides.");
    EXPECT_FALSE(AISettings::validKey(key));
  }
  EXPECT_EQ(store->stores, 0);
  EXPECT_TRUE(AISettings::validKey("sk-or-v1-abc_DEF.123é"));
  // A bad key already in the store counts as none.
  store->items["com.tovarek.zelvanclean.ai|com.tovarek.zelvanclean.ai/openrouter"] = "sk\r\nX-Evil: 1";
  // The value was put straight into the map because setApiKey would have refused it, so apiKey has
  // to run the check again on what it reads.
  EXPECT_EQ(AISettings::apiKey(), std::nullopt);
}

// Only the last row imports: the file must be a JSON object whose members are all texts, with a
// non-empty openRouter that passes as a key. One number elsewhere, as in "n": 3, rejects the whole
// file, and an openAI key alone is not taken in its place.
TEST_F(AISettingsTest, ParlenImportTable) {
  struct Case {
    std::optional<std::string> file;
    bool imported;
  };
  std::string deep = "{\"openRouter\":\"sk-p\",\"x\":";
  for (int i = 0; i < 200; ++i) deep += "[";
  const Case cases[] = {
      {std::nullopt, false},
      {"pas du json", false},
      {"[\"sk-p\"]", false},
      {"{\"openRouter\": \"\"}", false},
      {"{\"openRouter\": \"sk-p\", \"n\": 3}", false},
      {"{\"openAI\": \"sk-o\"}", false},
      {"{\"openRouter\": \"sk-p\\u0000\"}", false},
      {deep, false},
      {"{\"openAI\": \"sk-o\", \"openRouter\": \"sk-p\"}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.value_or("(none)").substr(0, 60));
    store->items.clear();
    std::filesystem::remove(env.inHome("Library/Application Support/Parlen/keys.json"));
    if (c.file) writeParlen(*c.file);
    EXPECT_EQ(AISettings::importFromParlen(), c.imported);
    EXPECT_EQ(AISettings::apiKey(), c.imported ? std::optional<std::string>("sk-p") : std::nullopt);
  }
  const auto events = testsupport::journalEvents("ai_key_imported");
  // One event for nine rows: refused files leave no entry, and the entry for the import must not
  // contain the key itself.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["from"], "Parlen");
  EXPECT_EQ(events[0].dump().find("sk-p"), std::string::npos);
}

TEST_F(AISettingsTest, ParlenImportIsFalseAndSilentWhenTheStoreRefuses) {
  writeParlen("{\"openRouter\": \"sk-p\"}");
  store->refuse = Failure::NoService;
  EXPECT_FALSE(AISettings::importFromParlen());
  EXPECT_TRUE(testsupport::journalEvents("ai_key_imported").empty());
}

TEST_F(AISettingsTest, FormsURLNeedsSchemeAndHost) {
  EXPECT_TRUE(AISettings::formsURL("https://openrouter.ai"));
  EXPECT_TRUE(AISettings::formsURL("https://127.0.0.1:8443/base/"));
  EXPECT_FALSE(AISettings::formsURL(""));
  EXPECT_FALSE(AISettings::formsURL("openrouter.ai"));
  EXPECT_FALSE(AISettings::formsURL("https://"));
  EXPECT_FALSE(AISettings::formsURL("/api/ai"));
}

namespace {

nlohmann::json model(const std::string& id, double created, nlohmann::json params = {"tools", "temperature"}) {
  return {{"id", id}, {"created", created}, {"supported_parameters", params}};
}

std::string listOf(const std::vector<nlohmann::json>& models) { return nlohmann::json{{"data", models}}.dump(); }

}  // namespace

// Creation dates run from 1000 to 1039, so the thirty newest are m39 down to m10. With i % 4
// picking the vendor, 39 gives mistralai and 10 gives google.
TEST(ModelList, KeepsTheNewestThirtyToolModelsOfFourVendors) {
  std::vector<nlohmann::json> models;
  for (int i = 0; i < 40; ++i) {
    static const char* vendors[] = {"anthropic/", "openai/", "google/", "mistralai/"};
    models.push_back(model(std::string(vendors[i % 4]) + "m" + std::to_string(i), 1000 + i));
  }
  // Dated 5000, any of these five would come first if it were let through. They fail in turn on
  // the vendor, the missing "tools", a parameter that is not a text, the missing parameter list,
  // and the capital in the vendor prefix, which is matched exactly.
  models.push_back(model("meta-llama/new", 5000));
  models.push_back(model("anthropic/no-tools", 5000, {"temperature"}));
  models.push_back(model("anthropic/mixed", 5000, {"tools", 3}));
  models.push_back({{"id", "anthropic/no-params"}, {"created", 5000}});
  models.push_back(model("Anthropic/capital", 5000));
  const auto ids = AISettings::modelsFrom(listOf(models));
  ASSERT_EQ(ids.size(), 30u);
  EXPECT_EQ(ids.front(), "mistralai/m39");
  EXPECT_EQ(ids.back(), "google/m10");
}

// A body that can't be used gives an empty list, not an error; an unusable entry in a good list is
// skipped and the others stay.
TEST(ModelList, EdgeCases) {
  struct Case {
    std::string body;
    std::vector<std::string> expected;
  };
  std::string deep = "{\"data\":[";
  for (int i = 0; i < 200; ++i) deep += "[";
  // An entry member nested `levels` deep inside the list's object, list and entry.
  const auto nestedEntry = [](int levels) {
    return R"({"data":[{"id":"openai/n","supported_parameters":["tools"],"extra":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}]}";
  };
  const Case cases[] = {
      // Same date: the service's order; a missing date counts as 0.
      {listOf({model("openai/a", 7), model("google/b", 7), {{"id", "openai/c"}, {"supported_parameters", {"tools"}}},
               model("openai/d", 9)}),
       {"openai/d", "openai/a", "google/b", "openai/c"}},
      // An id that is not a text is skipped.
      {listOf({{{"id", 5}, {"created", 3}, {"supported_parameters", {"tools"}}}, model("openai/x", 1)}), {"openai/x"}},
      {R"({"error":{"message":"nope","code":500}})", {}},
      {R"({"data":"none"})", {}},
      {R"({"data":[1,2]})", {}},
      {"[]", {}},
      {"<html>erreur</html>", {}},
      {"", {}},
      {deep, {}},
      // 3 + 125 levels is the deepest accepted; one more is not JSON.
      {nestedEntry(125), {"openai/n"}},
      {nestedEntry(126), {}},
      // Parameters must be texts at the list's own level.
      {R"({"data":[{"id":"openai/a","supported_parameters":[["tools"]]}]})", {}},
      // A repeated member counts with its last value.
      {R"({"data":[],"data":[{"id":5,"id":"openai/b","supported_parameters":[],"supported_parameters":["tools"]}]})",
       {"openai/b"}},
      {R"({"data":[{"id":"openai/a","supported_parameters":["tools"]}],"data":"x"})", {}},
      {R"({"data":[{"id":"openai/a","supported_parameters":["tools"]}]} x)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    EXPECT_EQ(AISettings::modelsFrom(c.body), c.expected);
  }
}

// Without the test seam, the OpenRouter engine talks to the address the build
// carries: an https address with a host, never an empty one.
TEST_F(AISettingsTest, ABuildCarriesTheOpenRouterAddress) {
  const std::string url = AISettings::openRouterURL();
  ASSERT_TRUE(url.starts_with("https://")) << url;
  // Skips the 8 characters of the scheme and takes what comes before the next slash, or the rest
  // if there is none. With that slash at index 21, the host is the 13 characters from index 8.
  const std::string host = url.substr(8, url.find('/', 8) == std::string::npos ? std::string::npos : url.find('/', 8) - 8);
  EXPECT_FALSE(host.empty()) << url;
  EXPECT_NE(host.find('.'), std::string::npos) << url;
}
