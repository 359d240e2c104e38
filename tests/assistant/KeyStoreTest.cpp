// The OpenRouter key in a real Secret Service: a private session bus per
// test, with gnome-keyring answering on it or with nothing at all. libsecret
// and GDBus keep one connection per process, so every check runs in a child
// process (this executable, filtered to one SecretsChild test) that talks to
// the bus the parent made.
#include "assistant/AISettings.hpp"
#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* kKey = "sk-or-v1-7f3c9e1b2d4a6f8e0c1b3d5f7a9e2c4b";
const char* kSecondKey = "sk-or-v1-0000aaaa1111bbbb2222cccc3333dddd";

bool inChild() { return std::getenv("ZELVAN_SECRETS_CHILD") != nullptr; }

// Starts `argv` with `env`; its standard input from `input` (when given) and
// its standard output into a pipe whose read end is returned in `out`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* out,
            const std::string* input = nullptr) {
  int outPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  if (out != nullptr && ::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (input != nullptr && ::pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  if (input != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    ::close(outPipe[1]);
    *out = outPipe[0];
  }
  if (input != nullptr) {
    ::close(inPipe[0]);
    if (pid > 0) (void)!::write(inPipe[1], input->data(), input->size());
    ::close(inPipe[1]);
  }
  return pid;
}

std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A private session bus whose configuration lists no service folders, so
// nothing is ever started on demand.
class PrivateBus {
 public:
  explicit PrivateBus(const testsupport::TestEnv& env) {
    const std::string config = env.base() + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << env.base()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int out = -1;
    pid_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                 {"PATH=/usr/bin:/bin"}, &out);
    if (pid_ > 0) address_ = readLine(out);
    if (out >= 0) ::close(out);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitExit(pid_);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// gnome-keyring's secret component on the bus, unlocked with a test password,
// keeping its keyrings under `home` and its sockets under `runtime`. Made
// again with the same folders, it opens the keyrings the previous one left.
class Keyring {
 public:
  Keyring(const std::string& home, const std::string& runtime, const std::string& bus) {
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string password = "mot de passe de test";
    env_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=" + bus, "PATH=/usr/bin:/bin"};
    pid_ = spawn({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env_,
                 nullptr, &password);
    // Ready once this daemon (not one that just stopped) owns the Secret
    // Service name.
    const std::string owner = "uint32 " + std::to_string(pid_);
    for (int i = 0; i < 100 && pid_ > 0 && !ready_; ++i) {
      int out = -1;
      const pid_t ask =
          spawn({"/usr/bin/dbus-send", "--bus=" + bus, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"},
                env_, &out);
      std::string reply;
      for (std::string line = readLine(out); !line.empty(); line = readLine(out)) reply += line + "\n";
      ::close(out);
      waitExit(ask);
      ready_ = reply.find(owner + "\n") != std::string::npos;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  Keyring(const testsupport::TestEnv& env, const std::string& bus)
      : Keyring(env.home(), runtimeOf(env), bus) {}
  ~Keyring() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitExit(pid_);
    }
  }
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;
  bool ready() const { return ready_; }

  static std::string runtimeOf(const testsupport::TestEnv& env) { return env.base() + "/run"; }

 private:
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Exit status of a child that found no gnome-keyring-daemon to start.
constexpr int kNoKeyring = 77;

// Runs one SecretsChild test of this executable against `bus` with `home`
// (and `runtime` as XDG_RUNTIME_DIR when given).
int runChild(const std::string& test, const std::string& bus, const std::string& home,
             const std::string& runtime = {}) {
  std::vector<std::string> env = {"ZELVAN_SECRETS_CHILD=1", "DBUS_SESSION_BUS_ADDRESS=" + bus, "HOME=" + home,
                                  "PATH=/usr/bin:/bin"};
  if (!runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtime);
  if (const char* tmp = std::getenv("TMPDIR")) env.push_back(std::string("TMPDIR=") + tmp);
  const pid_t pid = spawn({std::filesystem::read_symlink("/proc/self/exe").string(),
                           "--gtest_filter=SecretsChild." + test, "--gtest_also_run_disabled_tests"},
                          env, nullptr);
  return pid > 0 ? waitExit(pid) : -1;
}

// Every regular file under `folder` whose bytes contain `needle`, but
// Parlen's key file.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& needle) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Parlen's own key file holds the key it hands over.
    if (!entry.is_regular_file() || entry.path().filename() == "keys.json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(needle) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

}  // namespace

TEST(KeyStore, KeyringStoresReplacesAndClearsWithoutAnyFile) {
  testsupport::TestEnv env;
  PrivateBus bus(env);
  ASSERT_FALSE(bus.address().empty());
  Keyring keyring(env, bus.address());
  if (!keyring.ready()) GTEST_SKIP() << "gnome-keyring-daemon did not start";
  EXPECT_EQ(runChild("StoreReplaceClear", bus.address(), env.home()), 0);
  EXPECT_TRUE(filesHolding(env.base(), kKey).empty());
  EXPECT_TRUE(filesHolding(env.base(), kSecondKey).empty());
}

// The program keeps its key store connection while the keyring daemon
// stops and starts again (a new login, a crash): the next read, save or
// removal still reaches the keyring.
TEST(KeyStore, KeyringRestartedWhileRunningStillTakesTheKey) {
  testsupport::TestEnv env;
  PrivateBus bus(env);
  ASSERT_FALSE(bus.address().empty());
  const int status = runChild("KeyringRestarted", bus.address(), env.home(), Keyring::runtimeOf(env));
  if (status == kNoKeyring) GTEST_SKIP() << "gnome-keyring-daemon did not start";
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(filesHolding(env.base(), kKey).empty());
  EXPECT_TRUE(filesHolding(env.base(), kSecondKey).empty());
}

TEST(KeyStore, BusWithoutAnyServiceRefusesToSave) {
  testsupport::TestEnv env;
  PrivateBus bus(env);
  ASSERT_FALSE(bus.address().empty());
  EXPECT_EQ(runChild("NoService", bus.address(), env.home()), 0);
}

// ---- The children (skipped unless started by a test above) ----

TEST(SecretsChild, StoreReplaceClear) {
  if (!inChild()) GTEST_SKIP();
  EXPECT_EQ(AISettings::apiKey(), std::nullopt);
  EXPECT_EQ(AISettings::setApiKey(std::string(kKey)), std::nullopt);
  EXPECT_EQ(AISettings::apiKey(), kKey);
  EXPECT_EQ(AISettings::setApiKey(std::string(kSecondKey)), std::nullopt);
  EXPECT_EQ(AISettings::apiKey(), kSecondKey);
  // A refused key leaves the stored one in place.
  EXPECT_EQ(AISettings::setApiKey(std::string("abc\ndef")), "Cette clé contient des caractères non valides.");
  EXPECT_EQ(AISettings::apiKey(), kSecondKey);
  EXPECT_EQ(AISettings::setApiKey(std::string()), std::nullopt);
  EXPECT_EQ(AISettings::apiKey(), std::nullopt);
  // Parlen's key goes to the same item.
  fixtures::writeFile(std::string(std::getenv("HOME")) + "/Library/Application Support/Parlen/keys.json",
                      std::string("{\"openRouter\": \"") + kKey + "\"}");
  EXPECT_TRUE(AISettings::importFromParlen());
  EXPECT_EQ(AISettings::apiKey(), kKey);
}

TEST(SecretsChild, NoService) {
  if (!inChild()) GTEST_SKIP();
  EXPECT_EQ(AISettings::setApiKey(std::string(kKey)),
            "Impossible d'enregistrer la clé : aucun trousseau n'est disponible sur cette session.");
  EXPECT_EQ(AISettings::apiKey(), std::nullopt);
  fixtures::writeFile(std::string(std::getenv("HOME")) + "/Library/Application Support/Parlen/keys.json",
                      std::string("{\"openRouter\": \"") + kKey + "\"}");
  EXPECT_FALSE(AISettings::importFromParlen());
  Journal::flush();
  EXPECT_FALSE(std::filesystem::exists(Journal::file()));
}

// Starts the keyring itself, so that its own key store connection outlives
// each daemon; every step runs first thing after a restart.
TEST(SecretsChild, KeyringRestarted) {
  if (!inChild()) GTEST_SKIP();
  const std::string home = std::getenv("HOME");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  auto keyring = std::make_unique<Keyring>(home, runtime, bus);
  if (!keyring->ready()) std::exit(kNoKeyring);
  ASSERT_EQ(AISettings::setApiKey(std::string(kKey)), std::nullopt);
  ASSERT_EQ(AISettings::apiKey(), kKey);

  struct Step {
    const char* what;
    std::optional<std::string> save;  // saved when set (empty: removed)
    std::optional<std::string> stored;
  };
  const Step steps[] = {
      {"read", std::nullopt, kKey},
      {"save", std::string(kSecondKey), kSecondKey},
      {"remove", std::string(), std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    keyring.reset();
    keyring = std::make_unique<Keyring>(home, runtime, bus);
    ASSERT_TRUE(keyring->ready());
    if (step.save) {
      EXPECT_EQ(AISettings::setApiKey(step.save), std::nullopt);
    }
    EXPECT_EQ(AISettings::apiKey(), step.stored);
  }
}
