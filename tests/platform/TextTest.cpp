#include "platform/Text.hpp"

#include <gtest/gtest.h>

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

}  // namespace
