#pragma once
// A loopback HTTPS server for tests (tests/support/https_server.py, started
// as a child process of the test and stopped by its own pid). Its
// certificate (for 127.0.0.1 and localhost) comes from a certificate
// authority made when the server is created, in a throw-away folder that is
// removed with the server; no key is ever committed. The program's HTTP
// client trusts that authority while a `TrustTestAuthority` lives.
//
// Answers come from routes (path -> status, body, delay, headers) that a test
// may change at any time; every connection and every request is logged, so a
// test can check that no request reached the server at all.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class HttpsServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    std::string bodyFile;                        // send this file's bytes instead of `body`
    std::size_t repeatCount = 0;                 // send `body` repeated this many times
    int delayMs = 0;                             // wait before answering
    std::map<std::string, std::string> headers;  // extra response headers ("Location", ...)
    // Successive bodies: the n-th request of this path gets the n-th one
    // (the last one once they are used up); `body` is then not used.
    std::vector<std::string> sequence;
    bool chunked = false;   // "Transfer-Encoding: chunked" instead of a length
    bool cutShort = false;  // with chunked: the connection closes before the last chunk
  };

  HttpsServer();  // starts the server; fails the test (ADD_FAILURE) when it cannot
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // "https://127.0.0.1:PORT" + path
  std::string url(const std::string& path) const;
  // The authority's certificate (PEM) that the client must trust.
  const std::string& caFile() const { return caFile_; }
  // A folder of this server's own, removed with it (for request bodies, etc.).
  const std::string& folder() const { return dir_; }

  void setRoute(const std::string& path, const Route& route);
  void setRoutes(const std::map<std::string, Route>& routes);

  // The requests received so far: {"method", "path", "headers", "body"}.
  std::vector<nlohmann::json> requests() const;
  // The number of connections accepted so far (a refused request makes none).
  std::size_t connections() const;

 private:
  void writeRoutes();
  std::vector<nlohmann::json> logRecords() const;

  std::string dir_, caFile_, routesFile_, logFile_;
  std::map<std::string, Route> routes_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Starts `script` (a server script of tests/support) with `args` and
// "--port-file", its standard error into `folder`/server.err, and waits
// until it has written its port into `port`. The child's pid, or -1 (the
// test then fails).
pid_t startServerScript(const std::string& script, std::vector<std::string> args, const std::string& folder,
                        int& port);
// A new folder of a test server's own under the temporary folder, holding
// an empty request log "requests.jsonl"; "" (the test then fails) when it
// cannot be made.
std::string serverFolder(const std::string& name);
// Kills and reaps a server started above (nothing for -1).
void stopServerScript(pid_t pid);
// The JSON values of a log file of one value a line (unreadable lines left out).
std::vector<nlohmann::json> readJsonLines(const std::string& path);

// Makes a certificate authority and a server certificate signed by it in
// `folder`: ca.pem, server.pem, server.key. False when openssl failed.
bool makeTestAuthority(const std::string& folder);

// The program's HTTP client trusts `caFile` for the guard's life.
struct TrustTestAuthority {
  explicit TrustTestAuthority(const std::string& caFile);
  ~TrustTestAuthority();
  TrustTestAuthority(const TrustTestAuthority&) = delete;
  TrustTestAuthority& operator=(const TrustTestAuthority&) = delete;
};

}  // namespace testsupport
