/*
 * Runs HTTP requests through libcurl and hands back each outcome as a Response with a French error
 * text. The single-request functions fill in a Request and go through perform to performAll, which
 * drives the transfers together on the calling thread: setUp configures a handle, onData receives
 * the bytes and finish turns the outcome into a Response. A Transfer holds one request's handle,
 * buffer and flags until performAll returns. Calls share the path of the extra CA file, guarded by
 * a mutex, and libcurl's global initialisation, which runs before any handle is made.
 */
#include "platform/Http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform::http {

namespace {

std::mutex gCaMutex;
// The system's authorities followed by the extra one, in a private file:
// one CA file keeps libcurl's cached certificate store in use. Guarded by
// gCaMutex.
std::string gExtraCa;

// Returns a copy made under the lock, so the caller's string stays valid if setExtraCAFileForTests
// changes the path meanwhile.
std::string extraCa() {
  std::lock_guard<std::mutex> lock(gCaMutex);
  return gExtraCa;
}

// Concurrent first callers wait here until the single initialisation is over, so none of them
// makes a handle too early.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl keeps raw pointers to this object and to errbuf, so a Transfer must stay at one address
// while its handle is in use. The request is borrowed and must outlive the transfer.
struct Transfer {
  const Request* request = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  // Stays -1 when the response is kept in memory; onData chooses between file and body by this
  // value.
  int fd = -1;
  std::size_t received = 0;
  bool overCap = false;
  bool writeFailed = false;
  bool setupFailed = false;
  bool refused = false;  // a loopback request to another machine
  char errbuf[CURL_ERROR_SIZE] = {};

  // The handle goes first because it still refers to the header list, which libcurl does not copy.
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
    if (fd >= 0) ::close(fd);
  }
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The room left is found by subtraction, so no sum can overflow. With maxBytes 10 and 8 bytes
  // received, a chunk of 2 fills the cap exactly and passes; a chunk of 3 is refused whole, before
  // any of it is stored.
  if (n > t->request->maxBytes - t->received || t->received > t->request->maxBytes) {
    t->overCap = true;
    return 0;  // stops the transfer (CURLE_WRITE_ERROR)
  }
  t->received += n;
  if (t->fd >= 0) {
    size_t done = 0;
    while (done < n) {
      // write may take only part of the chunk, so the loop goes on from what was accepted; a call
      // interrupted by a signal is simply tried again.
      ssize_t w = ::write(t->fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        t->writeFailed = true;
        return 0;
      }
      done += static_cast<size_t>(w);
    }
  } else {
    t->body.append(data, n);
  }
  return n;
}

std::string describe(CURLcode code, const Transfer& t) {
  // The flags are tested before the code because both refusals in onData reach curl as the same
  // write error, which cannot tell an exceeded cap from a disk failure.
  if (t.overCap) return "La réponse dépasse la taille permise.";
  if (t.writeFailed) return "Le fichier téléchargé n'a pas pu être écrit.";
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Adresse refusée : seules les adresses https sont permises.";
    case CURLE_URL_MALFORMAT:
      return "Adresse invalide.";
    case CURLE_OPERATION_TIMEDOUT:
      return "Le serveur n'a pas répondu à temps.";
    case CURLE_FILESIZE_EXCEEDED:
      return "La réponse dépasse la taille permise.";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Trop de redirections.";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Serveur introuvable.";
    case CURLE_COULDNT_CONNECT:
      return "Connexion au serveur impossible.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
      return "Connexion sécurisée impossible : le certificat du serveur est refusé.";
    default:
      break;
  }
  std::string text = "La requête a échoué (";
  // errbuf holds curl's detailed message when there is one; otherwise the general text for the
  // code is used.
  text += t.errbuf[0] != '\0' ? t.errbuf : curl_easy_strerror(code);
  text += ").";
  return text;
}

// Prepares one transfer; false (with setupFailed) when the handle cannot be made.
bool setUp(Transfer& t, const Request& r) {
  t.request = &r;
  const std::string caFile = extraCa();
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return false;
  if (!r.saveTo.empty()) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a link, and 0600 keeps a
    // newly created file private to the user.
    t.fd = ::open(r.saveTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) {
      t.writeFailed = true;
      return false;
    }
  }
  CURL* e = t.easy;
  if (r.loopback && !isLoopbackAddress(r.url)) {
    t.refused = true;
    return false;
  }
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, r.loopback ? "http,https" : "https");
  // A redirect can never lead from https down to plain http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Loopback requests never follow a redirect, since its target would not have gone through
  // isLoopbackAddress.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects && !r.loopback ? 1L : 0L);
  // Nothing meant for this machine goes through a proxy.
  if (r.loopback) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
  // Lets curl refuse early when the server announces too large a length; onData still counts what
  // really arrives, for responses that announce none.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  for (const std::string& h : r.headers) t.headers = curl_slist_append(t.headers, h.c_str());
  if (r.post) {
    // No header but the caller's: curl's own "Accept" and "Expect" go.
    t.headers = curl_slist_append(t.headers, "Accept:");
    t.headers = curl_slist_append(t.headers, "Expect:");
    // The size must be set before the body is copied: curl then copies exactly that many bytes,
    // zero bytes included, instead of stopping at the first one.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
  }
  if (t.headers != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  return true;
}

Response finish(Transfer& t, CURLcode code) {
  Response out;
  // Nothing was sent in this case, so the reason comes from the flags left by setUp and the curl
  // code is ignored.
  if (t.setupFailed || t.easy == nullptr) {
    out.error = t.refused       ? "Adresse refusée : seul ce Mac peut être joint ici."
                : t.writeFailed ? "Le fichier téléchargé n'a pas pu être écrit."
                                : "La requête n'a pas pu être préparée.";
    return out;
  }
  char* effective = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
  // The string belongs to the handle, so it is copied. It is filled in for failed transfers too.
  if (effective != nullptr) out.effectiveUrl = effective;
  if (code == CURLE_OK && !t.overCap && !t.writeFailed) {
    // ok means that the exchange completed, not that the server agreed: a 404 answer gives ok true
    // with status 404.
    out.ok = true;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &out.status);
    out.body = std::move(t.body);
  } else {
    out.error = describe(code, t);
    out.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    out.tooLarge = t.overCap || code == CURLE_FILESIZE_EXCEEDED;
  }
  if (t.fd >= 0) {
    ::close(t.fd);
    t.fd = -1;
    // A failed download leaves no partial file behind.
    if (!out.ok) ::unlink(t.request->saveTo.c_str());
  }
  return out;
}

}  // namespace

bool isHttpsAddress(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  if (url.substr(0, kPrefix.size()) != kPrefix || url.size() == kPrefix.size() || url[kPrefix.size()] == '/') {
    return false;
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool isLoopbackAddress(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.substr(0, scheme.size()) == scheme) {
      url.remove_prefix(scheme.size());
      const std::size_t end = url.find_first_of("/?#");
      std::string_view authority = url.substr(0, end);
      if (authority.find('@') != std::string_view::npos) return false;
      std::string_view host = authority;
      if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (host != "::1") return false;
      } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        // Keeps only what follows the host, such as ":8080", for the port check shared with the
        // bracketed form.
        authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        in_addr v4{};
        if (::inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1) return false;
        if ((ntohl(v4.s_addr) >> 24) != 127) return false;
      }
      // What follows the host: nothing, or ":" and a port number.
      if (authority.empty()) return true;
      // A size of 2 to 6 means the colon and one to five digits.
      if (authority.front() != ':' || authority.size() < 2 || authority.size() > 6) return false;
      return std::all_of(authority.begin() + 1, authority.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
  }
  return false;
}

// Blocks until the transfers have ended. Responses come back in the order of the requests,
// whatever order they finish in; finishOrder tells the latter, counted from 0.
std::vector<Response> performAll(const std::vector<Request>& requests) {
  globalInit();
  std::vector<std::unique_ptr<Transfer>> transfers;
  std::vector<Response> out(requests.size());
  if (requests.empty()) return out;
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    for (auto& r : out) r.error = "La requête n'a pas pu être préparée.";
    return out;
  }
  // Zero means no limit, so the requests do not queue behind one another.
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
  std::vector<CURLcode> codes(requests.size(), CURLE_OK);
  std::vector<bool> done(requests.size(), false);
  std::vector<std::size_t> rank(requests.size(), 0);
  std::size_t finished = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Allocated one by one because curl holds pointers into each Transfer, which growth of the
    // vector must not move.
    transfers.push_back(std::make_unique<Transfer>());
    Transfer& t = *transfers.back();
    if (!setUp(t, requests[i]) || curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
      // One request that cannot be prepared does not stop the others; finish reports it in its own
      // slot.
      t.setupFailed = true;
      done[i] = true;
      continue;
    }
    // The index travels inside the pointer value itself and is cast back when the transfer
    // completes; it is never dereferenced.
    curl_easy_setopt(t.easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(i));
  }
  int running = 0;
  do {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      const auto index = reinterpret_cast<std::size_t>(priv);
      codes[index] = msg->data.result;
      done[index] = true;
      rank[index] = finished++;
    }
    // Sleeps until there is network activity, for at most one second, instead of spinning.
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  } while (running > 0);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    Transfer& t = *transfers[i];
    // A handle must leave the multi handle before either of them is cleaned up.
    if (t.easy != nullptr && !t.setupFailed) curl_multi_remove_handle(multi, t.easy);
    // Reached when curl_multi_perform failed and ended the loop early; without this the initial
    // CURLE_OK would pass for success.
    if (!done[i]) codes[i] = CURLE_ABORTED_BY_CALLBACK;
    out[i] = finish(t, codes[i]);
    out[i].finishOrder = rank[i];
  }
  curl_multi_cleanup(multi);
  return out;
}

Response perform(const Request& request) { return performAll({request}).front(); }

Response get(const std::string& url, std::chrono::milliseconds timeout, std::size_t maxBytes,
             std::vector<std::string> headers) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  r.maxBytes = maxBytes;
  r.headers = std::move(headers);
  return perform(r);
}

Response download(const std::string& url, const std::string& path, std::chrono::milliseconds timeout,
                  std::size_t maxBytes, std::vector<std::string> headers) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  r.maxBytes = maxBytes;
  r.headers = std::move(headers);
  r.saveTo = path;
  return perform(r);
}

Response post(const std::string& url, const std::optional<std::string>& body, std::vector<std::string> headers,
              std::chrono::milliseconds timeout, std::size_t maxBytes, bool followRedirects) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  r.maxBytes = maxBytes;
  r.headers = std::move(headers);
  r.followRedirects = followRedirects;
  r.post = true;
  // Without a body the request is still a POST, with a length of 0.
  if (body) r.body = *body;
  return perform(r);
}

// Replaces the previous bundle, whose file is deleted; an empty path only restores the default
// authorities. The lock is held throughout, so extraCa never sees a half-made state.
void setExtraCAFileForTests(const std::string& pemFile) {
  globalInit();
  std::lock_guard<std::mutex> lock(gCaMutex);
  if (!gExtraCa.empty()) ::unlink(gExtraCa.c_str());
  gExtraCa.clear();
  if (pemFile.empty()) return;
  std::string bundle;
  if (CURL* probe = curl_easy_init()) {
    char* path = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      bundle = ss.str();
    }
    curl_easy_cleanup(probe);
  }
  std::ifstream extra(pemFile, std::ios::binary);
  std::stringstream ss;
  ss << extra.rdbuf();
  // The line break keeps the two files apart even if the first one does not end with one.
  bundle += "\n" + ss.str();
  const char* tmp = ::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zelvan-ca-XXXXXX";
  // mkstemp writes the generated name back into the string, which then holds the real path.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return;
  const bool written = ::write(fd, bundle.data(), bundle.size()) == static_cast<ssize_t>(bundle.size());
  ::close(fd);
  // The path is published only once the bundle is completely written, so no transfer is given a
  // truncated one.
  if (written) {
    gExtraCa = name;
  } else {
    ::unlink(name.c_str());
  }
}

}  // namespace platform::http
