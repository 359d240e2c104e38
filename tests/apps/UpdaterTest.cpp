// The program's own update against a loopback HTTPS server: the manifest
// check, and the installation on a fake running bundle signed by team T.
#include "apps/Updater.hpp"
#include "platform/CodeSigner.hpp"
#include "platform/Paths.hpp"
#include "platform/Workspace.hpp"
#include "support/HttpsServer.hpp"
#include "support/TarMaker.hpp"
#include "support/TestEnv.hpp"
#include "fixtures/Fixtures.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace signer = platform::codesigner;
namespace fs = std::filesystem;
using testsupport::HttpsServer;
using testsupport::TarEntry;

namespace {

// Runs nothing by itself: the test fires what was posted or scheduled.
struct ManualScheduler : Updater::Scheduler {
  // Grows with each call, so a test can count the immediate checks and run them when it chooses.
  std::vector<std::function<void()>> posted;
  // Holds just the latest repeating work: a second call replaces the first, as with a single
  // timer. The counter below still records both calls.
  std::function<void()> repeating;
  std::chrono::seconds interval{0};
  int repeats = 0;
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  void repeat(std::chrono::seconds every, std::function<void()> work) override {
    interval = every;
    repeating = std::move(work);
    ++repeats;
  }
};

// The arm64 link is always present, the x86_64 link only when a download is given. Without it the
// manifest is still valid and check() accepts it, but install() has no link to use.
std::string manifest(long long build, const std::string& version = "2.1", const std::string& download = "") {
  // In nlohmann's brace syntax a lone string in braces becomes an array, while a list of key and
  // value pairs becomes an object. "notes" is therefore an array and "downloads" an object, as
  // Release::decode demands.
  nlohmann::json j = {{"version", version},
                      {"build", build},
                      {"notes", {"Plus rapide"}},
                      {"page", "https://example.org/notes"},
                      {"downloads", {{"arm64", "https://example.org/arm.tar.gz"}}}};
  if (!download.empty()) j["downloads"]["x86_64"] = download;
  return j.dump();
}

// Every entry under a folder: content and mode of files, targets of links,
// modes of folders; links never followed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Sorted by relative path, so two snapshots compare equal whatever order the folders were listed
  // in.
  std::map<std::string, std::string> out;
  // A missing folder gives an empty map; the iterator below would throw on it.
  if (!fs::exists(fs::symlink_status(folder))) return out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(folder).string();
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // The mask keeps the permission, setuid, setgid and sticky bits. The number is written in
    // decimal, so mode 0755 shows up as "493" in a failure message.
    const std::string mode = std::to_string(st.st_mode & 07777);
    // Links have to be tested first, because is_directory() follows them and would record a link
    // to a folder as a folder.
    if (it->is_symlink()) {
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "dir " + mode;
    } else {
      out[rel] = "file " + mode + " " + fixtures::readFile(it->path());
    }
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  testsupport::TestEnv env;
  HttpsServer server;
  // Needs the certificate file of the server declared above it, so the two must keep this order.
  testsupport::TrustTestAuthority trust{server.caFile()};
  // Shared with the Updater, so the test can still look at and fire the recorded work.
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  // Stands in for the installed program; its initialiser uses env, which must stay declared before
  // it.
  std::string running = env.inHome("Applications/Zelvan Clean.app");
  int terminated = 0;

  void SetUp() override { ASSERT_TRUE(server.running()); }

  // Starts from the default environment and replaces what would reach outside the test: the
  // maker's address, the running bundle, the scheduler and the end of the process. The callbacks
  // capture the fixture, so an Updater made here must not outlive it.
  Updater make(const std::string& base) {
    Updater::Environment e = Updater::defaultEnvironment();
    e.makerBaseURL = base;
    e.runningBundle = [this] { return running; };
    e.scheduler = scheduler;
    // Counts instead of ending the process, which would take the test run with it.
    e.terminate = [this] { ++terminated; };
    return Updater(e);
  }
  // This base ends in a slash, while DottedRunningVersionCountsAsZero passes one without; both
  // must lead to /api/updates.
  Updater make() { return make(server.url("/")); }

  // Writes an unsigned bundle whose program is a small script. The text tells old from new content
  // in a snapshot, and a bundle that needs a signature must be signed after this call, since the
  // call rewrites its files.
  void bundle(const std::string& path, const std::string& build, const std::string& text = "old") {
    fixtures::makeBundle(path, {{"CFBundleIdentifier", Updater::kIdentifier},
                                {"CFBundleExecutable", "ZelvanClean"},
                                {"CFBundleVersion", build}});
    fixtures::writeFile(path + "/Contents/MacOS/ZelvanClean", "#!/bin/sh\necho " + text + "\n");
    ::chmod((path + "/Contents/MacOS/ZelvanClean").c_str(), 0755);
  }
};

TEST(UpdaterBuild, ReadsTheBuildAsADecimalInteger) {
  // The whole text must be one integer with an optional sign; a space, a letter or a point makes
  // it 0. Values just outside 64 bits also give 0 and are not clamped: 9223372036854775807 is
  // kept, one more is 0.
  const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases = {
      {"12", 12},          {"+7", 7},     {"-3", -3},  {"1.2.3", 0}, {" 12", 0}, {"", 0}, {"+", 0},
      {std::nullopt, 0},  {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0},
      {"-9223372036854775808", INT64_MIN}, {"12a", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Updater::parseBuild(text), value) << text.value_or("(none)");
}

TEST(UpdaterRelease, DecodesStrictly) {
  // The longest version accepted; one character more is refused further down.
  const std::string longest(64, 'v');
  struct Case {
    std::string json;
    bool decodes;
  };
  // Unknown fields are tolerated, as "extra" shows, but a missing field or a wrong type refuses
  // the whole manifest: a build in quotes, 3.5, or a number beyond the signed 64-bit range. The
  // version must be neither empty nor over 64 characters, nor look like a path or hold a NUL. That
  // last case gives its length, 3, because the literal would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {manifest(13), true},
      {R"({"version":"2","build":3,"notes":[],"page":"p","downloads":{},"extra":[1]})", true},
      {R"({"version":"2","build":3,"page":"p","downloads":{}})", false},
      {R"({"version":"2","build":"3","notes":[],"page":"p","downloads":{}})", false},
      {R"({"version":"2","build":3.5,"notes":[],"page":"p","downloads":{}})", false},
      {R"({"version":"2","build":3,"notes":[1],"page":"p","downloads":{}})", false},
      {R"({"version":"2","build":3,"notes":[],"page":"p","downloads":{"x86_64":7}})", false},
      {R"({"version":"2","build":18446744073709551615,"notes":[],"page":"p","downloads":{}})", false},
      {R"(["version"])", false},
      {"not json", false},
      {manifest(13, ""), false},
      {manifest(13, "../../../.bashrc"), false},
      {manifest(13, std::string("2\0x", 3)), false},
      {manifest(13, longest), true},
      {manifest(13, longest + "v"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Updater::Release::decode(c.json).has_value(), c.decodes) << c.json;
  auto r = Updater::Release::decode(manifest(13));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pageURL(), "https://example.org/notes");
  // The page is filtered when it is asked for, not when the manifest is decoded, where even "p"
  // passes. Anything but https yields no address to open.
  r->page = "http://example.org/notes";
  EXPECT_EQ(r->pageURL(), std::nullopt);
  r->page = "javascript:alert(1)";
  EXPECT_EQ(r->pageURL(), std::nullopt);
}

// Follows one Updater through a series of answers with build 12 running; each step relies on the
// state left by the one before.
TEST_F(UpdaterTest, CheckPublishesOnlyANewerBuild) {
  bundle(running, "12");
  Updater updater = make();
  std::vector<Updater::State> seen;
  updater.observe([&](const Updater::State& s) { seen.push_back(s); });

  server.setRoute("/api/updates", {200, manifest(13)});
  EXPECT_TRUE(updater.check());
  ASSERT_TRUE(updater.state().available);
  EXPECT_EQ(updater.state().available->build, 13);
  // One notification in total, counting both the registration of the observer and the check.
  EXPECT_EQ(seen.size(), 1u);
  auto lines = testsupport::journalEvents("update_available");
  // The journal's own "version" (the program's) replaces the caller's field.
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(server.requests().size(), 1u);
  // The query names the program to the maker's site, though the route is registered without it.
  EXPECT_EQ(server.requests()[0]["path"], "/api/updates?app=clean");

  // Statuses other than 200 and manifests that do not decode change nothing.
  for (int status : {204, 304, 500}) {
    // Build 11 is older than the running one, and an older build that is actually read withdraws
    // the offer, as shown below. The offer surviving here proves that the body was ignored because
    // of its status.
    server.setRoute("/api/updates", {status, manifest(11)});
    EXPECT_FALSE(updater.check()) << status;
  }
  // Status 200, but the empty version keeps the manifest from decoding, so build 13 stays on
  // offer.
  server.setRoute("/api/updates", {200, manifest(13, "")});
  EXPECT_FALSE(updater.check());
  EXPECT_TRUE(updater.state().available);

  // A dismissal has to survive the arrival of a newer build.
  updater.setDismissed(true);
  server.setRoute("/api/updates", {200, manifest(14)});
  EXPECT_TRUE(updater.check());
  EXPECT_TRUE(updater.state().dismissed);

  // The same build as the running one is not newer either: both 12 and 11 remove the offer made
  // earlier.
  for (long long build : {12, 11}) {
    server.setRoute("/api/updates", {200, manifest(build)});
    EXPECT_FALSE(updater.check());
    EXPECT_FALSE(updater.state().available);
  }
  // One record for build 13 and one for 14; the failed and outdated answers add none.
  EXPECT_EQ(testsupport::journalEvents("update_available").size(), 2u);
}

// "1.2.3" is not an integer, so the running build counts as 0 and even build 1 is offered.
TEST_F(UpdaterTest, DottedRunningVersionCountsAsZero) {
  bundle(running, "1.2.3");
  Updater updater = make(server.url(""));
  EXPECT_EQ(updater.currentBuild(), 0);
  server.setRoute("/api/updates", {200, manifest(1)});
  EXPECT_TRUE(updater.check());
}

TEST_F(UpdaterTest, NoMakerAddressMeansNoRequest) {
  bundle(running, "1");
  // An empty base, a text that is no address and an address without a host must all make check()
  // return false.
  for (const std::string base : {"", "not an address", "https://"}) {
    Updater updater = make(base);
    EXPECT_FALSE(updater.check()) << base;
  }
  // The query of the base is dropped, and the path is added to the existing one.
  EXPECT_EQ(Updater::manifestURL("https://maker.example/base?x=1"), "https://maker.example/base/api/updates?app=clean");
  // Until an address is supplied, the default environment makes no update request.
  EXPECT_EQ(Updater::defaultEnvironment().makerBaseURL, "");
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(UpdaterTest, StartChecksAtOnceAndKeepsOneDailyTimer) {
  bundle(running, "1");
  server.setRoute("/api/updates", {200, manifest(5)});
  Updater updater = make();
  // Started twice on purpose: each call posts an immediate check and sets the repeating one again.
  updater.start();
  updater.start();
  EXPECT_EQ(scheduler->posted.size(), 2u);
  EXPECT_EQ(scheduler->repeats, 2);
  EXPECT_EQ(scheduler->interval, std::chrono::seconds(86400));
  // start() only queues its work, so nothing reaches the server until the scheduler runs it.
  EXPECT_TRUE(server.requests().empty());
  for (auto& work : scheduler->posted) work();
  EXPECT_EQ(server.requests().size(), 2u);
  // Firing the timer once sends one request, although start() was called twice.
  scheduler->repeating();
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_TRUE(updater.state().available);
}

// ---- installation --------------------------------------------------------------

class InstallTest : public UpdaterTest {
 protected:
  signer::Authority ca;
  // Both identities come from the same authority, so a refusal of teamX can only be due to the
  // team.
  signer::Identity teamT, teamX;
  // The path and delay in milliseconds of each relaunch that was asked for.
  std::vector<std::pair<std::string, long long>> opened;
  // Registered by address in SetUp, so it has to live in the fixture and be withdrawn before the
  // fixture ends.
  platform::workspace::Hooks hooks;

  void SetUp() override {
    UpdaterTest::SetUp();
    ca = signer::makeAuthority(env.base() + "/ca");
    ASSERT_TRUE(ca.ok);
    teamT = ca.developer("t", {"Tovarek", "TEAMT", false, false});
    teamX = ca.developer("x", {"Other", "TEAMX", false, false});
    // The running bundle is build 12, below the announced 13, and signed by the team that a new
    // version must match.
    bundle(running, "12");
    ASSERT_TRUE(signer::signBundle(running, Updater::kIdentifier, teamT));
    // Records the request instead of launching anything, and answers that the opening succeeded.
    hooks.openApplication = [this](const std::string& b, std::chrono::milliseconds d) {
      opened.emplace_back(b, d.count());
      return true;
    };
    platform::workspace::setHooksForTests(&hooks);
  }
  void TearDown() override { platform::workspace::setHooksForTests(nullptr); }

  // A new release bundle in the staging folder, signed by `by` as `identifier`.
  std::string release(const std::string& build, const signer::Identity& by,
                      const std::string& identifier = Updater::kIdentifier) {
    // The bundle name must be the same for every release, so a numbered folder keeps them apart.
    const std::string path = env.base() + "/stage/" + std::to_string(++staged) + "/Zelvan Clean.app";
    bundle(path, build, "new");
    // A fatal assertion cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_TRUE(signer::signBundle(path, identifier, by));
    return path;
  }
  // Serves the archive and a manifest of build 13 pointing at it.
  void serve(const std::vector<TarEntry>& entries, const std::string& link = "") {
    // Takes the next number from the counter shared with release(), so an archive never overwrites
    // an earlier one.
    const std::string archive = env.base() + "/update-" + std::to_string(++staged) + ".tar.gz";
    ASSERT_TRUE(testsupport::makeTar(archive, entries));
    HttpsServer::Route file;
    file.bodyFile = archive;
    // Without a link of its own, a case gets the archive's https address on the test server.
    // Passing one replaces it in the manifest, while the archive stays available at /u.tar.gz.
    server.setRoutes({{"/api/updates", {200, manifest(13, "2.1", link.empty() ? server.url("/u.tar.gz") : link)}},
                      {"/u.tar.gz", file}});
  }
  int staged = 0;
};

TEST_F(InstallTest, FailuresLeaveTheRunningBundleUntouched) {
  const std::string outside = env.base() + "/escaped";
  struct Case {
    const char* what;
    // Runs just before its own case, because the cases reuse the same server routes.
    std::function<void()> prepare;
    std::string message;
  };
  // The expected message tells at which point the installation stopped: choosing the link,
  // downloading, finding the application, checking the signature or comparing the build. A case
  // that stops elsewhere fails, even if the running bundle is unharmed.
  const std::vector<Case> cases = {
      {"no x86_64 link",
       [&] { server.setRoutes({{"/api/updates", {200, manifest(13)}}}); }, "Lien de téléchargement absent."},
      {"http link",
       [&] { serve({}, "http://127.0.0.1:" + std::to_string(server.port()) + "/u.tar.gz"); },
       "Lien de téléchargement absent."},
      {"redirect to http",
       [&] {
         // The link in the manifest is https and passes the first check; the refusal has to come
         // from the redirect.
         serve({}, server.url("/moved"));
         server.setRoute("/moved", {302, "", "", 0, 0, {{"Location", "http://127.0.0.1:1/u.tar.gz"}}});
       },
       "Adresse refusée : seules les adresses https sont permises."},
      {"404", [&] { serve({}, server.url("/missing.tar.gz")); }, "Téléchargement refusé par le site."},
      {"escaping entries only",
       [&] {
         // Parent paths, an absolute path, links leading out, a device and a pipe. None of them is
         // an application, so the message is about the missing application, and the checks after
         // the installation prove that nothing was written outside.
         serve({{"../escaped", "file", "x"},
                {outside, "file", "x"},
                {"out", "symlink", "", "../../.."},
                {"Applications", "symlink", "", "/Applications"},
                {"null", "chr"},
                {"pipe", "fifo"}});
       },
       "Le fichier téléchargé ne contient pas l'appli."},
      {"no application", [&] { serve({{"README.txt", "file", "lisez-moi"}}); },
       "Le fichier téléchargé ne contient pas l'appli."},
      {"another team", [&] { serve({{"Zelvan Clean.app", "tree", "", "", -1, release("13", teamX)}}); },
       "La signature de la nouvelle version n'est pas valide."},
      {"another identifier",
       [&] { serve({{"Zelvan Clean.app", "tree", "", "", -1, release("13", teamT, "com.example.other")}}); },
       "La signature de la nouvelle version n'est pas valide."},
      {"file changed after signing",
       [&] {
         const std::string app = release("13", teamT);
         // The signature and the build number are still in place; only the content no longer
         // matches what was signed.
         fixtures::writeFile(app + "/Contents/MacOS/ZelvanClean", "#!/bin/sh\necho evil\n");
         serve({{"Zelvan Clean.app", "tree", "", "", -1, app}});
       },
       "La signature de la nouvelle version n'est pas valide."},
      {"extra file",
       [&] {
         const std::string app = release("13", teamT);
         // No signed file changes here. The bundle must be refused for a file that was added after
         // signing.
         fixtures::writeFile(app + "/Contents/Resources/extra", "x");
         serve({{"Zelvan Clean.app", "tree", "", "", -1, app}});
       },
       "La signature de la nouvelle version n'est pas valide."},
      {"older build inside", [&] { serve({{"Zelvan Clean.app", "tree", "", "", -1, release("11", teamT)}}); },
       "La version téléchargée n'est pas plus récente que celle installée."},
      {"build other than announced",
       [&] { serve({{"Zelvan Clean.app", "tree", "", "", -1, release("14", teamT)}}); },
       "La version téléchargée n'est pas plus récente que celle installée."},
      {"damaged archive",
       [&] {
         // A gzip file starts with the bytes 1f 8b. Here the second byte is wrong, so the archive
         // cannot be opened.
         fixtures::writeFile(env.base() + "/junk.tar.gz", std::string(2000, '\x1f'));
         HttpsServer::Route file;
         file.bodyFile = env.base() + "/junk.tar.gz";
         server.setRoutes({{"/api/updates", {200, manifest(13, "2.1", server.url("/u.tar.gz"))}}, {"/u.tar.gz", file}});
       },
       "hdiutil : archive illisible : "},
  };
  const auto before = snapshot(running);
  // The journal goes on through all the cases, so the expected number of records grows by one each
  // time.
  std::size_t failures = 0;
  for (const Case& c : cases) {
    c.prepare();
    // A new Updater for each case, so an error from the previous one cannot pass for this one's.
    Updater updater = make();
    // The offer itself must succeed, otherwise install() would have nothing to do and the case
    // would prove nothing.
    ASSERT_TRUE(updater.check()) << c.what;
    updater.install();
    const auto state = updater.state();
    ASSERT_TRUE(state.error) << c.what;
    // Only the beginning of this message is fixed, so the comparison stops there. The conversion
    // to std::string makes it compare the text and not two pointers.
    if (c.what == std::string("damaged archive")) {
      EXPECT_EQ(state.error->rfind(c.message, 0), 0u) << *state.error;
    } else {
      EXPECT_EQ(*state.error, c.message) << c.what;
    }
    EXPECT_FALSE(state.installing) << c.what;
    // The offer stays after a failure, so the installation can be tried again.
    EXPECT_TRUE(state.available) << c.what;
    EXPECT_EQ(snapshot(running), before) << c.what;
    // The working copy beside the running bundle must be removed on failure too.
    EXPECT_FALSE(fixtures::exists(running + ".nouveau")) << c.what;
    EXPECT_FALSE(fixtures::exists(outside)) << c.what;
    EXPECT_FALSE(fixtures::exists(env.base() + "/home/escaped")) << c.what;
    const auto lines = testsupport::journalEvents("update_failed");
    ASSERT_EQ(lines.size(), ++failures) << c.what;
    EXPECT_EQ(lines.back()["error"], *state.error) << c.what;
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(testsupport::journalEvents("update_installed").empty());
}

TEST_F(InstallTest, UnsignedRunningBundleNeverInstalls) {
  // The release is correctly signed, but the running bundle no longer has a signature to take the
  // team from, so the two cannot match.
  fs::remove_all(running + "/Contents/_CodeSignature");
  // Taken after the signature was removed, since that is the state the refusal must preserve.
  const auto before = snapshot(running);
  serve({{"Zelvan Clean.app", "tree", "", "", -1, release("13", teamT)}});
  Updater updater = make();
  ASSERT_TRUE(updater.check());
  updater.install();
  EXPECT_EQ(updater.state().error, "La signature de la nouvelle version n'est pas valide.");
  EXPECT_EQ(snapshot(running), before);
}

TEST_F(InstallTest, NothingAvailableChangesNothing) {
  Updater updater = make();
  updater.install();
  // Without an offer, install() must not even set an error or the installing flag.
  EXPECT_EQ(updater.state(), Updater::State{});
  EXPECT_TRUE(testsupport::journalRecords().empty());
}

TEST_F(InstallTest, SuccessSwapsInTheArchivesBundleAndRelaunches) {
  const std::string app = release("13", teamT);
  // Content, modes and links of the staged release, which must come through the archive and the
  // swap unchanged.
  const auto expected = snapshot(app);
  // Left by an earlier attempt. If it were not cleared first, the file would end up inside the new
  // bundle and the snapshots would differ.
  fixtures::writeFile(running + ".nouveau/left-over", "old attempt");
  // The application sits among other entries, including a link to /Applications and a second .app,
  // and must be the one that gets installed.
  serve({{"README.txt", "file", "lisez-moi"},
         {"Applications", "symlink", "", "/Applications"},
         {"Zelvan Clean.app", "tree", "", "", -1, app},
         {"Zz.app/Contents/Info.plist", "file", "<plist/>"}});
  Updater updater = make();
  ASSERT_TRUE(updater.check());
  updater.install();
  const auto state = updater.state();
  EXPECT_FALSE(state.error) << state.error.value_or("");
  // The flag stays set after a success, unlike after a failure, because the program is about to
  // end.
  EXPECT_TRUE(state.installing);
  EXPECT_EQ(snapshot(running), expected);
  EXPECT_FALSE(fixtures::exists(running + ".nouveau"));
  const auto lines = testsupport::journalEvents("update_installed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].contains("version"));
  // The bundle is opened at its usual path with a delay of 1000 ms, while this process is asked
  // once to end.
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, long long>>{{running, 1000}}));
  EXPECT_EQ(terminated, 1);
  // Only the running bundle and its folder's other entries remain.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(platform::parentPath(running))) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"Zelvan Clean.app"}));
}

}  // namespace
