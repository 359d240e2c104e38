/*
 * Formats integers in French style, picks the noun form that agrees with them, and reads a
 * quantity back from such text. counted joins frenchInteger and agree, while shownQuantity goes
 * the other way, so a caller holding only displayed text can still choose the form. Both
 * directions share kNoBreakSpace as group separator.
 */
#include "platform/Counts.hpp"

#include <cstdlib>

namespace platform::text {

namespace {
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
}

std::string frenchInteger(long long n) {
  // Built from the magnitude as unsigned, so the smallest long long has one.
  unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  if (n < 0) out += '-';
  if (digits.size() < 4) return out + digits;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Groups are counted from the right: in "1140" the separator falls at i = 1, where three
    // digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kNoBreakSpace;
    out += digits[i];
  }
  return out;
}

bool takesPlural(double quantity) { return quantity >= 2 || quantity <= -2; }

std::string_view agree(double quantity, std::string_view singular, std::string_view plural) {
  return takesPlural(quantity) ? plural : singular;
}

std::string counted(long long n, std::string_view singular, std::string_view plural) {
  std::string out = frenchInteger(n);
  out += ' ';
  // Rounding in the cast for huge counts cannot move a value across the threshold of 2.
  out += agree(static_cast<double>(n), singular, plural);
  return out;
}

double shownQuantity(std::string_view shown) {
  double whole = 0;
  double fraction = 0;
  double scale = 0.1;
  bool any = false;
  bool afterComma = false;
  std::size_t i = 0;
  while (i < shown.size()) {
    const char c = shown[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (afterComma) {
        fraction += (c - '0') * scale;
        scale /= 10;
      } else {
        whole = whole * 10 + (c - '0');
      }
      ++i;
      continue;
    }
    // A group separator only between digits: a space followed by a digit.
    const bool noBreak = shown.substr(i, kNoBreakSpace.size()) == kNoBreakSpace;
    const std::size_t width = noBreak ? kNoBreakSpace.size() : 1;
    // Requiring a digit after the space ends the number before its unit: "1 140 Mo" gives 1140 and
    // stops at the space before "Mo".
    const bool separator = any && !afterComma && (noBreak || c == ' ') && i + width < shown.size() &&
                           shown[i + width] >= '0' && shown[i + width] <= '9';
    if (separator) {
      i += width;
      continue;
    }
    if (any && !afterComma && c == ',' && i + 1 < shown.size() && shown[i + 1] >= '0' && shown[i + 1] <= '9') {
      afterComma = true;
      ++i;
      continue;
    }
    break;
  }
  return whole + fraction;
}

}  // namespace platform::text
