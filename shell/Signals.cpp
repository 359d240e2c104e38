/*
 * Turns asynchronous stop signals into ordinary control flow: they stay blocked, and one detached
 * thread collects them with sigwait. Callers steer that thread through atomics it reads afresh for
 * each signal, deferral being tested before the handler.
 */
#include "shell/Signals.hpp"

#include "engine/Journal.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Signals {

namespace {

std::atomic<bool> gDeferred{false};
std::atomic<int> gNoted{0};
std::atomic<StopHandler> gHandler{nullptr};
std::once_flag gStarted;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void waitLoop(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (gDeferred.load()) {
      gNoted.store(sig);
      continue;
    }
    // Loaded once, so a concurrent removal cannot leave a null pointer between the test and the
    // call.
    if (StopHandler handler = gHandler.load()) {
      handler(sig);
      continue;
    }
    Journal::flush();
    // _exit skips static destructors, which other running threads could still depend on. SIGTERM
    // (15) gives 143.
    _exit(128 + sig);
  }
}

}  // namespace

void start() {
  std::call_once(gStarted, [] {
    const sigset_t set = stopSignals();
    // Blocked before the thread is created, since it inherits this mask and sigwait needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
      std::thread(waitLoop, set).detach();
    } catch (...) {
      // Without the thread the signals keep their usual effect.
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
  });
}

void setDeferred(bool deferred) { gDeferred.store(deferred); }

int noted() { return gNoted.load(); }

void setStopHandler(StopHandler handler) { gHandler.store(handler); }

}  // namespace Signals
