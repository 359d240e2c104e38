/*
 * Finds newer builds and publishes them. `start` hands `check` to the scheduler; `check` fetches
 * the manifest, decodes it strictly, and compares its build with the one in the running bundle's
 * information. The outcome goes through `change`, which alters `state_` under `mutex_` and then
 * calls the observers with a copy, on the thread that made the change. A manifest that can't be
 * fetched or decoded leaves the published state as it was.
 */
#include "apps/Updater.hpp"

#include "engine/Journal.hpp"
#include "platform/Bundle.hpp"
#include "platform/CodeSignature.hpp"
#include "platform/Http.hpp"
#include "platform/MainBundle.hpp"
#include "platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <thread>

#ifndef ZELVAN_MAKER_URL
#define ZELVAN_MAKER_URL ""
#endif

namespace {

// Threads: a posted task runs on a detached thread; the repeating task on one
// thread per `repeat`, which ends when the next `repeat` replaces it.
class ThreadScheduler final : public Updater::Scheduler {
 public:
  // Starting a thread can throw; the work is then dropped silently. The catch doesn't cover the
  // work itself, which runs on the other thread and must not let an exception out.
  void post(std::function<void()> work) override {
    try {
      std::thread(std::move(work)).detach();
    } catch (...) {
    }
  }

  void repeat(std::chrono::seconds interval, std::function<void()> work) override {
    // Shared by the scheduler and the thread, so the thread can still wait on it after a later
    // `repeat` has dropped it from `current_`.
    auto generation = std::make_shared<Generation>();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (current_) {
        // The flag is set under the old generation's own mutex, so its thread can't miss the
        // wake-up between testing `stopped` and falling asleep.
        std::lock_guard<std::mutex> old(current_->mutex);
        current_->stopped = true;
        current_->wake.notify_all();
      }
      current_ = generation;
    }
    try {
      std::thread([generation, interval, work = std::move(work)] {
        std::unique_lock<std::mutex> lock(generation->mutex);
        for (;;) {
          // False after a full interval, true as soon as `stopped` is seen. The first run
          // therefore comes one interval after `repeat`, and each later interval counts from the
          // end of the previous run.
          if (generation->wake.wait_for(lock, interval, [&] { return generation->stopped; })) return;
          // Released during the work so that a `repeat` made meanwhile, even by the work itself,
          // doesn't block on this mutex. A run in progress is not interrupted; the stop is noticed
          // at the next wait, which tests the flag before sleeping.
          lock.unlock();
          work();
          lock.lock();
        }
      }).detach();
    } catch (...) {
    }
  }

 private:
  struct Generation {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
  };
  std::mutex mutex_;
  std::shared_ptr<Generation> current_;
};

// Only the std::string form below has a body. It returns false and leaves `into` untouched when
// the key is absent or holds another type.
template <class T>
bool take(const nlohmann::json& object, const char* key, T& into);

template <>
bool take(const nlohmann::json& object, const char* key, std::string& into) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

}  // namespace

std::shared_ptr<Updater::Scheduler> Updater::threadScheduler() { return std::make_shared<ThreadScheduler>(); }

Updater::Environment Updater::defaultEnvironment() {
  Environment env;
  env.makerBaseURL = ZELVAN_MAKER_URL;
  env.runningBundle = platform::mainBundlePath;
  env.scheduler = threadScheduler();
  env.terminate = [] {
    Journal::flush();
    std::exit(0);
  };
  env.signingTeam = [](const std::string& bundle) { return platform::codesign::teamIdentifier(bundle); };
  env.validates = [](const std::string& bundle, const std::string& requirement) {
    return platform::codesign::validWithRequirement(bundle, requirement);
  };
  return env;
}

// Fills in just the scheduler and the bundle lookup. The other functions may stay empty, and are
// tested for that where they are called.
Updater::Updater(Environment environment) : env_(std::move(environment)) {
  if (!env_.scheduler) env_.scheduler = threadScheduler();
  if (!env_.runningBundle) env_.runningBundle = platform::mainBundlePath;
}

Updater& Updater::shared() {
  static Updater updater(defaultEnvironment());
  return updater;
}

// ---- Release ---------------------------------------------------------------

bool Updater::Release::acceptableVersion(std::string_view version) {
  if (version.empty() || version.find('/') != std::string_view::npos ||
      version.find('\0') != std::string_view::npos) {
    return false;
  }
  return platform::text::characterCount(version) <= 64;
}

std::optional<Updater::Release> Updater::Release::decode(std::string_view json) {
  // With exceptions turned off, malformed text gives a discarded value instead of throwing.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Release r;
  if (!take(doc, "version", r.version) || !acceptableVersion(r.version)) return std::nullopt;
  auto build = doc.find("build");
  if (build == doc.end() || !build->is_number_integer()) return std::nullopt;
  // A number above the signed range would wrap in the conversion below: 9223372036854775808 would
  // become the most negative build. A number written with a fraction, such as 12.0, already failed
  // the integer test.
  if (build->is_number_unsigned() &&
      build->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  r.build = build->get<std::int64_t>();
  auto notes = doc.find("notes");
  if (notes == doc.end() || !notes->is_array()) return std::nullopt;
  for (const auto& note : *notes) {
    if (!note.is_string()) return std::nullopt;
    r.notes.push_back(note.get<std::string>());
  }
  if (!take(doc, "page", r.page)) return std::nullopt;
  auto downloads = doc.find("downloads");
  if (downloads == doc.end() || !downloads->is_object()) return std::nullopt;
  // Addresses are kept as they come, and an empty object is accepted; the https test waits until
  // `installSteps` picks one.
  for (const auto& [arch, address] : downloads->items()) {
    if (!address.is_string()) return std::nullopt;
    r.downloads[arch] = address.get<std::string>();
  }
  return r;
}

std::optional<std::string> Updater::Release::pageURL() const {
  if (!platform::http::isHttpsAddress(page)) return std::nullopt;
  return page;
}

// ---- state -------------------------------------------------------------------

Updater::State Updater::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// The observer isn't called with the current state, only from the next change on. Tokens count
// upwards and are not reused after `unobserve`.
int Updater::observe(std::function<void(const State&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int token = nextToken_++;
  observers_[token] = std::move(observer);
  return token;
}

void Updater::unobserve(int token) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(token);
}

// `mutate` runs with the mutex held, so it must not call methods that lock it. Observers run after
// the release, so they may call `state` or `unobserve`; one removed while this runs can still get
// this last call.
void Updater::change(const std::function<void(State&)>& mutate) {
  State snapshot;
  std::vector<std::function<void(const State&)>> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mutate(state_);
    snapshot = state_;
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (const auto& observer : observers) observer(snapshot);
}

void Updater::setDismissed(bool dismissed) {
  change([&](State& s) { s.dismissed = dismissed; });
}

void Updater::setTerminate(std::function<void()> terminate) {
  std::lock_guard<std::mutex> lock(mutex_);
  env_.terminate = std::move(terminate);
}

// ---- check -------------------------------------------------------------------

std::optional<std::int64_t> Updater::integerValue(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulated as a negative number so that the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, so nothing overflows. With value -922337203685477580, digit 8 has
    // the limit -922337203685477580 and passes, giving exactly the minimum; digit 9 has the limit
    // -922337203685477579 and is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // Unsigned 9223372036854775808 ends up here: its negative fits, but its positive doesn't.
  if (value == kMin) return std::nullopt;
  return -value;
}

std::int64_t Updater::parseBuild(std::optional<std::string> text) {
  if (!text) return 0;
  return integerValue(*text).value_or(0);
}

// Each failure to read the bundle or its version gives 0, so a manifest with any positive build
// then counts as newer.
std::int64_t Updater::currentBuild() const {
  const std::string bundle = env_.runningBundle ? env_.runningBundle() : std::string();
  if (bundle.empty()) return 0;
  const auto info = platform::openBundle(bundle);
  if (!info) return 0;
  return parseBuild(info->string("CFBundleVersion"));
}

std::optional<std::string> Updater::manifestURL(std::string_view base) {
  if (base.empty()) return std::nullopt;
  const std::size_t colon = base.find("://");
  if (colon == std::string_view::npos || colon == 0 || base.size() == colon + 3) return std::nullopt;
  for (char c : base) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  // The base's own query and fragment are cut before the path is added: a base ending in "/x?y=1"
  // yields "/x/api/updates?app=clean".
  std::string url(base.substr(0, base.find_first_of("?#")));
  if (url.back() != '/') url += '/';
  return url + "api/updates?app=" + kAppKey;
}

bool Updater::check() {
  std::string base;
  std::chrono::milliseconds timeout;
  {
    // Held just for the copies, so the blocking request below doesn't hold up `state` or the
    // observers' registration.
    std::lock_guard<std::mutex> lock(mutex_);
    base = env_.makerBaseURL;
    timeout = env_.manifestTimeout;
  }
  const auto url = manifestURL(base);
  if (!url) return false;
  const auto response = platform::http::get(*url, timeout, platform::http::kManifestCap);
  if (!response.ok || response.status != 200) return false;
  const auto release = Release::decode(response.body);
  if (!release) return false;
  const bool newer = currentBuild() < release->build;
  // A valid manifest that isn't newer withdraws a release published earlier; an equal build counts
  // as not newer.
  change([&](State& s) {
    if (newer) {
      s.available = *release;
    } else {
      s.available.reset();
    }
  });
  if (newer) Journal::log("update_available", {{"version", release->version}});
  return newer;
}

// Both calls are needed, because `repeat` waits a whole interval before its first run. The tasks
// keep a bare `this`, so the updater must outlive them.
void Updater::start() {
  env_.scheduler->post([this] { (void)check(); });
  env_.scheduler->repeat(kInterval, [this] { (void)check(); });
}
