#pragma once
// Parsing JSON received from outside (network replies, model tool arguments,
// other programs' files). nlohmann-json parses any nesting depth, but copying,
// comparing or dumping a very deep value recurses once per level and can
// overflow the stack; a text nested deeper than kMaxDepth levels is therefore
// taken as not JSON.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace platform::jsontext {

// Arrays and objects nested deeper than this are refused.
inline constexpr int kMaxDepth = 128;

// True when the arrays and objects of `text` nest at most `limit` levels
// (brackets inside strings do not count). Says nothing about validity.
bool withinDepth(std::string_view text, int limit = kMaxDepth);

// The parsed value, or nothing when `text` is not JSON or nests too deep.
std::optional<nlohmann::json> parse(std::string_view text);

// The same, keeping the members of objects in the order of the text.
std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text);

}  // namespace platform::jsontext
