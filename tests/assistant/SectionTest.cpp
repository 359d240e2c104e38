#include "assistant/Section.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Section, RawValuesAndTitlesInDeclarationOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"smart", "Analyse intelligente"}, {"advisor", "Conseiller IA"}, {"storage", "Stockage"},
      {"cleanup", "Nettoyage"},          {"protection", "Protection"}, {"performance", "Performances"},
      {"apps", "Applications"},          {"updates", "Mises à jour"},  {"privacy", "Vie privée"},
      {"clutter", "Encombrement"},       {"history", "Historique"},    {"settings", "Réglages"},
  };
  ASSERT_EQ(sections::kAll.size(), std::size(expected));
  for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
    const Section s = sections::kAll[i];
    EXPECT_EQ(static_cast<std::size_t>(s), i);
    EXPECT_EQ(sections::rawValue(s), expected[i].first);
    EXPECT_EQ(sections::title(s), expected[i].second);
    EXPECT_EQ(sections::fromRawValue(expected[i].first), s);
  }
  EXPECT_FALSE(sections::fromRawValue("Smart").has_value());
  EXPECT_FALSE(sections::fromRawValue("").has_value());
}

}  // namespace
