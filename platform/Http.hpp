#pragma once
// The program's one HTTP client (libcurl). Only https is ever spoken to other
// machines: the protocols a request may use and the protocols a redirect may
// lead to are both limited to https, so an address of another scheme
// ("http:", "file:", "ftp:", "gopher:", "dict:"...) is refused before any
// connection is made, and so is a redirect to one. At most 5 redirects are
// followed. A request marked `loopback` may speak plain http, but only to a
// numeric loopback address of this machine (127.0.0.0/8 or ::1), never
// through a proxy and never following a redirect. Every
// request carries its own time-out and its own byte cap: a body larger than
// the cap fails (nothing partial is handed back). Many requests run at once
// on one multi handle. Failures come back as values with a French text;
// nothing here throws. Thread-safe.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

// Caps of the bodies the program fetches.
inline constexpr std::size_t kFeedCap = 16u * 1024 * 1024;             // update feeds
inline constexpr std::size_t kManifestCap = 1u * 1024 * 1024;          // release manifest
inline constexpr std::size_t kArchiveCap = 1024u * 1024 * 1024;        // update archive
inline constexpr int kMaxRedirects = 5;

struct Request {
  std::string url;                       // must be an https address
  std::vector<std::string> headers;      // "Name: value" lines
  std::chrono::milliseconds timeout{30000};  // for the whole exchange, redirects included
  std::size_t maxBytes = kManifestCap;   // body cap
  bool followRedirects = true;           // https redirects only, at most kMaxRedirects
  // When set, the body is written to this file (created 0600, replaced when
  // present) instead of kept in memory; a failed transfer removes the file.
  std::string saveTo;
  // A POST: the method is POST and `body` is sent as it is (possibly
  // empty). Only the given headers are added to the protocol's own (Host,
  // Content-Length, Accept-Encoding): curl's "Accept" and "Expect" are
  // left out.
  bool post = false;
  std::string body;
  // A request to a server of this machine: `url` must pass
  // isLoopbackAddress(); http is allowed, redirects and proxies are not.
  bool loopback = false;
};

struct Response {
  bool ok = false;        // a complete HTTP response came back (any status)
  long status = 0;        // its status code (of the last response after redirects)
  std::string body;       // the body when kept in memory
  std::string effectiveUrl;
  std::string error;      // French description of the failure when !ok
  bool timedOut = false;  // the failure is the request's time-out
  bool tooLarge = false;  // the failure is a body over the cap
  std::size_t finishOrder = 0;  // rank in which the requests of one performAll call ended
};

// An address this client may request: "https://" (the scheme exactly so),
// a host, and no blank or control character anywhere.
bool isHttpsAddress(std::string_view url);

// An address on this machine: "http://" or "https://", then a numeric
// loopback host (an IPv4 address of 127.0.0.0/8, or "[::1]"), an optional
// port, and no blank or control character anywhere.
bool isLoopbackAddress(std::string_view url);

// One request, blocking its caller.
Response perform(const Request& request);

// All requests at once on one multi handle; the answers in request order.
std::vector<Response> performAll(const std::vector<Request>& requests);

// A GET kept in memory.
Response get(const std::string& url, std::chrono::milliseconds timeout, std::size_t maxBytes,
             std::vector<std::string> headers = {});

// A POST of `body` (none when nothing) kept in memory.
Response post(const std::string& url, const std::optional<std::string>& body, std::vector<std::string> headers,
              std::chrono::milliseconds timeout, std::size_t maxBytes, bool followRedirects);

// A GET written to `path`.
Response download(const std::string& url, const std::string& path, std::chrono::milliseconds timeout,
                  std::size_t maxBytes, std::vector<std::string> headers = {});

// Test seam: certificates of this PEM file are trusted besides the system's
// own authorities (loopback test servers present a certificate of an
// authority made by the test). Both go into one private file that every
// connection names, so a multi handle loads its certificate store once. ""
// removes it.
void setExtraCAFileForTests(const std::string& pemFile);

}  // namespace platform::http
