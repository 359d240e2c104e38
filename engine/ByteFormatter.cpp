#include "engine/Files.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace Files {

namespace {

struct Unit {
  const char* name;
  std::uint64_t bytes;     // one unit in bytes
  int decimals;            // digits kept after the comma
  std::uint64_t step;      // bytes worth one last kept digit: bytes / 10^decimals
  std::uint64_t scale;     // 10^decimals
};

// Decimal units. Beyond the terabyte the count stays in "To".
constexpr std::array<Unit, 5> kUnits{{
    {"octets", 1ULL, 0, 1ULL, 1ULL},
    {"ko", 1000ULL, 0, 1000ULL, 1ULL},
    {"Mo", 1000000ULL, 1, 100000ULL, 10ULL},
    {"Go", 1000000000ULL, 2, 10000000ULL, 100ULL},
    {"To", 1000000000000ULL, 2, 10000000000ULL, 100ULL},
}};

// The count of last kept digits, rounded half up, in integers only.
std::uint64_t roundedDigits(std::uint64_t bytes, const Unit& u) {
  std::uint64_t q = bytes / u.step;
  const std::uint64_t r = bytes % u.step;
  if (u.step > 1 && r >= u.step - r) ++q;  // r * 2 >= step, without overflow
  return q;
}

}  // namespace

std::string ByteFormatter::string(std::int64_t bytes) const {
  const bool negative = bytes < 0;
  // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
  const std::uint64_t a = negative ? 0ULL - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);

  std::size_t unit = 0;
  while (unit + 1 < kUnits.size() && a >= 1000ULL * kUnits[unit].bytes) ++unit;
  std::uint64_t digits = roundedDigits(a, kUnits[unit]);
  // A value that rounds up to 1000 of its unit is written in the next one.
  while (unit + 1 < kUnits.size() && digits >= 1000ULL * kUnits[unit].scale) {
    ++unit;
    digits = roundedDigits(a, kUnits[unit]);
  }
  const Unit& u = kUnits[unit];

  std::string out;
  if (negative) out += '-';
  out += std::to_string(digits / u.scale);
  if (u.decimals > 0) {
    std::string frac = std::to_string(digits % u.scale);
    frac.insert(0, static_cast<std::size_t>(u.decimals) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
      out += ',';
      out += frac;
    }
  }
  out += "\xC2\xA0";
  out += (unit == 0 && a <= 1) ? "octet" : u.name;
  return out;
}

}  // namespace Files
