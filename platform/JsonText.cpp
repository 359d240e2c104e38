/*
 * Parses JSON text behind a nesting check. Both parsers go through one template that counts
 * brackets first and builds a value when the depth is within the limit; text that nests too deep
 * and text that is not JSON both come back as nothing.
 */
#include "platform/JsonText.hpp"

#include <nlohmann/json.hpp>

namespace platform::jsontext {

bool withinDepth(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // A closing bracket without an opener is ignored, so "]][" ends at depth 1, not -1.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

namespace {

template <typename Json>
std::optional<Json> parseAs(std::string_view text) {
  if (!withinDepth(text)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse(std::string_view text) { return parseAs<nlohmann::json>(text); }

std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text) {
  return parseAs<nlohmann::ordered_json>(text);
}

}  // namespace platform::jsontext
