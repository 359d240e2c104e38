// The process around every job: the identity move first, the stop signals,
// and data files that are not regular files.
#include "shell/CommandLine.hpp"

#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "fixtures/JunkHome.hpp"
#include "platform/Defaults.hpp"
#include "platform/FileOps.hpp"
#include "shell/Automation.hpp"
#include "shell/RenameMigration.hpp"
#include "shell/Signals.hpp"
#include "support/RunProgram.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <QImageReader>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TestEnv;

// What the earlier identity leaves in a home: its preferences, its data
// folder and the five leftovers.
void makeEarlierIdentity(const TestEnv& env) {
  // The two values are read back after the move by TheIdentityMovesBeforeEveryJob, so a change
  // here must be made there too.
  fixtures::writeFile(env.inHome("Library/Preferences/com.tovarek.pellor.plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>permanentDelete</key><false/><key>totalFreed</key><integer>1000</integer>"
                      "</dict></plist>\n");
  fixtures::writeFile(env.inHome("Library/Application Support/Pellor/memory.json"), "{\"measures\":[]}");
  for (std::string_view rel : RenameMigration::kLeftovers) {
    fixtures::writeFile(env.inHome(std::string(rel) + "/data"), "x");
  }
}

TEST(ShellJobs, TheSelfTestTheIconAndTheSnapshotAreOffered) {
  EXPECT_TRUE(CLI::available(CLI::Job::SelfTest));
  EXPECT_TRUE(CLI::available(CLI::Job::Icon));
  EXPECT_TRUE(CLI::available(CLI::Job::Snapshot));
  // The choice does not follow the order of the arguments: here the later option wins over
  // --history, while in the next two lines --icon and --snapshot win over a later --selftest.
  EXPECT_EQ(CLI::choose({"zc", "--history", "--selftest"}).job, CLI::Job::SelfTest);
  EXPECT_EQ(CLI::choose({"zc", "--icon", "d", "--selftest"}).job, CLI::Job::Icon);
  EXPECT_EQ(CLI::choose({"zc", "--snapshot", "d", "--selftest"}).job, CLI::Job::Snapshot);
  EXPECT_NE(CLI::offeredOptionsLine().find(" --snapshot DOSSIER"), std::string::npos);
  EXPECT_NE(CLI::offeredOptionsLine().find(" --icon DOSSIER"), std::string::npos);
  EXPECT_NE(CLI::offeredOptionsLine().find(" --selftest"), std::string::npos);
}

TEST(ShellJobs, IconWritesTheIconSetWithoutDisplayOrOutput) {
  TestEnv env;
  // With no display and no chosen Qt platform in the environment, the job has to draw without a
  // screen.
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  testsupport::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
  const std::string folder = env.inHome("icons/Zelvan.iconset");
  // --scan is given as well; the empty output below shows that the icon job ran alone.
  const auto r = testsupport::runProgram(ZELVAN_EXE, "--icon '" + folder + "' --scan", env.base());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  for (int base : {16, 32, 128, 256, 512}) {
    for (int scale : {1, 2}) {
      const std::string name = "icon_" + std::to_string(base) + "x" + std::to_string(base) +
                               (scale == 2 ? "@2x.png" : ".png");
      // A missing or unreadable file gives an invalid size, so this comparison also proves that
      // the file exists.
      const QSize size = QImageReader(QString::fromStdString(folder + "/" + name)).size();
      EXPECT_EQ(size, QSize(base * scale, base * scale)) << name;
    }
  }
}

TEST(ShellJobs, TheIdentityMovesBeforeEveryJob) {
  for (const char* option : {"--history", "--selftest", "--bench", "--SCAN"}) {
    // Each option needs a fresh home, because the first run moves the earlier identity away.
    TestEnv env;
    makeEarlierIdentity(env);
    const auto r = testsupport::runProgram(ZELVAN_EXE, option, env.base());
    // Only -1 is ruled out: this test is about the move, not about the result of each job.
    EXPECT_NE(r.status, -1) << option;
    EXPECT_EQ(fixtures::readFile(Journal::dir() + "/memory.json"), "{\"measures\":[]}") << option;
    EXPECT_FALSE(fixtures::exists(env.inHome("Library/Application Support/Pellor"))) << option;
    EXPECT_FALSE(fixtures::exists(env.inHome("Library/Preferences/com.tovarek.pellor.plist"))) << option;
    // The child process did the move and this process reads the values, so they must have reached
    // the stored preferences.
    EXPECT_EQ(platform::defaults::getBool("permanentDelete"), false) << option;
    EXPECT_EQ(platform::defaults::getInt("totalFreed"), 1000) << option;
    EXPECT_EQ(platform::defaults::getBool("identityMigrated"), true) << option;
    for (std::string_view rel : RenameMigration::kLeftovers) {
      EXPECT_FALSE(fixtures::exists(env.inHome(std::string(rel)))) << option << " " << rel;
    }
  }
}

// A FIFO planted where the program keeps a data file never hangs a job.
// `expectedLast` is the report's last line, when it is known. A job that
// writes its memory replaces the planted FIFO atomically; the others leave it.
void finishesWithFifo(const char* args, const char* expectedLast, bool writesMemory = false) {
  for (const char* name : {"memory.json", "journal.jsonl"}) {
    TestEnv env;
    fixtures::makeDir(Journal::dir());
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((Journal::dir() + "/" + name).c_str(), 0600), 0);
    const auto r = testsupport::runProgram(ZELVAN_EXE, args, env.base(), 30);
    EXPECT_EQ(r.status, 0) << args << " " << name;
    if (expectedLast != nullptr) {
      const auto lines = fixtures::splitLines(r.out);
      // Fatal, because back() on an empty vector is undefined.
      ASSERT_FALSE(lines.empty()) << args << " " << name;
      EXPECT_EQ(lines.back(), expectedLast) << args << " " << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((Journal::dir() + "/" + name).c_str(), &st), 0);
    // The journal FIFO must survive in every case; memory.json is exempt only for a job that
    // writes it. The std::string makes this a comparison of text, not of pointers.
    if (!writesMemory || std::string(name) != "memory.json") {
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << args << " " << name;
    }
  }
}

TEST(ShellJobs, HistoryFinishesWithAFifoForADataFile) {
  finishesWithFifo("--history", "Mémoire : 0 mesure, 0 conseil ignoré");
}

TEST(ShellJobs, AskAdviseAndSelfTestFinishWithAFifoForADataFile) {
  finishesWithFifo("--ask 'Où part mon espace disque ?'", nullptr);
  finishesWithFifo("--advise", "IA: indisponible", true);
  finishesWithFifo("--selftest", nullptr);
}

// Runs `body` in a forked child, which starts the stop-signal thread as main
// does, and returns the child's wait status.
template <typename Body>
int inChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The body is expected to end the process itself. If it returns, _exit(99) stops the child
    // from carrying on with the rest of the test run, and gives a status no caller expects.
    body();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This is the raw wait status: callers must apply WIFEXITED before WEXITSTATUS.
  return status;
}

TEST(ShellJobs, AStopRequestOutsideARemovalDrainsTheJournalAndEndsAtOnce) {
  const struct {
    int sig;
  } cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP}};
  for (const auto& c : cases) {
    TestEnv env;
    const int status = inChild([&] {
      Signals::start();
      // The signal follows these 200 lines directly, so lines still waiting to be written must be
      // drained before the process ends.
      for (int k = 0; k < 200; ++k) Journal::log("report_line", {{"n", k}});
      ::kill(::getpid(), c.sig);
      // The stop must cut this sleep short. If it does not, the exit below gives 0 and the status
      // check fails.
      std::this_thread::sleep_for(std::chrono::seconds(20));
      std::exit(0);
    });
    // The process must exit by itself: death by the signal's default action would fail here.
    ASSERT_TRUE(WIFEXITED(status)) << c.sig;
    // SIGTERM is 15, so 143 is expected; SIGINT gives 130 and SIGHUP 129.
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
    EXPECT_EQ(testsupport::journalEvents("report_line").size(), 200u) << c.sig;
  }
}

TEST(ShellJobs, SigtermDuringTheWeeklyCleaningWaitsForItsLastLine) {
  TestEnv env;
  ZELVAN_REQUIRE_THROWAWAY_HOME();
  fixtures::makeJunkHome(env, {.tools = false});
  const int status = inChild([&] {
    // The hooks are set in the child only, so the parent needs no cleanup. They do nothing, so no
    // notification is posted and no pause is waited out.
    Notifier::setPosterForTests([](const std::string&, const std::string&) {});
    AutoClean::setSleepForTests([](std::chrono::milliseconds) {});
    std::atomic<bool> sent{false};
    // The removal is held while the stop request arrives.
    platform::fileops::setFaultForTests([&](platform::fileops::Op op, const std::string&) -> std::optional<int> {
      // exchange returns the former value, so only the first removal sends the signal, even if
      // removals run on several threads.
      if (op == platform::fileops::Op::Remove && !sent.exchange(true)) {
        ::kill(::getpid(), SIGTERM);
        // The pause leaves time for the stop request to be handled while this removal is still
        // under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      return std::nullopt;
    });
    std::exit(ZelvanCleanApp::main({"zc", "--autoclean"}));
  });
  ASSERT_TRUE(WIFEXITED(status));
  // The cleaning ends with its own status 0, not with the 143 that SIGTERM gives outside a
  // removal.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto names = testsupport::eventNames(testsupport::journalRecords());
  // At least a start, one item and an end; this also keeps front() and back() valid.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "clean_start");
  EXPECT_EQ(names.back(), "clean_done");
  const auto start = testsupport::journalEvents("clean_start");
  const auto items = testsupport::journalEvents("trash_item");
  ASSERT_EQ(start.size(), 1u);
  // Each item announced at the start has its journal line, so the stop request cut nothing off.
  EXPECT_EQ(static_cast<int>(items.size()), start[0]["count"].get<int>());
  // Without this, a cleaning that found nothing would pass the comparison above as 0 equal to 0.
  EXPECT_GT(items.size(), 0u);
}

}  // namespace
