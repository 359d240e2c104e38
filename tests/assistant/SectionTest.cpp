/*
 * Fixes the raw value, title, icon and tint of each Section, along with the lookup from raw value
 * back to section. The expected tables are read by position in sections::kAll, so adding or moving
 * a section means changing them in step.
 */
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
  // Must stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(sections::kAll.size(), std::size(expected));
  for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
    const Section s = sections::kAll[i];
    // The enumerator's number equals its place in the list, so reordering one without the other
    // breaks this.
    EXPECT_EQ(static_cast<std::size_t>(s), i);
    EXPECT_EQ(sections::rawValue(s), expected[i].first);
    EXPECT_EQ(sections::title(s), expected[i].second);
    EXPECT_EQ(sections::fromRaw(expected[i].first), s);
  }
  // An unknown text gives an empty optional rather than a default section, and a title-like
  // capital is enough to be unknown.
  EXPECT_FALSE(sections::fromRaw("Smart").has_value());
  EXPECT_FALSE(sections::fromRaw("").has_value());
}

TEST(Section, FromRawIsExactAndCaseSensitive) {
  EXPECT_EQ(sections::fromRaw("cleanup"), Section::cleanup);
  // Nothing is trimmed, and a beginning such as "clean" does not count as a match.
  for (const char* other : {"Cleanup", " cleanup", "cleanup ", "", "CLEANUP", "clean"}) {
    EXPECT_FALSE(sections::fromRaw(other).has_value()) << '"' << other << '"';
  }
  EXPECT_EQ(sections::kAll.front(), Section::smart);
  EXPECT_EQ(sections::kAll.back(), Section::settings);
  EXPECT_EQ(sections::kAll[8], Section::privacy);
  for (Section s : sections::kAll) EXPECT_EQ(sections::id(s), sections::rawValue(s));
}

TEST(Section, SymbolsAndTints) {
  using sections::Tint;
  // Rows follow the order of kAll, and there must be at least as many as sections, since the loop
  // below indexes this table without checking its length.
  const std::pair<const char*, Tint> expected[] = {
      {"sparkles", Tint::teal},
      {"brain.head.profile", Tint::cyan},
      {"internaldrive", Tint::indigo},
      {"trash.circle", Tint::green},
      {"shield.lefthalf.filled", Tint::orange},
      {"gauge.with.dots.needle.67percent", Tint::pink},
      {"square.grid.2x2", Tint::blue},
      {"arrow.down.circle", Tint::yellow},
      {"hand.raised", Tint::red},
      {"folder.badge.questionmark", Tint::purple},
      {"clock.arrow.circlepath", Tint::mint},
      {"gearshape", Tint::teal},
  };
  for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
    EXPECT_EQ(sections::icon(sections::kAll[i]), expected[i].first);
    EXPECT_EQ(sections::tint(sections::kAll[i]), expected[i].second);
  }
  // Only the first and the last section share a tint.
  for (std::size_t i = 0; i < sections::kAll.size(); ++i) {
    // Starting at i + 1 visits each pair once and avoids comparing a section with itself. Of the
    // 66 pairs, 0 and 11, both teal, must be the one that matches.
    for (std::size_t j = i + 1; j < sections::kAll.size(); ++j) {
      const bool same = sections::tint(sections::kAll[i]) == sections::tint(sections::kAll[j]);
      EXPECT_EQ(same, i == 0 && j == 11) << i << " " << j;
    }
  }
}

}  // namespace
