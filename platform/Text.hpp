#pragma once
// Text rules that must not depend on the machine's locale: lower-casing
// follows ICU's French rules.
#include <string>
#include <string_view>

namespace platform::text {

// Lower-cases UTF-8 text with ICU (locale "fr"). ASCII text takes a fast path;
// bytes that are not valid UTF-8 are kept as they are.
std::string lower(std::string_view s);

}  // namespace platform::text
