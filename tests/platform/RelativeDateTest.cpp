/*
 * Checks the French wording of relative dates against a fixed current time, and the conversion of
 * French text to upper case. Both tests are tables of inputs with the exact text expected.
 */
#include "platform/Text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono;
using Clock = system_clock;

TEST(RelativeDate, LargestCalendarUnitInFrench) {
  // Calendar units depend on the local zone, so it is fixed before any date is worked out.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-15 12:00:00 UTC
  const Clock::time_point now = Clock::from_time_t(1773576000);
  // Units are cut down, not rounded: 90 minutes give one hour and 10 days one week. Months follow
  // the calendar: 62 days before 15 March is 12 January, two full months back.
  const struct {
    Clock::duration offset;
    const char* want;
  } cases[] = {
      {-minutes(5), "il y a 5 minutes"},
      {-minutes(1), "il y a 1 minute"},
      {-seconds(1), "il y a 1 seconde"},
      {-minutes(90), "il y a 1 heure"},
      {hours(72), "dans 3 jours"},
      {-days(10), "il y a 1 semaine"},
      {-days(62), "il y a 2 mois"},
      {days(366), "dans 1 an"},
      {seconds(0), "il y a 0 seconde"},  // not after now: the past form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::text::relativeDate(now + c.offset, now), c.want) << c.want;
  }
}

TEST(Text, UpperFollowsFrenchRules) {
  // The literal is split after \xff because the "b" that follows is a hex digit and would be read
  // as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"Ma clé", "MA CLÉ"},
      {"Général", "GÉNÉRAL"},
      {"œuvre à côté", "ŒUVRE À CÔTÉ"},
      {"", ""},
      {std::string("bad\xff" "byte"), std::string("BAD\xff" "BYTE")},  // invalid UTF-8: ASCII only
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::text::upper(in), want) << in;
}

}  // namespace
