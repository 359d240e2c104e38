/*
 * Checks the two JSON parsers side by side on the same texts, so that they agree on what parses,
 * with nesting capped at 128 levels. The other tests cover member order, accent composition and
 * the French date form.
 */
#include "platform/JsonText.hpp"
#include "platform/Text.hpp"

#include <gtest/gtest.h>

namespace {

std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(static_cast<std::size_t>(levels), open) + std::string(static_cast<std::size_t>(levels), close);
}

}  // namespace

TEST(JsonText, DepthLimit) {
  struct Case {
    std::string text;
    bool parses;
  };
  // The object is a level too: 127 arrays inside it make 128 and parse, 128 make 129 and do not.
  const Case cases[] = {
      {nested(128), true},
      {nested(129), false},
      {"{\"a\":" + nested(127) + "}", true},
      {"{\"a\":" + nested(128) + "}", false},
      {nested(1'000'000), false},
      // Brackets inside texts, escaped quotes included, do not count.
      {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", true},
      {"pas du json", false},
      {"", false},
      {"{\"a\":1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(platform::jsontext::parse(c.text).has_value(), c.parses);
    EXPECT_EQ(platform::jsontext::parseOrdered(c.text).has_value(), c.parses);
  }
}

TEST(JsonText, OrderedKeepsMemberOrder) {
  const auto doc = platform::jsontext::parseOrdered(R"({"zeta":"1","alpha":"2"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->begin().key(), "zeta");
}

TEST(Text, ComposedFormAndMediumDate) {
  // The bytes cc 81 encode U+0301, the combining acute accent, which must merge with the e before
  // it.
  EXPECT_EQ(platform::text::nfc("de\xcc\x81marrer"), "démarrer");
  EXPECT_EQ(platform::text::nfc("demarrer"), "demarrer");
  const char* oldTz = std::getenv("TZ");
  // The expected 05:03 is UTC time, so the zone is fixed before formatting.
  setenv("TZ", "UTC", 1);
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{5} +
                    std::chrono::minutes{3};
  EXPECT_EQ(platform::text::frenchMediumDateShortTime(when), "17 déc. 2026, 05:03");
  if (oldTz) {
    setenv("TZ", oldTz, 1);
  } else {
    unsetenv("TZ");
  }
}
