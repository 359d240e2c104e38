#pragma once
// The assistant's requests, over the program's one HTTP client: the
// OpenRouter model list and the JSON posts of the two chat engines, with
// their byte caps and time-outs.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aihttp {

inline constexpr std::size_t kChatReplyCap = 8u * 1024u * 1024u;
inline constexpr std::size_t kModelListCap = 16u * 1024u * 1024u;
inline constexpr std::chrono::seconds kTimeout{60};

using Headers = std::vector<std::pair<std::string, std::string>>;

// `base` and `path` joined by exactly one "/".
std::string appendPath(std::string_view base, std::string_view path);

// The body of a plain GET of the model list (no header of the program's
// own), or nothing when the transfer failed. The status is not looked at.
std::optional<std::string> getModelList(const std::string& url);

// Posts `body` (no body when nothing) with exactly `headers` and returns the
// reply's body whatever its status, or nothing when the transfer failed.
// `carriesKey` forbids following any redirect.
std::optional<std::string> postJson(const std::string& url, const std::optional<std::string>& body,
                                    const Headers& headers, bool carriesKey);

// Replaces the time-out of every request (a shorter one lets a test meet a
// silent server quickly); nothing restores kTimeout.
void setTimeoutForTests(std::optional<std::chrono::milliseconds> timeout);

}  // namespace aihttp
