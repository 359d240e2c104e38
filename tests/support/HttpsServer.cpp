/*
 * Runs a Python server script as a child process and talks to it only through files in one
 * temporary folder. The constructor makes the folder, then the certificates, then the routes file,
 * and only then starts the script, which reports its port through a file that is polled. Route
 * changes rewrite the whole routes file from routes_, while requests() and connections() read the
 * log afresh on each call. The destructor stops the child before it removes the folder.
 */
#include "support/HttpsServer.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/FileOps.hpp"
#include "platform/Http.hpp"
#include "platform/Paths.hpp"
#include "platform/Process.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef ZELVAN_TEST_SUPPORT_DIR
#error "ZELVAN_TEST_SUPPORT_DIR must name tests/support"
#endif

extern char** environ;

namespace testsupport {

namespace {

// A file that is missing or cannot be opened reads as an empty string, which the wait for the port
// file relies on.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Records a test failure with the tool's output; the returned bool lets a chain of calls stop at
// the first failure.
bool openssl(const std::vector<std::string>& args) {
  auto r = platform::runProcess("/usr/bin/openssl", args, platform::currentEnvironment(),
                                std::chrono::milliseconds(60000));
  if (!r.succeeded()) ADD_FAILURE() << "openssl failed: " << r.output;
  return r.succeeded();
}

}  // namespace

// The command line becomes python, script, the caller's arguments, then --port-file with its path.
pid_t startServerScript(const std::string& script, std::vector<std::string> args, const std::string& folder,
                        int& port) {
  port = 0;
  const std::string portFile = folder + "/port";
  // The bare name is the fallback, which posix_spawnp looks up in PATH.
  const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  args.insert(args.begin(), {python, std::string(ZELVAN_TEST_SUPPORT_DIR) + "/" + script});
  args.insert(args.end(), {"--port-file", portFile});
  // These pointers lead into the strings of `args`, so `args` must not change between here and the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string errFile = folder + "/server.err";
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Standard error goes to a file so that its text can be quoted if the child ends early.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start the test server";
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = readAll(portFile);
    if (!text.empty()) {
      port = std::atoi(text.c_str());
      return pid;
    }
    int status = 0;
    // A match means the child has ended and is now reaped, so its pid must not be kept: the system
    // may give it to another process. Hence -1.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ADD_FAILURE() << "the test server ended: " << readAll(errFile);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the test server did not start";
  // The child is still running here, so its pid is returned for the caller to stop, with `port`
  // left at 0.
  return pid;
}

void stopServerScript(pid_t pid) {
  // Needed before kill(), where -1 would signal every process this user may signal and 0 the
  // test's own process group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  // Waits until the killed child is reaped, so no zombie stays; a wait interrupted by a signal is
  // started again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The order matters: the authority's key and certificate come first, then the server's key and
// request, and the last step signs that request with the authority.
bool makeTestAuthority(const std::string& folder) {
  const std::string ca = folder + "/ca.pem", caKey = folder + "/ca.key";
  const std::string key = folder + "/server.key", csr = folder + "/server.csr", cert = folder + "/server.pem";
  const std::string ext = folder + "/server.ext";
  std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Zelvan Clean Test Authority"}) &&
         openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                  "-out", csr, "-subj", "/CN=127.0.0.1"}) &&
         openssl({"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out", cert,
                  "-days", "2", "-extfile", ext});
}

std::string serverFolder(const std::string& name) {
  std::string pattern = platform::tempDir() + "/zelvan-" + name + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "no folder for the test server";
    return {};
  }
  std::ofstream(pattern + "/requests.jsonl").close();
  return pattern;
}

// An early return leaves pid_ at -1 and port_ at 0, so running() is false and the destructor has
// no process to stop.
HttpsServer::HttpsServer() {
  dir_ = serverFolder("https");
  if (dir_.empty()) return;
  caFile_ = dir_ + "/ca.pem";
  routesFile_ = dir_ + "/routes.json";
  logFile_ = dir_ + "/requests.jsonl";
  if (!makeTestAuthority(dir_)) return;
  writeRoutes();
  pid_ = startServerScript("https_server.py",
                           {"--cert", dir_ + "/server.pem", "--key", dir_ + "/server.key", "--routes", routesFile_,
                            "--log", logFile_},
                           dir_, port_);
}

HttpsServer::~HttpsServer() {
  stopServerScript(pid_);
  if (!dir_.empty()) (void)platform::fileops::removeItem(dir_);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Adds or replaces one path and keeps the others, whereas setRoutes drops every path not in its
// map.
void HttpsServer::setRoute(const std::string& path, const Route& route) {
  routes_[path] = route;
  writeRoutes();
}

void HttpsServer::setRoutes(const std::map<std::string, Route>& routes) {
  routes_ = routes;
  writeRoutes();
}

// A body file wins over a repeated body, and that over a plain one: body "ab" with repeatCount 3
// gives "repeat": ["ab", 3]. A sequence is written beside whichever was chosen.
void HttpsServer::writeRoutes() {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [path, r] : routes_) {
    nlohmann::json j = {{"status", r.status}, {"delay_ms", r.delayMs}, {"headers", r.headers}};
    if (!r.bodyFile.empty()) {
      j["body_file"] = r.bodyFile;
    } else if (r.repeatCount > 0) {
      j["repeat"] = nlohmann::json::array({r.body, r.repeatCount});
    } else {
      j["body"] = r.body;
    }
    if (!r.sequence.empty()) j["sequence"] = r.sequence;
    if (r.chunked) j["chunked"] = true;
    if (r.cutShort) j["cut_short"] = true;
    doc[path] = j;
  }
  // Bytes that are not valid UTF-8 are replaced instead of making dump() throw, so a binary body
  // must go through bodyFile to arrive unchanged.
  ASSERT_TRUE(platform::replaceFile(routesFile_, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::vector<nlohmann::json> readJsonLines(const std::string& path) {
  std::vector<nlohmann::json> out;
  std::istringstream in(readAll(path));
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a bad line, such as one only half written, gives a discarded value and
    // is skipped.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

std::vector<nlohmann::json> HttpsServer::logRecords() const { return readJsonLines(logFile_); }

std::vector<nlohmann::json> HttpsServer::requests() const {
  std::vector<nlohmann::json> out;
  for (auto& j : logRecords()) {
    if (j.value("event", "") == "request") out.push_back(std::move(j));
  }
  return out;
}

std::size_t HttpsServer::connections() const {
  std::size_t n = 0;
  for (const auto& j : logRecords()) n += j.value("event", "") == "connect" ? 1 : 0;
  return n;
}

// The destructor does not restore an earlier file, so two of these guards must not overlap.
TrustTestAuthority::TrustTestAuthority(const std::string& caFile) { platform::http::setExtraCAFileForTests(caFile); }
TrustTestAuthority::~TrustTestAuthority() { platform::http::setExtraCAFileForTests(""); }

}  // namespace testsupport
