#include "engine/Files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The no-break space written between number and unit.
const std::string nb = "\xC2\xA0";

TEST(ByteFormatter, TableOfCounts) {
  struct Case {
    std::int64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      {0, "0" + nb + "octet"},
      {1, "1" + nb + "octet"},
      {2, "2" + nb + "octets"},
      {999, "999" + nb + "octets"},
      {1000, "1" + nb + "ko"},
      {1499, "1" + nb + "ko"},
      {1500, "2" + nb + "ko"},  // half up
      {12345, "12" + nb + "ko"},
      {999499, "999" + nb + "ko"},
      {999500, "1" + nb + "Mo"},  // 999,5 ko rounds to 1000 ko: next unit
      {999999, "1" + nb + "Mo"},
      {1000000, "1" + nb + "Mo"},
      {1100000, "1,1" + nb + "Mo"},
      {1234567, "1,2" + nb + "Mo"},
      {1250000, "1,3" + nb + "Mo"},  // half up, not to even
      {1249999, "1,2" + nb + "Mo"},
      {999949999, "999,9" + nb + "Mo"},
      {999950000, "1" + nb + "Go"},
      {1000000000, "1" + nb + "Go"},
      {1005000000, "1,01" + nb + "Go"},  // exact half that binary floating point misses
      {1500000000, "1,5" + nb + "Go"},   // trailing zero dropped
      {3456789012, "3,46" + nb + "Go"},
      {1000000000000, "1" + nb + "To"},
      {999994999999, "999,99" + nb + "Go"},
      {999995000000, "1" + nb + "To"},
      {1230000000000, "1,23" + nb + "To"},
      {2500000000000000, "2500" + nb + "To"},  // beyond To the unit stays To
      {-1, "-1" + nb + "octet"},
      {-2, "-2" + nb + "octets"},
      {-1234567, "-1,2" + nb + "Mo"},
      {-999500, "-1" + nb + "Mo"},
      {std::numeric_limits<std::int64_t>::max(), "9223372,04" + nb + "To"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372,04" + nb + "To"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Files::byteFormatter.string(c.bytes), c.text) << "bytes = " << c.bytes;
    EXPECT_EQ(Files::byteFormatter(c.bytes), c.text) << "bytes = " << c.bytes;
  }
}

}  // namespace
