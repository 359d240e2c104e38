/*
 * Puts the distance between two moments into French words with ICU. A calendar in the host's time
 * zone measures it in units from the year down to the second, and the first unit that is not zero
 * goes to a formatter as a number whose sign tells past from future. One status runs through the
 * ICU calls, and a failure gives an empty string.
 */
#include "platform/Text.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace platform::text {

std::string relativeDate(std::chrono::system_clock::time_point when,
                         std::chrono::system_clock::time_point now) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const UDate at = static_cast<UDate>(duration_cast<milliseconds>(when.time_since_epoch()).count());
  const UDate ref = static_cast<UDate>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  // Moments equal to the millisecond count as past.
  const bool future = at > ref;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale french("fr_FR");
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), french, status));
  if (U_FAILURE(status) || !calendar) return {};

  // Walk from the earlier moment to the later one; the first calendar unit
  // whose whole difference is not zero names the distance.
  static constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 7> kUnits = {{
      {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
      {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
      {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
      {UCAL_DAY_OF_MONTH, UDAT_REL_UNIT_DAY},
      {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
      {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
      {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
  }};
  // Starting at the earlier moment keeps the differences from being negative. A failure here stays
  // in `status` and is caught by the first check in the loop.
  calendar->setTime(future ? ref : at, status);
  int32_t amount = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const auto& [field, relUnit] : kUnits) {
    // Counts whole units only: ten days give year 0, month 0, week 1, so the result is one week
    // and the other three days are dropped.
    const int32_t diff = calendar->fieldDifference(future ? at : ref, field, status);
    if (U_FAILURE(status)) return {};
    if (diff != 0) {
      amount = diff;
      unit = relUnit;
      break;
    }
  }

  icu::RelativeDateTimeFormatter formatter(french, nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  // A negative zero still reads as the past.
  const double offset = future ? static_cast<double>(amount) : -static_cast<double>(amount);
  icu::UnicodeString text;
  // formatNumeric keeps the figure, as in "il y a 1 jour", where format() could say "hier".
  formatter.formatNumeric(offset, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace platform::text
