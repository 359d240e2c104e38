#pragma once
// A cancellation token for long walks: the owner of the work cancels it, the
// walk looks at it between folders and returns early. A default token is
// never cancelled; copies share one flag, so a token handed to a worker sees
// the cancel made on another thread.
#include <atomic>
#include <memory>

namespace platform {

class Cancel {
 public:
  // A token that nobody can cancel (the default argument of the walks).
  Cancel() = default;
  // A token that cancel() reaches.
  static Cancel make() {
    Cancel token;
    token.flag_ = std::make_shared<std::atomic<bool>>(false);
    return token;
  }

  // Asks every holder to stop; idempotent, callable from any thread.
  void cancel() const {
    if (flag_) flag_->store(true, std::memory_order_relaxed);
  }
  bool cancelled() const { return flag_ && flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace platform
