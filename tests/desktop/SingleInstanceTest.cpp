// One instance per user that nobody else can take over: the private folder
// and its fallback, squatted sockets, held locks, requests of other users.
// Another user is a child process turned into nobody; every folder lies in a
// throw-away temporary folder named by TMPDIR.
#include "shell/SingleInstance.hpp"

#include "FakeServices.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;

constexpr uid_t kNobody = 65534;
const std::string kUid = std::to_string(::getuid());
const std::string kName = "zelvanclean-" + kUid;

#define REQUIRE_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root"

// Runs `body` in a child process as user and group nobody.
pid_t forkAsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  return pid;
}

int statusOf(pid_t pid) {
  int wst = 0;
  if (::waitpid(pid, &wst, 0) != pid) return 98;
  return WIFEXITED(wst) ? WEXITSTATUS(wst) : 99;
}

bool fill(sockaddr_un& addr, const std::string& path) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Another user listening at `path`. Stopped, it says whether a connection
// brought "show".
class Squatter {
 public:
  explicit Squatter(const std::string& path) {
    int ready[2];
    int stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
    pid_ = forkAsNobody([&]() -> int {
      ::close(ready[0]);
      ::close(stop[1]);
      sockaddr_un addr;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (!fill(addr, path) || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::listen(fd, 8) != 0) {
        return 3;
      }
      ::chmod(path.c_str(), 0777);
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) return 4;
      ::close(ready[1]);
      (void)::read(stop[0], &c, 1);  // until the test stops it
      bool heard = false;
      for (int peer; (peer = ::accept(fd, nullptr, nullptr)) >= 0; ::close(peer)) {
        char buf[64];
        const ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0 && std::string_view(buf, n).find("show") != std::string_view::npos) heard = true;
      }
      return heard ? 1 : 0;
    });
    ::close(ready[1]);
    ::close(stop[0]);
    char c = 0;
    listening_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    stop_ = stop[1];
  }
  ~Squatter() {
    if (stop_ >= 0) stop();
  }
  Squatter(const Squatter&) = delete;
  Squatter& operator=(const Squatter&) = delete;

  bool listening() const { return listening_; }
  // 1 when a connection brought "show", 0 when none did.
  int stop() {
    ::close(stop_);
    stop_ = -1;
    return statusOf(pid_);
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool listening_ = false;
};

// A throw-away temporary folder (open to all, sticky, like /tmp) as TMPDIR,
// no XDG_RUNTIME_DIR, and a base that the user nobody may walk through.
struct Place {
  testsupport::TestEnv env;
  std::string tmp = env.base() + "/tmp";
  ScopedEnv tmpdir{"TMPDIR", tmp};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};

  Place() {
    ::chmod(env.base().c_str(), 0711);
    ::mkdir(tmp.c_str(), 0700);
    ::chmod(tmp.c_str(), 01777);
  }
  std::string at(const std::string& rel) const { return env.base() + "/" + rel; }
  // The private folder made in the temporary folder when the runtime one will not do.
  std::string fallback() const { return tmp + "/" + kName; }
  void makeFolder(const std::string& path, mode_t mode, uid_t owner = ::geteuid()) const {
    ::mkdir(path.c_str(), 0700);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
};

TEST(SingleInstance, ASquattedSocketHearsNothingAndTheStartGoesOn) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    const char* runtime;  // XDG_RUNTIME_DIR under the base; nullptr: none
    std::vector<std::pair<std::string, uid_t>> folders;  // made before, under the base
    std::string socket;                                  // where nobody listens, under the base
    bool alone;  // no private folder: the start runs alone and says why
  };
  const std::vector<Case> cases = {
      {"the shared temporary folder", nullptr, {}, "tmp/" + kName, true},
      {"a runtime folder of another user", "run", {{"run", kNobody}}, "run/" + kName, false},
      {"a folder of another user in place of the private one", nullptr,
       {{"tmp/" + kName, kNobody}}, "tmp/" + kName + "/" + kName, true},
      {"the user's own runtime folder", "run", {{"run", ::geteuid()}}, "run/" + kName, false},
  };
  for (const Case& c : cases) {
    Place p;
    // The folders are open while nobody settles in, then closed.
    for (const auto& [folder, owner] : c.folders) p.makeFolder(p.at(folder), 0777, owner);
    if (c.runtime) ::setenv("XDG_RUNTIME_DIR", p.at(c.runtime).c_str(), 1);
    Squatter squatter(p.at(c.socket));
    ASSERT_TRUE(squatter.listening()) << c.what;
    for (const auto& [folder, owner] : c.folders) ::chmod(p.at(folder).c_str(), 0700);

    SingleInstance start;
    testing::internal::CaptureStderr();
    const bool claimed = start.claim();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(claimed) << c.what;
    EXPECT_EQ(squatter.stop(), 0) << c.what << ": the other user heard \"show\"";
    const bool said = err.find("Zelvan Clean : aucun dossier privé") != std::string::npos;
    EXPECT_EQ(said, c.alone) << c.what << ": " << err;
    if (said) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
}

TEST(SingleInstance, ALockHeldElsewhereHoldsTheStartAtMostBriefly) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    bool inPrivateFolder;  // else the old shared place, open to all, of another user
  };
  for (const Case c : {Case{"a lock of another user in the shared folder", false},
                       Case{"a lock held in the private folder", true}}) {
    Place p;
    std::string lock = p.tmp + "/" + kName + ".lock";
    if (c.inPrivateFolder) {
      p.makeFolder(p.fallback(), 0700);
      lock = p.fallback() + "/" + kName + ".lock";
    }
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << c.what;
    if (!c.inPrivateFolder) {
      ASSERT_EQ(::fchown(fd, kNobody, kNobody), 0);
      ASSERT_EQ(::fchmod(fd, 0666), 0);
    }
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    // A start that waited on the lock would only go on once this lets go.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool forced = false;
    std::thread keeper([&] {
      std::unique_lock<std::mutex> hold(m);
      if (!cv.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) {
        forced = true;
        ::close(fd);
        fd = -1;
      }
    });
    SingleInstance start;
    const bool claimed = start.claim();
    {
      std::lock_guard<std::mutex> hold(m);
      done = true;
    }
    cv.notify_one();
    keeper.join();
    if (fd >= 0) ::close(fd);
    EXPECT_FALSE(forced) << c.what << ": the start waited for the lock to be let go";
    EXPECT_TRUE(claimed) << c.what;
  }
}

TEST(SingleInstance, AnUnfitRuntimeFolderFallsBackAndTwoStartsStillMeet) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    std::function<std::string(const Place&)> runtime;  // the XDG_RUNTIME_DIR to set; empty: none
  };
  const std::vector<Case> cases = {
      {"open to others (0755)",
       [](const Place& p) {
         p.makeFolder(p.at("run"), 0755);
         return p.at("run");
       }},
      {"not writable (0500)",
       [](const Place& p) {
         p.makeFolder(p.at("run"), 0500);
         return p.at("run");
       }},
      {"owned by another user",
       [](const Place& p) {
         p.makeFolder(p.at("run"), 0700, kNobody);
         return p.at("run");
       }},
      {"a link to a private folder",
       [](const Place& p) {
         p.makeFolder(p.at("real"), 0700);
         EXPECT_EQ(::symlink(p.at("real").c_str(), p.at("run").c_str()), 0);
         return p.at("run");
       }},
      {"none", [](const Place&) { return std::string(); }},
  };
  for (const Case& c : cases) {
    Place p;
    const std::string runtime = c.runtime(p);
    if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(SingleInstance::serverName().toStdString(), p.fallback() + "/" + kName) << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(p.fallback().c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    EXPECT_EQ(st.st_uid, ::geteuid());

    SingleInstance first;
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&shows] { ++shows; });
    ASSERT_TRUE(first.claim()) << c.what;
    SingleInstance second;
    EXPECT_FALSE(second.claim()) << c.what;
    EXPECT_TRUE(statetest::waitFor([&] { return shows == 1; })) << c.what;
  }
}

TEST(SingleInstance, ARequestOfAnotherUserIsNotHeard) {
  REQUIRE_ROOT();
  Place p;
  p.makeFolder(p.at("run"), 0700);
  ::setenv("XDG_RUNTIME_DIR", p.at("run").c_str(), 1);
  SingleInstance first;
  int shows = 0;
  QObject::connect(&first, &SingleInstance::showRequested, [&shows] { ++shows; });
  ASSERT_TRUE(first.claim());
  const std::string name = SingleInstance::serverName().toStdString();
  ASSERT_EQ(name, p.at("run") + "/" + kName);

  // The folder's rights slip for a moment: nobody gets to the socket.
  ::chmod(p.at("run").c_str(), 0711);
  ::chmod(name.c_str(), 0777);
  const pid_t pid = forkAsNobody([&]() -> int {
    sockaddr_un addr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!fill(addr, name) || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 3;
    // The instance may have refused the peer and closed its end before the
    // request is even written: that too is not being heard.
    if (::send(fd, "show\n", 5, MSG_NOSIGNAL) != 5 && errno != EPIPE && errno != ECONNRESET) return 4;
    ::shutdown(fd, SHUT_WR);
    // The instance has dealt with the request once it closes its end.
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    return 0;
  });
  int status = -1;
  ASSERT_TRUE(statetest::waitFor([&] {
    int wst = 0;
    if (::waitpid(pid, &wst, WNOHANG) != pid) return false;
    status = WIFEXITED(wst) ? WEXITSTATUS(wst) : 99;
    return true;
  }));
  ::chmod(p.at("run").c_str(), 0700);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(shows, 0);

  // The user's own second start is heard.
  SingleInstance second;
  EXPECT_FALSE(second.claim());
  EXPECT_TRUE(statetest::waitFor([&] { return shows == 1; }));
}

}  // namespace
