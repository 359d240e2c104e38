// The HTTP client against a loopback HTTPS server whose certificate comes
// from an authority made by the test.
#include "platform/Http.hpp"
#include "support/HttpsServer.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::http::Request;
using testsupport::HttpsServer;

namespace {

// The order of the members matters: `trust` needs the authority file of `server`, so it is
// declared after it, and it is destroyed first. GoogleTest builds the fixture anew for each test,
// so routes and recorded requests do not carry over.
class HttpTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  HttpsServer server;
  testsupport::TrustTestAuthority trust{server.caFile()};

  // A fatal failure here keeps the test body from running against a server that never started.
  void SetUp() override { ASSERT_TRUE(server.running()); }
};

// `ok` means that an answer arrived, not that the status was a good one: 500 and 404 both come
// back with ok true, and callers must look at `status` themselves.
TEST_F(HttpTest, GetReturnsBodyAndStatusWhateverTheStatus) {
  server.setRoutes({{"/ok", {200, "bonjour"}}, {"/boom", {500, "<page d'erreur>"}}});
  auto ok = platform::http::get(server.url("/ok"), 10s, 1024, {"User-Agent: Zelvan Clean"});
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "bonjour");
  auto boom = platform::http::get(server.url("/boom"), 10s, 1024);
  ASSERT_TRUE(boom.ok) << boom.error;
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, "<page d'erreur>");
  auto missing = platform::http::get(server.url("/nothing"), 10s, 1024);
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "Zelvan Clean");
}

// Addresses of any scheme but https are refused before any connection.
TEST_F(HttpTest, OnlyHttpsIsEverRequested) {
  const std::string local = env.inHome("feed.xml");
  fixtures::writeFile(local, "secret");
  // These are the running server's own host and port, so an attempt to connect would show in its
  // count of connections.
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string& url : std::vector<std::string>{"http://" + hostPort + "/ok", "file://" + local, "ftp://" + hostPort + "/ok",
                                "gopher://" + hostPort + "/ok", "dict://" + hostPort + "/ok", std::string("no address")}) {
    auto r = platform::http::get(url, 5s, 1024);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_TRUE(r.body.empty()) << url;
    EXPECT_FALSE(r.error.empty()) << url;
  }
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_EQ(platform::http::get("http://" + hostPort + "/ok", 5s, 1024).error,
            "Adresse refusée : seules les adresses https sont permises.");
}

TEST_F(HttpTest, RedirectsFollowHttpsOnlyAndAtMostFive) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/ok";
  std::map<std::string, HttpsServer::Route> routes = {
      {"/ok", {200, "arrivé"}},
      {"/to-https", {302, "", "", 0, 0, {{"Location", server.url("/ok")}}}},
      {"/to-http", {302, "", "", 0, 0, {{"Location", plain}}}},
  };
  // hop0 to hop5 each lead to the next and hop6 answers. From hop0 that makes six redirects, one
  // too many; hop1b joins at hop2 and makes five.
  for (int i = 0; i < 6; ++i) {
    routes["/hop" + std::to_string(i)] = {302, "", "", 0, 0, {{"Location", server.url("/hop" + std::to_string(i + 1))}}};
  }
  routes["/hop6"] = {200, "trop loin"};
  routes["/hop1b"] = {302, "", "", 0, 0, {{"Location", server.url("/hop2")}}};
  server.setRoutes(routes);

  auto followed = platform::http::get(server.url("/to-https"), 10s, 1024);
  ASSERT_TRUE(followed.ok) << followed.error;
  EXPECT_EQ(followed.body, "arrivé");

  auto downgraded = platform::http::get(server.url("/to-http"), 10s, 1024);
  EXPECT_FALSE(downgraded.ok);
  // A redirect to http gets the same refusal as an http address asked for directly.
  EXPECT_EQ(downgraded.error, "Adresse refusée : seules les adresses https sont permises.");

  auto five = platform::http::get(server.url("/hop1b"), 10s, 1024);  // 5 redirects: hop1b -> hop2..hop6
  EXPECT_TRUE(five.ok) << five.error;
  EXPECT_EQ(five.body, "trop loin");
  auto six = platform::http::get(server.url("/hop0"), 10s, 1024);
  EXPECT_FALSE(six.ok);
  EXPECT_EQ(six.error, "Trop de redirections.");

  Request noFollow;
  noFollow.url = server.url("/to-https");
  // With following turned off, the 302 itself is the answer and counts as ok.
  noFollow.followRedirects = false;
  auto stay = platform::http::perform(noFollow);
  ASSERT_TRUE(stay.ok);
  EXPECT_EQ(stay.status, 302);
}

TEST_F(HttpTest, BodyOverTheCapFailsInMemoryAndOnDisk) {
  server.setRoute("/big", {200, "0123456789", "", 1000});  // 10,000 bytes
  // The cap is inclusive: 10 bytes sent 1000 times fit a limit of 10000 exactly, and 9999 is
  // already too small.
  auto exact = platform::http::get(server.url("/big"), 10s, 10000);
  ASSERT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(exact.body.size(), 10000u);
  auto over = platform::http::get(server.url("/big"), 10s, 9999);
  EXPECT_FALSE(over.ok);
  // A body over the cap is dropped whole, not handed back cut short.
  EXPECT_TRUE(over.body.empty());
  EXPECT_EQ(over.error, "La réponse dépasse la taille permise.");

  const std::string file = env.inHome("archive.tar.gz");
  auto saved = platform::http::download(server.url("/big"), file, 10s, 10000);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(fixtures::readFile(file).size(), 10000u);
  // The file from the successful download is still at this path, so after the refusal neither a
  // partial file nor the earlier one may remain.
  auto refused = platform::http::download(server.url("/big"), file, 10s, 500);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(fixtures::exists(file));
}

TEST_F(HttpTest, SlowServerFailsAtTheTimeOut) {
  // The server waits 3000 ms and the request allows 300 ms, a gap wide enough for a slow machine.
  server.setRoute("/slow", {200, "tard", "", 0, 3000});
  auto r = platform::http::get(server.url("/slow"), 300ms, 1024);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Le serveur n'a pas répondu à temps.");
}

TEST_F(HttpTest, ManyRequestsAtOnceAnswerInRequestOrder) {
  std::vector<Request> requests;
  for (int i = 0; i < 12; ++i) {
    // The delays run backwards: the first request waits 240 ms and the last 20 ms, so answers tend
    // to arrive in the opposite order. Only sorting by request puts "n0" first.
    server.setRoute("/r" + std::to_string(i), {200, "n" + std::to_string(i), "", 0, (12 - i) * 20});
    Request r;
    r.url = server.url("/r" + std::to_string(i));
    r.timeout = 20s;
    requests.push_back(r);
  }
  // A refused address keeps its place in the answers, index 12, and does not spoil the others.
  requests.push_back(Request{"file:///etc/hostname"});
  auto answers = platform::http::performAll(requests);
  ASSERT_EQ(answers.size(), 13u);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(answers[i].ok) << answers[i].error;
    EXPECT_EQ(answers[i].body, "n" + std::to_string(i));
  }
  EXPECT_FALSE(answers[12].ok);
}

// A plain TEST without the fixture, because the fixture would make the test authority trusted. The
// same kind of server must then be refused.
TEST(HttpTrust, ServerOfAnUnknownAuthorityIsRefused) {
  testsupport::TestEnv env;
  HttpsServer server;
  ASSERT_TRUE(server.running());
  server.setRoute("/ok", {200, "bonjour"});
  auto r = platform::http::get(server.url("/ok"), 10s, 1024);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Connexion sécurisée impossible : le certificat du serveur est refusé.");
}

}  // namespace
