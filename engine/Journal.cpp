#include "engine/Journal.hpp"

#include "platform/MainBundle.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/OwnFile.hpp"
#include "platform/Paths.hpp"
#include "platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace Journal {

namespace {

using Job = std::function<void()>;

// The journal's serial queue ("zelvanclean.journal"): one writer thread that
// runs jobs one at a time in enqueue order. The state is allocated once and
// never freed, so a late caller during static destruction never touches a
// destroyed object; at exit the writer is drained and joined (see drainAtExit).
struct Queue {
  std::mutex m;
  std::condition_variable wake;     // jobs queued or stop asked
  std::condition_variable drained;  // a job finished or the writer ended
  std::deque<Job> jobs;
  std::uint64_t queued = 0;  // jobs ever handed to the writer
  std::uint64_t done = 0;    // jobs the writer has finished
  std::thread* writer = nullptr;
  std::thread::id writerId;
  bool stopping = false;  // the process is exiting: drain, then end
  bool finished = false;  // the writer has ended: callers write themselves
};

Queue* gQueue = nullptr;
std::atomic<bool> gWarned{false};  // a journal file was found unwritable; reset in a forked child
std::mutex* gFileMutex = nullptr;  // one line at a time on the files
std::once_flag gInitOnce;

void drainAtExit();
const std::string& version();
void beforeFork();
void afterForkParent();
void afterForkChild();

Queue& queue() {
  std::call_once(gInitOnce, [] {
    gQueue = new Queue;
    gFileMutex = new std::mutex;
    // Registered after every static object built so far: runs before their
    // destructors, and those that log later write on their own thread.
    std::atexit(drainAtExit);
    pthread_atfork(beforeFork, afterForkParent, afterForkChild);
  });
  return *gQueue;
}

void runJob(Job& job) {
  try {
    if (job) job();
  } catch (...) {
    // Failures are silent: the next line goes on.
  }
}

void writerLoop(Queue* q) {
  std::unique_lock lock(q->m);
  for (;;) {
    q->wake.wait(lock, [q] { return !q->jobs.empty() || q->stopping; });
    if (q->jobs.empty()) {
      q->finished = true;
      q->drained.notify_all();
      return;
    }
    Job job = std::move(q->jobs.front());
    q->jobs.pop_front();
    lock.unlock();
    runJob(job);
    job = nullptr;
    lock.lock();
    ++q->done;
    q->drained.notify_all();
  }
}

// Hands a job to the writer, starting it on first use. When the writer is
// gone (exit) or cannot be started, the job runs at once on this thread.
void enqueue(Job job) {
  Queue& q = queue();
  {
    std::lock_guard lock(q.m);
    if (!q.finished && q.writer == nullptr && !q.stopping) {
      try {
        q.writer = new std::thread(writerLoop, &q);
        q.writerId = q.writer->get_id();
      } catch (...) {
        q.writer = nullptr;
      }
    }
    if (!q.finished && q.writer != nullptr) {
      q.jobs.push_back(std::move(job));
      ++q.queued;
      q.wake.notify_one();
      return;
    }
  }
  runJob(job);
}

void drainAtExit() {
  Queue* q = gQueue;
  if (q == nullptr) return;
  std::thread* writer = nullptr;
  {
    std::lock_guard lock(q->m);
    q->stopping = true;
    writer = q->writer;
    if (writer == nullptr) q->finished = true;
    q->wake.notify_all();
  }
  if (writer == nullptr) return;
  if (writer->get_id() != std::this_thread::get_id()) {
    writer->join();
    return;
  }
  // exit() called from a journal job: write what is left right here.
  for (;;) {
    Job job;
    {
      std::lock_guard lock(q->m);
      if (q->jobs.empty()) {
        q->finished = true;
        return;
      }
      job = std::move(q->jobs.front());
      q->jobs.pop_front();
    }
    runJob(job);
  }
}

// A forked child has no writer thread and must not write the parent's pending
// lines a second time: it starts over with a fresh queue. The locks are held
// across fork() so that the child never inherits one held by another thread.
// The version is settled first: the writer reads it on its first line, and a
// child forked while that reading was under way would inherit its static
// guard marked "in progress" by a thread it does not have, and block on it for
// ever at its own first line.
void beforeFork() {
  version();
  gFileMutex->lock();
  gQueue->m.lock();
}

void afterForkParent() {
  gQueue->m.unlock();
  gFileMutex->unlock();
}

// Kept reachable in a forked child (their writer does not exist there).
Queue* volatile gParentQueue = nullptr;
std::mutex* volatile gParentFileMutex = nullptr;

void afterForkChild() {
  gParentQueue = gQueue;
  gParentFileMutex = gFileMutex;
  gQueue = new Queue;
  gFileMutex = new std::mutex;
  gWarned = false;
}

// The main bundle's short version, read once per process.
const std::string& version() {
  static const std::string* text = [] {
    std::string v = "dev";
    try {
      if (auto s = platform::mainBundleString("CFBundleShortVersionString")) v = *s;
    } catch (...) {
    }
    return new std::string(std::move(v));
  }();
  return *text;
}


// Says, once per process, that a journal file is something the journal does
// not write to (a link, a FIFO, a folder...), which is left untouched.
void warnNotWritten(const std::string& path) {
  if (gWarned.exchange(true)) return;
  std::fprintf(stderr,
               "Zelvan Clean : « %s » n'est pas un fichier ordinaire ; le journal ne l'écrit pas et "
               "n'y touche pas.\n",
               path.c_str());
}

// The journal opened for appending, created 0600 when missing. A link in its
// place is not followed and a FIFO does not block the open; anything but a
// regular file gives -1 (with the warning).
int openForAppend(const std::string& path) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  struct stat st {};
  if (fd < 0) {
    if (platform::ownfile::regularOrMissing(path) == platform::ownfile::Status::Unreadable) {
      warnNotWritten(path);
    }
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    warnNotWritten(path);
    return -1;
  }
  return fd;
}

bool largerThanThreshold(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > kRotateAbove;
}

// Moves a journal over the threshold to "journal.old.jsonl" (replacing the
// older generation) and reopens a fresh one in `fd`. Processes that cross the
// threshold together rotate one at a time under the journal's lock, each
// re-checking the size of the file then at the path, so a generation is
// never rotated away twice. An older generation that is not a regular file
// (a link, a FIFO...) is left as it is and the journal goes on growing.
void rotateIfLarge(const std::string& folder, const std::string& current, int& fd) {
  if (!largerThanThreshold(fd)) return;
  platform::FileLock lock(current);
  if (!lock.held()) return;
  ::close(fd);
  fd = openForAppend(current);
  if (fd < 0 || !largerThanThreshold(fd)) return;
  const std::string old = platform::join(folder, "journal.old.jsonl");
  if (platform::ownfile::regularOrMissing(old) == platform::ownfile::Status::Unreadable) {
    warnNotWritten(old);
    return;
  }
  if (::rename(current.c_str(), old.c_str()) != 0) return;
  ::close(fd);
  fd = openForAppend(current);
}

void writeLine(const std::string& folder, const std::string& line) {
  std::lock_guard lock(*gFileMutex);
  platform::makePrivateFolders(folder);
  const std::string current = platform::join(folder, "journal.jsonl");
  int fd = openForAppend(current);
  if (fd < 0) return;
  rotateIfLarge(folder, current, fd);
  if (fd < 0) return;
  platform::writeAll(fd, line);
  ::close(fd);
}

// False when some value has no JSON form (NaN, infinity, binary data).
bool hasJsonForm(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      for (const auto& item : value) {
        if (!hasJsonForm(item)) return false;
      }
      return true;
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string dir() {
  return platform::join(platform::homeDir(), "Library/Application Support/Zelvan Clean");
}

std::string file() { return platform::join(dir(), "journal.jsonl"); }

std::string oldFile() { return platform::join(dir(), "journal.old.jsonl"); }

std::string isoTime(long long unixSeconds) {
  // Plain calendar arithmetic, no C library time functions: gmtime_r takes
  // glibc's time-zone lock, which a forked child could inherit held.
  using namespace std::chrono;
  const sys_seconds t{seconds{unixSeconds}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{t - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(hms.hours().count()),
                static_cast<long long>(hms.minutes().count()),
                static_cast<long long>(hms.seconds().count()));
  return buf;
}

std::string formatLine(std::string_view event, const Fields& fields, const std::string& isoTime,
                       const std::string& version) {
  try {
    nlohmann::json object = nlohmann::json::object();
    if (fields.is_object()) {
      object = fields;
    } else if (!fields.is_null()) {
      return {};  // not a dictionary of fields
    }
    object["event"] = std::string(event);
    object["time"] = isoTime;
    object["version"] = version;
    if (!hasJsonForm(object)) return {};
    // std::map keys: sorted bytewise. Raw UTF-8, "/" as is; text that is not
    // UTF-8 throws here and drops the event.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (...) {
    return {};
  }
}

void log(std::string_view event) { log(event, Fields::object()); }

void log(std::string_view event, Fields fields) {
  const long long now = static_cast<long long>(std::time(nullptr));
  try {
    enqueue([name = std::string(event), fields = std::move(fields), now, folder = dir()] {
      std::string line = formatLine(name, fields, isoTime(now), version());
      if (line.empty()) return;
      line.push_back('\n');
      writeLine(folder, line);
    });
  } catch (...) {
    // Out of memory while copying: the event is lost, the caller goes on.
  }
}

void reveal() {
  const std::string path = file();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) log("journal_open");
  try {
    enqueue([path] { platform::workspace::revealFiles({path}); });
  } catch (...) {
  }
}

void flush() {
  Queue& q = queue();
  std::unique_lock lock(q.m);
  if (q.writer == nullptr || q.finished || std::this_thread::get_id() == q.writerId) return;
  const std::uint64_t target = q.queued;
  q.drained.wait(lock, [&q, target] { return q.done >= target || q.finished; });
}

}  // namespace Journal
