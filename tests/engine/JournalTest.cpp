#include "engine/Journal.hpp"
#include "fixtures/Fixtures.hpp"
#include "platform/Workspace.hpp"
#include "support/TestEnv.hpp"

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// The lines of a file, each without its line feed; fails when the file does
// not end with one.
std::vector<std::string> linesOf(const std::string& path) {
  const std::string text = fixtures::readFile(path);
  std::vector<std::string> out;
  if (text.empty()) return out;
  // This check does not stop the function: text after the last line feed is reported here but left
  // out of the returned lines. An empty or unreadable-as-empty text gives no lines and no failure.
  EXPECT_EQ(text.back(), '\n') << "the last line has no line feed";
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// A line that is not valid JSON, or has no "event" string, makes the parser throw, so a torn line
// fails the calling test instead of being skipped.
std::vector<std::string> eventNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& line : linesOf(path)) names.push_back(json::parse(line).at("event"));
  return names;
}

// "YYYY-MM-DDTHH:MM:SSZ", checked character by character.
bool looksLikeIsoTime(const std::string& s) {
  // In the shape, "d" stands for any digit and every other character for itself. Ranges are not
  // checked: "2026-99-99T99:99:99Z" would pass. The cast below is needed because isdigit is
  // undefined for negative char values.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(s[i])) != 0
                                    : s[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

// Uses lstat, so a link gives its own mode and not that of its target. The mask keeps the set-id
// and sticky bits beside the permissions, so a stray one breaks the comparison; 0 means that
// nothing could be read.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Logs once more after the journal's writer has been drained at exit: armed
// only in a forked child (its destructor runs after the drain, as it was
// built before the first line).
struct LateLogger {
  bool armed = false;
  ~LateLogger() {
    if (armed) Journal::log("after_drain", {{"n", 2}});
  }
} gLateLogger;

}  // namespace

TEST(JournalTime, IsoTextOfFixedMoments) {
  testsupport::TestEnv env;
  // The moments cover the epoch itself, the leap day of a year divisible by 400, and a last second
  // of a year. 4102444799 is above 2147483647, so it also fails if seconds pass through a signed
  // 32-bit integer.
  const std::pair<long long, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1234567890, "2009-02-13T23:31:30Z"},
      {1772356500, "2026-03-01T09:15:00Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Journal::isoTime(seconds), text) << seconds;
}

TEST(JournalLine, WrittenLineHasExactBytes) {
  testsupport::TestEnv env;
  // The clock may tick between the call and the write, so the time in the line is bracketed by two
  // readings instead of being compared with one. The second reading has to follow the flush.
  const std::string before = Journal::isoTime(std::time(nullptr));
  // The fields include "event", "time" and "version" on purpose: the journal's own values must
  // win, so "faux", "hier" and "9.9" may not appear in the expected text.
  Journal::log("scan_junk", {{"path", "~/Library/Caches/Café/a b"},
                             {"message", "Éléments supprimés"},
                             {"size", 5242880},
                             {"event", "faux"},
                             {"time", "hier"},
                             {"version", "9.9"}});
  Journal::flush();
  const std::string after = Journal::isoTime(std::time(nullptr));

  const std::string text = fixtures::readFile(Journal::file());
  const std::string key = "\"time\":\"";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos) << text;
  // 20 is the length of "YYYY-MM-DDTHH:MM:SSZ". The extracted time is put back into the expected
  // line below, which lets the rest be compared byte for byte.
  const std::string time = text.substr(at + key.size(), 20);
  EXPECT_TRUE(looksLikeIsoTime(time)) << time;
  EXPECT_LE(before, time);  // same shape: text order is time order
  EXPECT_GE(after, time);
  EXPECT_EQ(text,
            "{\"event\":\"scan_junk\",\"message\":\"Éléments supprimés\","
            "\"path\":\"~/Library/Caches/Café/a b\",\"size\":5242880,\"time\":\"" +
                time + "\",\"version\":\"dev\"}\n");
}

TEST(JournalLine, FormatOfValuesAndDroppedEvents) {
  testsupport::TestEnv env;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    json fields;
    std::string expected;  // "" = dropped
  };
  // Null fields count as no fields, while an array is refused. Keys sort by bytes: "Z" (0x5A)
  // comes before "b" (0x62), and "é" (first byte 0xC3) after all ASCII keys. In the bad text, 0xC3
  // announces a two-byte character but "(" cannot continue it. One bad value, however deep, drops
  // the whole event.
  const Case cases[] = {
      {"no fields", json(), R"({"event":"e","time":"2026-03-01T09:15:00Z","version":"1.2"})"},
      {"nested, keys sorted bytewise",
       {{"é", 1}, {"b", {{"z", 1}, {"a", {true, false, nullptr}}}}, {"Z", -3}},
       R"({"Z":-3,"b":{"a":[true,false,null],"z":1},"event":"e","time":"2026-03-01T09:15:00Z",)"
       R"("version":"1.2","é":1})"},
      {"64-bit and floating numbers",
       {{"big", std::numeric_limits<std::int64_t>::max()}, {"f", 1.5}},
       R"({"big":9223372036854775807,"event":"e","f":1.5,"time":"2026-03-01T09:15:00Z",)"
       R"("version":"1.2"})"},
      {"control characters and quotes escaped, slash not",
       {{"m", "a\nb\t\"q\"\\/"}},
       R"({"event":"e","m":"a\nb\t\"q\"\\/","time":"2026-03-01T09:15:00Z","version":"1.2"})"},
      {"NaN", {{"x", nan}}, ""},
      {"infinity inside an array", {{"list", {1, 2, inf}}}, ""},
      {"minus infinity inside an object", {{"o", {{"k", -inf}}}}, ""},
      {"value not UTF-8", {{"s", "caf\xC3("}}, ""},
      {"key not UTF-8", {{"k\xFF", 1}}, ""},
      {"binary data", {{"b", json::binary({1, 2})}}, ""},
      {"fields not a dictionary", json::array({1, 2}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Journal::formatLine("e", c.fields, "2026-03-01T09:15:00Z", "1.2"), c.expected)
        << c.name;
  }

  // In the journal: the bad events vanish whole, their neighbours stay.
  Journal::log("a");
  Journal::log("nan", {{"x", nan}});
  Journal::log("b", {{"ok", 1}});
  // The infinity sits two arrays deep, so a check of the top-level values alone would let it
  // through.
  Journal::log("inf", {{"list", json::array({1, json::array({inf})})}});
  Journal::log("utf8", {{"s", "\xE9t\xE9"}});
  Journal::log("c");
  Journal::flush();
  EXPECT_EQ(eventNames(Journal::file()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(JournalFiles, RotationAtFiveMebibytes) {
  struct Case {
    long long prefill;
    bool rotates;
  };
  // The limit is exclusive and looks at the size before the new line: a file of exactly
  // kRotateAbove bytes still receives the line, one byte more sends it to the old generation
  // first.
  for (const Case c : {Case{Journal::kRotateAbove, false}, Case{Journal::kRotateAbove + 1, true}}) {
    SCOPED_TRACE(c.prefill);
    testsupport::TestEnv env;
    fixtures::makeFile(Journal::file(), c.prefill);
    fixtures::writeFile(Journal::oldFile(), "older generation\n");
    const std::string prefilled = fixtures::readFile(Journal::file());

    Journal::log("next", {{"n", 1}});
    Journal::flush();

    const std::string current = fixtures::readFile(Journal::file());
    if (c.rotates) {
      // The earlier old generation is replaced (compared whole, not printed).
      EXPECT_TRUE(fixtures::readFile(Journal::oldFile()) == prefilled);
      EXPECT_EQ(eventNames(Journal::file()), (std::vector<std::string>{"next"}));
      continue;
    }
    EXPECT_EQ(fixtures::readFile(Journal::oldFile()), "older generation\n");
    // Stops the test here if nothing was appended, since the text after the prefill is parsed as
    // JSON below and an empty one would throw.
    ASSERT_GT(current.size(), prefilled.size());
    EXPECT_TRUE(current.compare(0, prefilled.size(), prefilled) == 0);
    const std::string added = current.substr(prefilled.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1);
    EXPECT_EQ(json::parse(added).at("event"), "next");

    // Now above the limit by that one line: the following line rotates.
    Journal::log("after");
    Journal::flush();
    // The whole file moves, including the line that took it over the limit, so the old generation
    // equals the text read before this second log.
    EXPECT_TRUE(fixtures::readFile(Journal::oldFile()) == current);
    EXPECT_EQ(eventNames(Journal::file()), (std::vector<std::string>{"after"}));
  }
}

TEST(JournalFiles, FreshFolderAndFileAreOwnerOnly) {
  // A umask can only remove bits. A file created with 0666 would look right under 0077 but show
  // 0666 under 0000, so the loose masks are the ones that expose a wrong creation mode.
  for (mode_t mask : {mode_t{0000}, mode_t{0022}, mode_t{0077}}) {
    SCOPED_TRACE(mask);
    testsupport::TestEnv env;
    const mode_t saved = ::umask(mask);
    Journal::log("first");
    // The flush must come before the umask is put back: the mask belongs to the whole process, and
    // a line still pending would create the file under the restored one.
    Journal::flush();
    ::umask(saved);
    for (const char* folder :
         {"Library", "Library/Application Support", "Library/Application Support/Zelvan Clean"}) {
      EXPECT_EQ(modeOf(env.inHome(folder)), 0700u) << folder;
    }
    EXPECT_EQ(modeOf(Journal::file()), 0600u);
    EXPECT_EQ(linesOf(Journal::file()).size(), 1u);
  }
}

TEST(JournalConcurrency, ManyThreadsEveryLineOnceAndWhole) {
  testsupport::TestEnv env;
  constexpr int kThreads = 8, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop variable changes while earlier
    // threads are still running.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        Journal::log("message",
                     {{"t", t}, {"i", i}, {"text", "ligne numéro " + std::to_string(i)}});
      }
    });
  }
  for (auto& th : threads) th.join();
  Journal::flush();

  const auto lines = linesOf(Journal::file());
  // 8 threads of 2000 lines give 16000. The count shows that no line is lost or added, the set of
  // (thread, index) pairs that none is doubled, and the counters below that each thread's lines
  // keep their call order. Order between threads is left open.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::set<std::pair<int, int>> seen;
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    // With exceptions turned off, a broken line yields a discarded value, so the failure can print
    // the line itself.
    const json j = json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    const int t = j.at("t"), i = j.at("i");
    EXPECT_TRUE(seen.insert({t, i}).second) << line;
    EXPECT_EQ(i, next[t]) << "lines of one thread out of call order";
    next[t] = i + 1;
  }
  EXPECT_EQ(seen.size(), lines.size());
}

TEST(JournalConcurrency, LinesSurviveExitWithoutFlush) {
  testsupport::TestEnv env;
  // Lines still pending in this process when it forks must not be written by
  // the child a second time.
  for (int i = 0; i < 500; ++i) Journal::log("parent", {{"i", i}});
  std::fflush(nullptr);  // the child must not print this process's buffered output again
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(120);  // a child stuck at exit ends by a signal instead of hanging the test
    Journal::log("child", {{"n", 1}});
    // Set after the fork, so only the child's copy is armed; the parent's destructor logs nothing
    // at its own exit.
    gLateLogger.armed = true;
    // std::exit runs the exit handlers and the destructors of static objects, which is what this
    // test is about; _exit would skip both the drain and the late logger.
    std::exit(0);  // no flush
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Writes what the parent still had pending. Exactly 500 "parent" lines then means that the fork
  // neither lost them nor had the child write them again.
  Journal::flush();

  int parents = 0, children = 0, late = 0;
  for (const auto& name : eventNames(Journal::file())) {
    parents += name == "parent";
    children += name == "child";
    late += name == "after_drain";
  }
  EXPECT_EQ(parents, 500);
  EXPECT_EQ(children, 1);
  EXPECT_EQ(late, 1);  // logged after the writer was gone: written in place
}

namespace {
// Records what the workspace is asked to reveal, with the journal's lines at
// that moment.
struct RevealRecorder {
  std::mutex m;
  std::vector<std::vector<std::string>> calls;
  std::vector<size_t> linesAtCall;
  platform::workspace::Hooks hooks;
  RevealRecorder() {
    hooks.reveal = [this](const std::vector<std::string>& paths) {
      // Counted from the file on disk at the moment of the call, which shows whether pending lines
      // had been written before the reveal and not merely by the end of the test.
      const size_t n = linesOf(Journal::file()).size();
      std::lock_guard lock(m);
      calls.push_back(paths);
      linesAtCall.push_back(n);
    };
    hooks.open = [](const std::string&) { return false; };
    // The workspace is given the address of a member whose callback holds "this", so the recorder
    // must stay in place and outlive its registration.
    platform::workspace::setHooksForTests(&hooks);
  }
  ~RevealRecorder() {
    // Flushes while the hooks are still installed, then removes them, so that journal work still
    // pending does not run against a recorder that is going away.
    Journal::flush();
    platform::workspace::setHooksForTests(nullptr);
  }
};
}  // namespace

TEST(JournalReveal, WithoutFileWritesJournalOpenThenReveals) {
  testsupport::TestEnv env;
  RevealRecorder rec;
  Journal::reveal();
  Journal::flush();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{Journal::file()}));
  // The "journal_open" line is already on disk when the reveal happens, so there is a file to
  // show.
  EXPECT_EQ(rec.linesAtCall[0], 1u);
  const auto lines = linesOf(Journal::file());
  ASSERT_EQ(lines.size(), 1u);
  const json j = json::parse(lines[0]);
  // Three keys: event, time and version, with no fields of its own.
  EXPECT_EQ(j.size(), 3u);
  EXPECT_EQ(j.at("event"), "journal_open");
}

TEST(JournalReveal, ExistingFileRevealedAfterPendingLines) {
  testsupport::TestEnv env;
  RevealRecorder rec;
  Journal::log("first");
  // Makes the file exist before the reveal, which selects the path without a "journal_open" line.
  // The 3000 lines logged next are not flushed here, so the count of 3001 at the call depends on
  // reveal waiting for them.
  Journal::flush();
  for (int i = 0; i < 3000; ++i) Journal::log("pending", {{"i", i}});
  Journal::reveal();
  Journal::flush();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.linesAtCall[0], 3001u);
  const auto names = eventNames(Journal::file());
  EXPECT_EQ(std::count(names.begin(), names.end(), "journal_open"), 0);
}

TEST(JournalReveal, DesktopServicesRunWithoutShell) {
  testsupport::TestEnv env;
  namespace fs = std::filesystem;
  // Stand-in programs on a PATH of their own; each records its arguments.
  const std::string bin = env.base() + "/bin";
  const std::string dbusArgs = env.base() + "/dbus-args", fifo = env.base() + "/xdg-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Writes one argument per line and fails once the marker file "dbus-fails" exists. The scripts
  // use only shell built-ins and an absolute /bin/sh, so they work with a PATH that holds nothing
  // else.
  fixtures::writeFile(bin + "/dbus-send",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dbusArgs +
                          "'\n[ -e '" + env.base() + "/dbus-fails' ] && exit 1\nexit 0\n");
  fixtures::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fifo + "'\n");
  for (const char* tool : {"/dbus-send", "/xdg-open"}) {
    fs::permissions(bin + tool, fs::perms::owner_all);
  }
  struct PathGuard {
    // Keeps a copy, because setenv may invalidate the pointer from getenv. The destructor restores
    // PATH even when an ASSERT leaves the test early.
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
  } pathGuard;
  setenv("PATH", bin.c_str(), 1);

  const std::string target = env.inHome("Dossier été/a,b.txt");
  platform::workspace::revealFiles({target});
  // The path is percent-encoded byte by byte: a space becomes %20 and "é" becomes %C3%A9. The
  // comma must become %2C, since dbus-send splits array elements at commas and would otherwise see
  // two files.
  EXPECT_EQ(fixtures::readFile(dbusArgs),
            "--session\n--dest=org.freedesktop.FileManager1\n--type=method_call\n"
            "/org/freedesktop/FileManager1\norg.freedesktop.FileManager1.ShowItems\n"
            "array:string:file://" + env.home() + "/Dossier%20%C3%A9t%C3%A9/a%2Cb.txt\nstring:\n");

  // Reads what the xdg-open stand-in wrote (blocks until it ran).
  auto xdgOpenArgs = [&fifo] {
    // A non-blocking open returns even if no writer has come yet. The poll then waits for one,
    // because reading straight away would return 0 and look like the end of the output. EAGAIN
    // means a writer is there but has sent nothing, so the loop goes on; 0 after the poll means it
    // has closed.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (fd < 0 || ::poll(&p, 1, 30000) <= 0) break;  // safety net only
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) break;
    }
    if (fd >= 0) ::close(fd);
    return got;
  };

  // dbus-send fails: the folder is opened instead.
  fixtures::writeFile(env.base() + "/dbus-fails", "");
  platform::workspace::revealFiles({target});
  EXPECT_EQ(xdgOpenArgs(), env.inHome("Dossier été") + "\n");

  // An address reaches xdg-open as one argument, untouched by any shell.
  const std::string url = "https://exemple.fr/?q=a b;$(touch x)'\"";
  EXPECT_TRUE(platform::workspace::openURL(url));
  EXPECT_EQ(xdgOpenArgs(), url + "\n");

  EXPECT_FALSE(
      platform::workspace::openURL("x-apple.systempreferences:com.apple.preference.security"));
  EXPECT_FALSE(platform::workspace::openURL("--help"));
  setenv("PATH", (env.base() + "/none").c_str(), 1);
  EXPECT_FALSE(platform::workspace::openURL("https://example.org/"));  // no xdg-open
}

namespace {

// Runs `body` in a forked child whose standard error goes to `errFile`, and
// waits for it; the child flushes the journal and ends with status 0.
void inChild(const std::string& errFile, const std::function<void()>& body) {
  // Empties the output buffers first, or the child's own fflush would print the inherited text a
  // second time. An ASSERT in this helper returns only from the helper; the calling test goes on.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(120);
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    body();
    // Needed because _exit runs neither exit handlers nor static destructors, so pending lines
    // would be lost along with their error message.
    Journal::flush();
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Uses lstat so that a link is reported as a link and not as what it points to. Any failure of
// lstat reads as "nothing".
std::string kindAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder";
  return "file";
}

}  // namespace

TEST(JournalFiles, APlantedLinkFifoOrFolderIsNeverWrittenAndOneLineSaysWhy) {
  for (const std::string kind : {"link", "fifo", "folder"}) {
    SCOPED_TRACE(kind);
    testsupport::TestEnv env;
    const std::string thesis = env.inHome("Documents/thesis.txt");
    fixtures::writeFile(thesis, "Chapitre 1\n");
    fixtures::makeDir(Journal::dir());
    if (kind == "link") fixtures::makeLink(thesis, Journal::file());
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(Journal::file().c_str(), 0600), 0);
    }
    if (kind == "folder") fixtures::makeDir(Journal::file());

    const std::string err = env.base() + "/stderr";
    // Runs in a child for two reasons: its standard error can be captured, and a blocking open of
    // the fifo, which has no reader, would end by the alarm and fail the exit check instead of
    // hanging the suite.
    inChild(err, [] {
      for (int i = 0; i < 3; ++i) Journal::log("message", {{"i", i}});
    });
    EXPECT_EQ(fixtures::readFile(thesis), "Chapitre 1\n");
    // The planted entry must still be there and, by the next check, must not have been moved aside
    // as an old generation. Three refused lines give one message, which names the journal file.
    EXPECT_EQ(kindAt(Journal::file()), kind);
    EXPECT_EQ(kindAt(Journal::oldFile()), "nothing");
    const auto lines = fixtures::splitLines(fixtures::readFile(err));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("journal.jsonl"), std::string::npos) << lines[0];
  }
}

TEST(JournalFiles, AnOlderGenerationThatIsALinkIsLeftAloneAndTheJournalGoesOn) {
  testsupport::TestEnv env;
  const std::string thesis = env.inHome("Documents/thesis.txt");
  fixtures::writeFile(thesis, "Chapitre 1\n");
  // One byte over the limit, so the first line calls for a rotation, whose destination is the
  // planted link.
  fixtures::makeFile(Journal::file(), Journal::kRotateAbove + 1);
  fixtures::makeLink(thesis, Journal::oldFile());
  const std::string err = env.base() + "/stderr";
  inChild(err, [] {
    Journal::log("next");
    Journal::log("after");
  });
  EXPECT_EQ(fixtures::readFile(thesis), "Chapitre 1\n");
  EXPECT_EQ(kindAt(Journal::oldFile()), "link");
  const std::string current = fixtures::readFile(Journal::file());
  // With rotation impossible, both lines are appended to the oversized file. Everything past the
  // prefill must then be exactly two lines, and the error output one line although both were
  // logged above the limit.
  ASSERT_EQ(current.size() > static_cast<size_t>(Journal::kRotateAbove) + 1, true);
  const std::string tail = current.substr(static_cast<size_t>(Journal::kRotateAbove) + 1);
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 2);
  EXPECT_EQ(fixtures::splitLines(fixtures::readFile(err)).size(), 1u);
}

TEST(JournalConcurrency, ProcessesCrossingTheThresholdTogetherRotateOnce) {
  constexpr int kRounds = 10, kProcesses = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    testsupport::TestEnv env;
    fixtures::makeFile(Journal::file(), Journal::kRotateAbove + 1);
    const std::string prefilled = fixtures::readFile(Journal::file());
    // The children log together: each waits until the parent closes the pipe.
    int gate[2];
    // Used only as a starting signal; no byte is ever written. A read returns 0 once every write
    // end is closed, so each child closes its inherited copy before waiting, and the parent closes
    // the last one after all the forks.
    ASSERT_EQ(::pipe(gate), 0);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::alarm(120);
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        Journal::log("message", {{"p", p}});
        Journal::flush();
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One rotation: the older generation is the prefilled journal, and the
    // line of every process is in the new one.
    ASSERT_TRUE(fixtures::readFile(Journal::oldFile()) == prefilled);
    // A second rotation would replace the prefilled old generation and take some of the new lines
    // with it, so the two checks together allow just one. Eight lines also show that no process
    // wrote into the file after it had been moved aside.
    ASSERT_EQ(linesOf(Journal::file()).size(), static_cast<size_t>(kProcesses));
  }
}
