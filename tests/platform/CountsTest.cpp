/*
 * Checks how French counts are written and how words agree with them. One group of tests goes from
 * integers to text, with digits grouped by no-break spaces and the singular or plural phrase
 * chosen. The last goes the other way: shownQuantity reads the number back out of a displayed
 * size, and agree picks the word form from it.
 */
#include "platform/Counts.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using platform::text::agree;
using platform::text::counted;
using platform::text::frenchInteger;
using platform::text::shownQuantity;

// UTF-8 for U+00A0. It is joined with + because a hex escape takes in every hex digit after it, so
// "\xA0000" would be read as a single escape.
const std::string kNbsp = "\xC2\xA0";

TEST(Counts, CountsOfZeroAndOneAreSingularAndBigOnesAreGrouped) {
  struct Case {
    long long n;
    std::string want;
  };
  // The singular covers -1, 0 and 1, and the sign stays in front of the grouped digits.
  const std::vector<Case> cases = {
      {0, "0 élément gardé"},
      {1, "1 élément gardé"},
      {2, "2 éléments gardés"},
      {999, "999 éléments gardés"},
      {1000, "1" + kNbsp + "000 éléments gardés"},
      {1140, "1" + kNbsp + "140 éléments gardés"},
      {1000000, "1" + kNbsp + "000" + kNbsp + "000 éléments gardés"},
      {-1, "-1 élément gardé"},
      {-2500, "-2" + kNbsp + "500 éléments gardés"},
  };
  for (const Case& c : cases) EXPECT_EQ(counted(c.n, "élément gardé", "éléments gardés"), c.want) << c.n;
}

TEST(Counts, IntegersGroupFromFourDigitsOn) {
  EXPECT_EQ(frenchInteger(0), "0");
  EXPECT_EQ(frenchInteger(999), "999");
  EXPECT_EQ(frenchInteger(1000), "1" + kNbsp + "000");
  EXPECT_EQ(frenchInteger(65655), "65" + kNbsp + "655");
  EXPECT_EQ(frenchInteger(123456789), "123" + kNbsp + "456" + kNbsp + "789");
  // The lowest value has no positive counterpart, so simply negating it would overflow.
  EXPECT_EQ(frenchInteger(LLONG_MIN), "-9" + kNbsp + "223" + kNbsp + "372" + kNbsp + "036" + kNbsp + "854" + kNbsp +
                                          "775" + kNbsp + "808");
}

TEST(Counts, WordsAfterAShownSizeAgreeWithItsNumber) {
  struct Case {
    std::string shown;
    double quantity;
    std::string word;
  };
  // The plural starts at 2, so 1,2 Mo stays singular. A comma counts as decimal only with a digit
  // right behind it: "12, 5" reads as 12. Text without a leading number gives 0.
  const std::vector<Case> cases = {
      {"0" + kNbsp + "octet", 0, "libre"},
      {"1" + kNbsp + "octet", 1, "libre"},
      {"999" + kNbsp + "octets", 999, "libres"},
      {"1" + kNbsp + "ko", 1, "libre"},
      {"1,2" + kNbsp + "Mo", 1.2, "libre"},
      {"2" + kNbsp + "Go", 2, "libres"},
      {"3,46" + kNbsp + "Go", 3.46, "libres"},
      {"1" + kNbsp + "140" + kNbsp + "éléments", 1140, "libres"},
      {"1 140", 1140, "libres"},
      {"", 0, "libre"},
      {"Mo", 0, "libre"},
      {"12, 5", 12, "libres"},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(shownQuantity(c.shown), c.quantity) << c.shown;
    EXPECT_EQ(agree(shownQuantity(c.shown), "libre", "libres"), c.word) << c.shown;
  }
}

}  // namespace
