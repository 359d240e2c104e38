#pragma once
// The engines measure on the task scheduler's threads (oneTBB), which a
// forked child does not inherit: a test ends them before it forks, so that
// the child starts threads of its own instead of waiting for ones it does not
// have.
#include <oneapi/tbb/global_control.h>

#include <new>

namespace testsupport {

// True when the scheduler's threads are ended (or there were none).
inline bool endSchedulerThreads() {
  oneapi::tbb::task_scheduler_handle handle{oneapi::tbb::attach{}};
  return oneapi::tbb::finalize(handle, std::nothrow);
}

}  // namespace testsupport
