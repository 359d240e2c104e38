#include "platform/Text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(Text, LowerFollowsFrenchRulesWhateverTheLocale) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Google Chrome", "google chrome"},
      {"ÉDITEUR Àccents", "éditeur àccents"},
      {"ŒUVRE ÇA", "œuvre ça"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"already lower", "already lower"},
      {std::string("Bad\xff" "BYTE"), std::string("bad\xff" "byte")},  // invalid UTF-8: ASCII only
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::text::lower(in), want) << in;
}

TEST(Text, CharacterCountIsWhatAReaderCounts) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"Zoom", 4},
      {"R\u00e9", 2},                        // precomposed é
      {"Re\u0301", 2},                       // e + combining acute
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // one family emoji
      {"caf\u00e9 cr\u00e8me", 10},
      {std::string("ab\xff" "c"), 4},         // a stray byte is one character
      {std::string("\xc3"), 1},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::text::characterCount(in), want) << in;
}

TEST(Text, FrenchDatesComeFromIcu) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-01 09:15:00 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1772356500));
  EXPECT_EQ(platform::text::frenchDate(when, "d MMMM"), "1 mars");
  EXPECT_EQ(platform::text::frenchDate(when, "EEEE d MMMM y HH:mm"), "dimanche 1 mars 2026 09:15");
}

}  // namespace

TEST(TextTitleCase, WordByWordWithRootRules) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {{"my local server", "My Local Server"}, {"MYSQL", "Mysql"}, {"", ""},
                      {"été  ÉTÉ", "Été  Été"},                 {"istanbul", "Istanbul"}, {"3dtool x", "3dtool X"}};
  for (const Row& r : rows) EXPECT_EQ(platform::text::titleCase(r.in), r.out) << r.in;
}
