/*
 * Checks when the program counts as having full disk access and how it asks the user for it. Most
 * tests lay out probe files in a throw-away home, set the system gate with GateGuard and read
 * DiskAccess::granted(), where the first probe that exists decides alone. Cases that depend on
 * file permissions are read in a child process that has given up root. Recorder takes the place of
 * the desktop, so opening the settings pane or revealing the application is only noted. Journal
 * events have to be flushed before they are read back.
 */
#include "engine/DiskAccess.hpp"

#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/DiskAccessGate.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Workspace.hpp"
#include "support/Guards.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::GateGuard;
using testsupport::journalEvents;

// The three probes in the order in which they are tried; the expected answers depend on this
// order.
const std::string kTcc = "Library/Application Support/com.apple.TCC/TCC.db";
const std::string kBookmarks = "Library/Safari/Bookmarks.plist";
const std::string kStocks = "Library/Containers/com.apple.stocks";
const std::string kPaneAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

// Records what the program asks of the desktop.
struct Recorder {
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> revealed;
  // Runs inside the open hook, so a test can look at the state at the very moment the pane is
  // opened.
  std::function<void()> onOpen;
  platform::workspace::Hooks hooks;
  Recorder() {
    // The hooks capture this, so a Recorder must stay where it was built and not be copied or
    // moved.
    hooks.open = [this](const std::string& url) {
      opened.push_back(url);
      if (onOpen) onOpen();
      return true;
    };
    hooks.reveal = [this](const std::vector<std::string>& paths) { revealed.push_back(paths); };
    // The hooks are registered by address: one assigned later, such as canOpen in the pane test,
    // still takes effect.
    platform::workspace::setHooksForTests(&hooks);
  }
  // Takes the address back before the hooks are destroyed, so later calls do not reach a dead
  // object.
  ~Recorder() { platform::workspace::setHooksForTests(nullptr); }
};

// A path at which something exists but that no one can open: a socket.
void makeSocket(const std::string& path) {
  fixtures::makeDir(std::filesystem::path(path).parent_path().string());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero, which
  // the copy below includes.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  // Closing the descriptor leaves the socket's entry in the file system, so the path still exists
  // and opening it fails even for root.
  close(fd);
}

// DiskAccess::granted() as user and group nobody, in a child process. nullopt
// when the child could not drop its privileges or report.
std::optional<bool> grantedAsNobody() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    // The user must be changed last: once root is given up, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const char answer = DiskAccess::granted() ? '1' : '0';
    // _exit leaves without running the exit handlers or flushing the buffers that the child
    // inherited from the test program.
    _exit(write(fds[1], &answer, 1) == 1 ? 0 : 3);
  }
  // While the parent held a write end, the read below would wait forever for a child that ended
  // without an answer.
  close(fds[1]);
  char answer = 0;
  const ssize_t got = read(fds[0], &answer, 1);
  close(fds[0]);
  int status = 0;
  // Collects the child so that no zombie stays behind, and gives the exit code that tells a real
  // answer from a failed start.
  waitpid(pid, &status, 0);
  if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer == '1';
}

}  // namespace

TEST(DiskAccess, WithoutASystemGateTheAccessIsGranted) {
  testsupport::TestEnv env;
  GateGuard gate(false);
  EXPECT_TRUE(DiskAccess::granted());  // no probe exists at all
  makeSocket(env.inHome(kTcc));
  EXPECT_TRUE(DiskAccess::granted());  // nor does an unreadable probe count
}

TEST(DiskAccess, TheFirstProbeThatExistsDecides) {
  struct Case {
    const char* what;
    std::function<void(const testsupport::TestEnv&)> setup;
    bool asNobody;
    bool expected;
  };
  // The mode is set with chmod after creation, so the umask cannot alter it.
  auto file = [](const std::string& rel, mode_t mode) {
    return [rel, mode](const testsupport::TestEnv& env) {
      fixtures::writeFile(env.inHome(rel), "x");
      chmod(env.inHome(rel).c_str(), mode);
    };
  };
  auto folder = [](const std::string& rel, mode_t mode) {
    return [rel, mode](const testsupport::TestEnv& env) {
      fixtures::makeDir(env.inHome(rel));
      chmod(env.inHome(rel).c_str(), mode);
    };
  };
  auto both = [](auto a, auto b) {
    return [a, b](const testsupport::TestEnv& env) {
      a(env);
      b(env);
    };
  };
  auto socketAt = [](const std::string& rel) {
    return [rel](const testsupport::TestEnv& env) { makeSocket(env.inHome(rel)); };
  };
  // The link's target is never created, so the probe's name is present but following it leads
  // nowhere.
  auto dangling = [](const std::string& rel) {
    return [rel](const testsupport::TestEnv& env) {
      fixtures::makeLink(env.inHome("nowhere"), env.inHome(rel));
    };
  };
  // The third value asks for the answer as nobody, since root passes modes such as 0600 and 0700.
  // The control cases use the same user with open modes, which shows that a refusal comes from the
  // probe and not from the path above it.
  const std::vector<Case> cases = {
      {"no probe exists", [](const testsupport::TestEnv&) {}, false, false},
      {"readable TCC.db", file(kTcc, 0644), false, true},
      {"readable bookmarks only", file(kBookmarks, 0644), false, true},
      {"TCC.db cannot be opened, bookmarks readable", both(socketAt(kTcc), file(kBookmarks, 0644)),
       false, false},
      {"TCC.db refused to the user, bookmarks readable",
       both(file(kTcc, 0600), file(kBookmarks, 0644)), true, false},
      {"(control) bookmarks readable to the user", file(kBookmarks, 0644), true, true},
      {"only the stocks container, empty", folder(kStocks, 0755), false, true},
      {"stocks container that cannot be listed", folder(kStocks, 0700), true, false},
      {"(control) stocks container listable to the user", folder(kStocks, 0755), true, true},
      {"bookmarks cannot be opened, stocks listable", both(socketAt(kBookmarks), folder(kStocks, 0755)),
       false, false},
      {"dangling TCC.db link does not exist", both(dangling(kTcc), file(kBookmarks, 0644)), false, true},
      {"dangling links only", both(dangling(kTcc), dangling(kStocks)), false, false},
  };
  GateGuard gate(true);
  for (const Case& c : cases) {
    testsupport::TestEnv env;
    // The user nobody must be able to walk down to the probes.
    chmod(env.base().c_str(), 0755);
    // The helpers set the mode of the last item only. This mask keeps the parent folders they
    // create open to nobody, whatever mask the test was started with.
    const mode_t oldMask = umask(022);
    c.setup(env);
    umask(oldMask);
    if (c.asNobody) {
      const auto answer = grantedAsNobody();
      // A child that could not become nobody fails the test here and is not taken for a refusal.
      ASSERT_TRUE(answer.has_value()) << c.what;
      EXPECT_EQ(*answer, c.expected) << c.what;
    } else {
      EXPECT_EQ(DiskAccess::granted(), c.expected) << c.what;
    }
  }
}

TEST(DiskAccess, NothingIsRememberedBetweenReads) {
  testsupport::TestEnv env;
  GateGuard gate(true);
  EXPECT_FALSE(DiskAccess::granted());
  fixtures::makeDir(env.inHome(kStocks));
  EXPECT_TRUE(DiskAccess::granted());
  // The bookmarks come before the stocks container, so the socket overrides a probe that still
  // grants access; removing it lets the stocks container decide again.
  makeSocket(env.inHome(kBookmarks));
  EXPECT_FALSE(DiskAccess::granted());
  std::filesystem::remove(env.inHome(kBookmarks));
  EXPECT_TRUE(DiskAccess::granted());
}

TEST(DiskAccess, RequestJournalsTheAnswerThenOpensThePane) {
  for (bool gateOn : {true, false}) {
    testsupport::TestEnv env;
    GateGuard gate(gateOn);
    Recorder recorder;
    bool journaledFirst = false;
    // Had the event been written after the pane was opened, the count at this moment would be 0
    // and the flag would stay false.
    recorder.onOpen = [&] {
      Journal::flush();
      journaledFirst = journalEvents("disk_access_request").size() == 1;
    };
    DiskAccess::request();
    Journal::flush();
    EXPECT_EQ(recorder.opened, std::vector<std::string>{kPaneAddress});
    EXPECT_TRUE(journaledFirst);
    const auto events = journalEvents("disk_access_request");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].contains("granted_before"));
    EXPECT_TRUE(events[0]["granted_before"].is_boolean());
    // With the gate and no probe the access is missing; without it, granted.
    EXPECT_EQ(events[0]["granted_before"].get<bool>(), !gateOn);
  }
}

// The buttons that lead to the pane ask first whether it can be opened:
// never on this system, and as the workspace answers elsewhere.
TEST(DiskAccess, ThePaneIsOfferedOnlyWhereItCanBeOpened) {
  // No Recorder exists yet, so this is the answer without any hooks.
  EXPECT_FALSE(DiskAccess::canRequest());
  for (bool answer : {true, false}) {
    Recorder recorder;
    std::vector<std::string> asked;
    recorder.hooks.canOpen = [&](const std::string& url) {
      asked.push_back(url);
      return answer;
    };
    EXPECT_EQ(DiskAccess::canRequest(), answer);
    EXPECT_EQ(asked, std::vector<std::string>{kPaneAddress});
    // Asking whether the pane can be opened must not open it.
    EXPECT_TRUE(recorder.opened.empty());
  }
}

TEST(DiskAccess, RevealAppSelectsTheProgramsOwnBundle) {
  testsupport::TestEnv env;
  Recorder recorder;
  DiskAccess::revealApp();
  // A program that runs outside a bundle has an empty bundle path; the executable itself is then
  // what gets selected.
  std::string expected = platform::mainBundlePath();
  if (expected.empty()) expected = platform::executablePath();
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(recorder.revealed.size(), 1u);
  EXPECT_EQ(recorder.revealed[0], std::vector<std::string>{expected});
  EXPECT_TRUE(recorder.opened.empty());
}
