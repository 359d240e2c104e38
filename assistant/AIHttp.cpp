/*
 * Sends the assistant's requests through the shared HTTP client, adding the time-out and a size
 * cap, and reduces each reply to its body or nothing.
 */
#include "assistant/AIHttp.hpp"

#include "platform/Http.hpp"

#include <nlohmann/json.hpp>
#include <atomic>

namespace aihttp {
namespace {

// Negative means no override, so an override of 0 still counts. Atomic because it may be set while
// another thread reads it.
std::atomic<long long> gTimeoutOverrideMs{-1};

std::chrono::milliseconds timeout() {
  const long long ms = gTimeoutOverrideMs.load();
  return ms >= 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(kTimeout);
}

}  // namespace

// Only slashes at the joint are trimmed: "a//" and "/b" give "a/b", while an empty path leaves
// "a/".
std::string appendPath(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

std::optional<std::string> getModelList(const std::string& url) {
  platform::http::Response r = platform::http::get(url, timeout(), kModelListCap);
  if (!r.ok) return std::nullopt;
  return std::move(r.body);
}

std::optional<std::string> postJson(const std::string& url, const std::optional<std::string>& body,
                                    const Headers& headers, bool carriesKey) {
  std::vector<std::string> lines;
  lines.reserve(headers.size());
  for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
  // Redirects are refused with a key, so its header isn't sent on to another address.
  platform::http::Response r = platform::http::post(url, body, std::move(lines), timeout(), kChatReplyCap,
                                                    /*followRedirects=*/!carriesKey);
  if (!r.ok) return std::nullopt;
  return std::move(r.body);
}

void setTimeoutForTests(std::optional<std::chrono::milliseconds> value) {
  gTimeoutOverrideMs.store(value ? value->count() : -1);
}

}  // namespace aihttp
